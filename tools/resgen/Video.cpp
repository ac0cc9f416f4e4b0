/*
 * Turns one JSON description into an MP4 by assembling a single ffmpeg command line and running it
 * through the shell. The fields are read with defaults and range-checked first; then the font and
 * two text files go into a fresh scratch folder, and the filter graph refers to them by path. That
 * folder must exist until ffmpeg has ended. The font is taken from the output tree, so it has to
 * be in place there before a video is made.
 */
#include "Video.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Art.h"

namespace resgen {
namespace {

// The caller drops the first character and puts the rest behind "0x", so exactly '#' and six hex
// digits pass: "#6a8ee8" does, "#fff" and "6a8ee8" do not.
bool isHexColor(const std::string& c) {
    if (c.size() != 7 || c[0] != '#') return false;
    // The cast keeps bytes above 0x7f from reaching isxdigit as negative numbers, which it does
    // not accept.
    for (size_t i = 1; i < c.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
    return true;
}

}  // namespace

bool generateVideo(const Json::Value& desc, const std::string& outDir) {
    const std::string file = desc["file"].isString() ? desc["file"].asString() : "";
    const std::string color = desc["color"].isString() ? desc["color"].asString() : "#6a8ee8";
    // A value of the wrong type counts as missing: "w": "200" gives 360, not an error.
    const int w = desc["w"].isInt() ? desc["w"].asInt() : 360;
    const int h = desc["h"].isInt() ? desc["h"].asInt() : 540;
    const int freq = desc["freq"].isInt() ? desc["freq"].asInt() : 440;
    const double seconds = desc["seconds"].isNumeric() ? desc["seconds"].asDouble() : 4.0;
    if (file.empty() || !isHexColor(color) || w < 16 || h < 16 || w > 1920 || h > 1920 || freq < 20 ||
        freq > 8000 || seconds <= 0 || seconds > 30) {
        std::fprintf(stderr, "resgen: bad video description %s\n", file.c_str());
        return false;
    }
    const std::string font = outDir + "/GameFont/FZLTTHBJW.ttf";
    // Texts and the font go through a scratch folder of plain names: nothing of the description is
    // ever parsed as filter syntax.
    char tmpl[] = "/tmp/resgen-video-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable array, not a
    // string literal.
    if (!mkdtemp(tmpl)) return false;
    const std::filesystem::path tmp(tmpl);
    std::error_code ec;
    std::filesystem::copy_file(font, tmp / "font.ttf", ec);
    if (ec) {
        std::fprintf(stderr, "resgen: %s needs the font %s\n", file.c_str(), font.c_str());
        std::filesystem::remove_all(tmp, ec);
        return false;
    }
    // Each temporary stream closes at the end of its statement, so the text is on disk before
    // ffmpeg starts.
    std::ofstream(tmp / "name.txt") << (desc["name"].isString() ? desc["name"].asString() : "");
    std::ofstream(tmp / "title.txt") << (desc["title"].isString() ? desc["title"].asString() : "");
    const std::string d = tmp.string() + "/";
    const std::string secs = std::to_string(seconds);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // Integer division: a width of 360 gives a block of 51 pixels.
    const std::string block = std::to_string(w / 7);
    // [0], [1] and [2] are the card, the block and the tone, in the order of the -i options below.
    // The block swings around the centre once in two seconds: at t=0.5, with W=360 and w=51, x is
    // 154.5 + 123.6 = 278.1.
    const std::string graph =
        "[0][1]overlay=x='(W-w)/2+(W-w)/2*0.8*sin(2*PI*t/2)':y='H*0.62+H/14*abs(sin(2*PI*t))':eval=frame,"
        "drawtext=fontfile=" + d + "font.ttf:textfile=" + d + "name.txt:fontsize=" + std::to_string(h / 10) +
        ":fontcolor=white:borderw=3:bordercolor=0x00000080:x=(w-text_w)/2:y=h*0.18,"
        "drawtext=fontfile=" + d + "font.ttf:textfile=" + d + "title.txt:fontsize=" + std::to_string(h / 18) +
        ":fontcolor=white:x=(w-text_w)/2:y=h*0.32,"
        "drawtext=fontfile=" + d + "font.ttf:text='%{pts\\:hms}':fontsize=" + std::to_string(h / 25) +
        ":fontcolor=0xffffffc0:x=(w-text_w)/2:y=h*0.88[v];[2]volume=0.25[a]";
    const std::string path = outDir + "/" + file;
    if (!ensureParentDir(path)) return false;
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i " +
        shellQuote("color=c=0x" + color.substr(1) + ":s=" + size + ":d=" + secs + ":r=25") + " -f lavfi -i " +
        shellQuote("color=c=0xffffff:s=" + block + "x" + block + ":d=" + secs + ":r=25") + " -f lavfi -i " +
        shellQuote("sine=frequency=" + std::to_string(freq) + ":duration=" + secs + ":sample_rate=44100") +
        " -filter_complex " + shellQuote(graph) +
        " -map '[v]' -map '[a]' -c:v libx264 -preset veryfast -crf 28 -pix_fmt yuv420p -threads 1"
        " -c:a aac -b:a 48k -ac 1 -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact"
        " -flags:a +bitexact " + shellQuote(path);
    const int rc = std::system(cmd.c_str());
    // Removed before the result is looked at, so success and failure both clean up.
    std::filesystem::remove_all(tmp, ec);
    if (rc != 0) {
        std::fprintf(stderr, "resgen: cannot make the video %s (needs the ffmpeg command, Debian ffmpeg)\n",
                     file.c_str());
        return false;
    }
    std::printf("video %s (%.1fs)\n", file.c_str(), seconds);
    return true;
}

}  // namespace resgen
