/*
 * Turns one description into a finished sound file at a set loudness. The samples come from the
 * music, speech or effect generator, then a loop normalises them, encodes them to the final path
 * and measures the encoded file, correcting its settings until the result fits or four passes are
 * used up. The target depends on whether the description is a music loop, a test the sound checker
 * shares.
 */
#include "Sound.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Art.h"
#include "Effects.h"
#include "Loudness.h"
#include "Music.h"
#include "Pcm.h"
#include "Speech.h"

namespace resgen {

namespace {

// An extension other than .wav, .ogg or .mp3 leaves the command empty and gives false; the
// temporary wav is removed in that case too.
bool encode(const Pcm& pcm, const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".wav") return writeWav16(path, pcm);
    const std::string wav = path + ".tmp.wav";
    if (!writeWav16(wav, pcm)) return false;
    std::string cmd;
    // -s 1 fixes the stream serial number, which oggenc otherwise picks at random, so output can
    // repeat byte for byte.
    if (ext == ".ogg") cmd = "oggenc -Q -q 4 -s 1 -o " + shellQuote(path) + " " + shellQuote(wav);
    else if (ext == ".mp3" && pcm.channels == 2)
        cmd = "lame --quiet -m j -b 96 " + shellQuote(wav) + " " + shellQuote(path);
    else if (ext == ".mp3")
        cmd = "lame --quiet -m m -b 48 " + shellQuote(wav) + " " + shellQuote(path);
    std::string log;
    const int rc = cmd.empty() ? -1 : runCapture(cmd, log);
    std::filesystem::remove(wav);
    return rc == 0;
}

}  // namespace

bool isMusicLoop(const Json::Value& desc) {
    return desc["kind"] == "music" && desc["loopSeconds"].isNumeric() && desc["loopSeconds"].asDouble() > 0;
}

bool generateSound(const Json::Value& desc, const std::string& assetsDir, const std::string& outDir) {
    const std::string file = desc["file"].isString() ? desc["file"].asString() : "";
    const std::string kind = desc["kind"].isString() ? desc["kind"].asString() : "";
    if (file.empty()) {
        std::fprintf(stderr, "resgen: sound without a file\n");
        return false;
    }
    Pcm pcm;
    bool made = kind == "music" ? renderMusic(desc, assetsDir, pcm)
                : kind == "speech" ? speak(desc, pcm)
                                   : synthEffect(kind, desc, pcm);
    if (!made) {
        std::fprintf(stderr, "resgen: cannot make the sound %s\n", file.c_str());
        return false;
    }
    const std::string path = outDir + "/" + file;
    if (!ensureParentDir(path)) return false;
    const double target = isMusicLoop(desc) ? kMusicLufs : kEffectLufs;
    // The encoders move the level a little: leave room under the ceiling, go lower if they still
    // pass it, and aim off the target by what the encoded file missed it by.
    double ceiling = kMaxTruePeak - 1.5, aim = target;
    // Each pass restarts from these unlevelled samples, so gains do not pile up.
    const Pcm dry = pcm;
    Loudness l;
    for (int pass = 0; pass < 4; ++pass) {
        pcm = dry;
        if (!normaliseLoudness(pcm, aim, ceiling) || !encode(pcm, path)) {
            std::fprintf(stderr, "resgen: cannot level or encode %s (needs ffmpeg, oggenc, lame)\n", file.c_str());
            return false;
        }
        l = measureLoudness(path);
        // Half the tolerance leaves a margin inside the full one that checkSounds applies.
        if (l.ok && l.truePeak <= kMaxTruePeak - 0.1 && std::fabs(l.lufs - target) <= kLufsTolerance / 2) {
            std::printf("sound %s (%.2fs, %.1f LUFS, %.1f dBTP)\n", file.c_str(), pcm.seconds(), l.lufs, l.truePeak);
            return true;
        }
        if (l.truePeak > kMaxTruePeak - 0.1) ceiling -= std::max(0.3, l.truePeak - kMaxTruePeak + 0.2);
        // With a target of -18 and a measured -18.6, the next pass aims 0.6 higher.
        aim += target - l.lufs;
    }
    std::fprintf(stderr, "resgen: %s does not reach %.0f LUFS under %.0f dBTP (%.1f LUFS, %.1f dBTP)\n", file.c_str(),
                 target, kMaxTruePeak, l.lufs, l.truePeak);
    return false;
}

}  // namespace resgen
