/*
 * Draws an animated title card frame by frame and has ffmpeg join the frames with a tune into a
 * video. Each frame is a PNG in a scratch folder, built from a back layer, the anchor and a front
 * layer, and its look depends just on the description and the frame number. The tune is read from
 * the output folder, so it must be made before the video. If the description asks for a still, the
 * same frame drawing is reused at a small size, then cropped and lightened.
 */
#include "Video.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Art.h"
#include "Pcm.h"
#include "Svg.h"

namespace resgen {
namespace {

// Also the clock of the animation: frame numbers are divided by it to time the bobbing and the
// change of face.
constexpr int kFps = 12;
constexpr const char* kScene = "art/video/scene.svg";
constexpr const char* kGirl = "art/anchor/girl.svg";
constexpr const char* kTune = "GameSound/loading.mp3";

// Accepts a hash and exactly six hex digits; the three-digit short form is refused.
bool isHexColor(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    // The cast matters because isxdigit is undefined for negative char values.
    for (size_t i = 1; i < c.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

// Text from a description goes into the SVG as character data.
std::string xmlText(const std::string& s) {
    std::string out;
    // Working character by character keeps the ampersands it writes from being escaped again.
    // Quotes pass unchanged, so the result does not suit attribute values.
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// One frame: the room, the anchor bobbing in it (smiling every other second, or wearing `face`),
// the title card.
bool drawFrame(SDL_Surface* frame, const Json::Value& desc, int n, int frames, const char* face = nullptr) {
    // The same scene template is drawn twice, as "back" straight into the frame and later as
    // "front" on a surface of its own, so the anchor can be placed between the two.
    const int w = frame->w, h = frame->h;
    Json::Value layer;
    layer["svg"] = kScene;
    Json::Value& vars = layer["vars"];
    vars["color"] = desc["color"];
    // A missing background for the anchor falls back to the card's colour.
    vars["bg"] = desc["girl"]["bg"].isString() ? desc["girl"]["bg"] : desc["color"];
    vars["title"] = xmlText(desc["title"].isString() ? desc["title"].asString() : "");
    vars["name"] = xmlText(desc["name"].isString() ? desc["name"].asString() : "");
    vars["sky"] = desc["sky"].isString() ? desc["sky"] : Json::Value("#dff3ff");
    vars["mood"] = desc["mood"].isString() ? desc["mood"] : Json::Value("sun");
    vars["n"] = n;
    vars["frames"] = frames;
    vars["layer"] = "back";
    if (!Svg::draw(frame, SDL_Rect{0, 0, w, h}, layer)) return false;

    Json::Value girl;
    girl["svg"] = kGirl;
    girl["vars"] = desc["girl"];
    // Set after the description's values are copied in, so these two replace any "frame" or "face"
    // given there.
    girl["vars"]["frame"] = "bust";
    // Without a fixed face, frames 0 to 11 show "base", 12 to 23 "win", and so on in turn.
    girl["vars"]["face"] = face ? face : (n / kFps) % 2 ? "win" : "base";
    // For a 360 x 540 frame the anchor is 300 x 330, placed at x 30 and y 177 before bobbing.
    const int gw = w * 5 / 6, gh = gw * 220 / 200;
    SDL_Surface* g = Art::newSurface(gw, gh);
    SDL_Surface* front = Art::newSurface(w, h);
    // The surfaces are tested before drawing; a failure skips the later steps but still reaches
    // the frees at the end.
    bool ok = g && front && Svg::draw(g, SDL_Rect{0, 0, gw, gh}, girl);
    layer["vars"]["layer"] = "front";
    ok = ok && Svg::draw(front, SDL_Rect{0, 0, w, h}, layer);
    if (ok) {
        // One full swing a second, 1/90 of the height each way: 6 pixels up and down at a height
        // of 540.
        const double bob = std::sin(2 * M_PI * n / kFps) * h / 90.0;
        SDL_Rect at{(w - gw) / 2, h - gh - h / 16 + int(std::lround(bob)), gw, gh};
        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceBlendMode(front, SDL_BLENDMODE_BLEND);
        ok = SDL_BlitSurface(g, nullptr, frame, &at) == 0 && SDL_BlitSurface(front, nullptr, frame, nullptr) == 0;
    }
    if (g) SDL_FreeSurface(g);
    if (front) SDL_FreeSurface(front);
    return ok;
}

// The list's picture of a video: the anchor's face and the window from the frame at 1.5 s, in the
// 152 x 86 screen of the list's video card, her expression varied by the video's number so
// neighbouring cards differ, washed light. Drawn at that size, so it stays sharp.
bool writeStill(const Json::Value& desc, const std::string& outDir, int frames) {
    // The frame keeps the 360 x 540 proportions: 152 wide gives 228 high, of which the still shows
    // 86 rows.
    constexpr int kW = 152, kH = 86, kFrameH = kW * 540 / 360;
    SDL_Surface* frame = Art::newSurface(kW, kFrameH);
    SDL_Surface* still = Art::newSurface(kW, kH);
    const std::string path = outDir + "/" + desc["still"].asString();
    static constexpr const char* kFaces[] = {"win", "base", "pung"};
    const std::string& name = desc["still"].asString();
    const size_t digit = name.find_last_of("0123456789");
    // The last digit in the name chooses the face: a1_v2.png gives 2 and "pung", a1_v10.png gives
    // 0 and "win". A name without digits counts as 0.
    const int number = digit == std::string::npos ? 0 : name[digit] - '0';
    bool ok = frame && still && drawFrame(frame, desc, kFps * 3 / 2, frames, kFaces[number % 3]);
    if (ok) {
        // The crop starts at row 90 of 228 and ends at 176, inside the frame.
        SDL_Rect face{0, kFrameH * 215 / 540, kW, kH};
        // Copies the pixels with their alpha instead of blending them onto the blank still.
        SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
        ok = SDL_BlitSurface(frame, &face, still, nullptr) == 0;
        // Washed toward white: the list writes black titles over it.
        if (ok && SDL_LockSurface(still) == 0) {
            for (int y = 0; y < kH; ++y) {
                Uint8* row = static_cast<Uint8*>(still->pixels) + y * still->pitch;
                // Mixes five parts colour with four parts white: 0 becomes 113, 90 becomes 163 and
                // 255 stays 255. The fourth byte of a pixel is alpha and is left alone.
                for (int x = 0; x < kW * 4; ++x)
                    if (x % 4 != 3) row[x] = Uint8((row[x] * 5 + 255 * 4) / 9);
            }
            SDL_UnlockSurface(still);
        }
        ok = ok && ensureParentDir(path) && Art::savePng(still, path);
    }
    if (frame) SDL_FreeSurface(frame);
    if (still) SDL_FreeSurface(still);
    return ok;
}

}  // namespace

bool generateVideo(const Json::Value& desc, const std::string& outDir) {
    const std::string file = desc["file"].isString() ? desc["file"].asString() : "";
    const std::string color = desc["color"].isString() ? desc["color"].asString() : "";
    const int w = desc["w"].isInt() ? desc["w"].asInt() : 360;
    const int h = desc["h"].isInt() ? desc["h"].asInt() : 540;
    const double seconds = desc["seconds"].isNumeric() ? desc["seconds"].asDouble() : 4.0;
    // The upper bounds also limit the work: 30 s makes 360 frames, well within the four digits of
    // the frame names.
    if (file.empty() || !isHexColor(color) || !desc["girl"].isObject() || w < 16 || h < 16 || w > 1920 || h > 1920 ||
        seconds <= 0 || seconds > 30) {
        std::fprintf(stderr, "resgen: bad video description %s\n", file.c_str());
        return false;
    }
    const std::string tune = outDir + "/" + kTune;
    if (!std::filesystem::exists(tune)) {
        std::fprintf(stderr, "resgen: %s needs the tune %s made first\n", file.c_str(), tune.c_str());
        return false;
    }
    const std::string dir = scratchDir("video");
    if (dir.empty()) return false;
    const int frames = int(std::lround(seconds * kFps));
    bool ok = true;
    for (int n = 0; ok && n < frames; ++n) {
        SDL_Surface* frame = Art::newSurface(w, h);
        char name[32];
        // The numbering from 0 with four digits must match the f%04d.png pattern given to ffmpeg
        // below.
        std::snprintf(name, sizeof name, "/f%04d.png", n);
        ok = frame && drawFrame(frame, desc, n, frames) && Art::savePng(frame, dir + name);
        if (frame) SDL_FreeSurface(frame);
    }
    const std::string path = outDir + "/" + file;
    const std::string secs = std::to_string(seconds);
    // The login tune under the scene, faded out with it.
    const std::string audio = "volume=0.5,afade=t=in:d=0.3,afade=t=out:st=" + std::to_string(seconds - 0.6) + ":d=0.6";
    // The tune is looped without end, so -t is what stops the output. A video of 4 s starts its
    // fade-out at 3.4 s.
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -framerate " + std::to_string(kFps) + " -i " +
        shellQuote(dir + "/f%04d.png") + " -stream_loop -1 -i " + shellQuote(tune) + " -t " + secs +
        " -af " + shellQuote(audio) +
        " -map 0:v -map 1:a -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p -threads 1"
        " -c:a aac -b:a 32k -ac 1 -ar 44100 -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact"
        " -flags:a +bitexact " + shellQuote(path);
    std::string log;
    // ffmpeg is not started when a frame could not be drawn or saved.
    ok = ok && ensureParentDir(path) && runCapture(cmd, log) == 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) {
        std::fprintf(stderr, "resgen: cannot make the video %s (needs the ffmpeg command, Debian ffmpeg)\n%s",
                     file.c_str(), log.c_str());
        return false;
    }
    // A failed still makes the whole call fail, though the finished video stays on disk.
    if (desc["still"].isString() && !writeStill(desc, outDir, frames)) {
        std::fprintf(stderr, "resgen: cannot draw the still of %s\n", file.c_str());
        return false;
    }
    std::printf("video %s (%.1fs, %d frames)\n", file.c_str(), seconds, frames);
    return true;
}

}  // namespace resgen
