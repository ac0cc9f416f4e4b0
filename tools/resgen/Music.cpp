/*
 * Turns an ABC tune into stereo samples by running two command-line tools in turn: abc2midi writes
 * a MIDI file, fluidsynth plays it into raw floats, and readRawFloat loads those. A step runs only
 * if the one before it succeeded, and the scratch folder goes away before the result is judged.
 * The samples then become either a loop of exact length or a trimmed, faded jingle.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Art.h"

namespace resgen {

bool renderMusic(const Json::Value& desc, const std::string& assetsDir, Pcm& out) {
    const std::string abc = desc["abc"].isString() ? assetsDir + "/" + desc["abc"].asString() : "";
    const double loop = desc["loopSeconds"].isNumeric() ? desc["loopSeconds"].asDouble() : 0;
    if (abc.empty() || !std::filesystem::exists(abc) || loop < 0 || loop > 600) {
        std::fprintf(stderr, "resgen: music needs an existing \"abc\" file\n");
        return false;
    }
    const std::string dir = scratchDir("music");
    if (dir.empty()) return false;
    std::string log;
    const std::string mid = dir + "/tune.mid", raw = dir + "/tune.f32";
    bool ok = runCapture("abc2midi " + shellQuote(abc) + " -o " + shellQuote(mid), log) == 0 &&
              std::filesystem::exists(mid);
    if (!ok) std::fprintf(stderr, "resgen: abc2midi failed on %s:\n%s", abc.c_str(), log.c_str());
    ok = ok && runCapture("fluidsynth -ni -q -g 0.5 -r 44100 -O float -T raw -F " + shellQuote(raw) + " " +
                              shellQuote(kSoundFont) + " " + shellQuote(mid),
                          log) == 0;
    ok = ok && readRawFloat(raw, 44100, 2, out);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok || out.samples.empty()) {
        std::fprintf(stderr, "resgen: cannot render %s (needs abc2midi, fluidsynth and %s)\n%s", abc.c_str(),
                     kSoundFont, log.c_str());
        return false;
    }
    if (loop > 0) {
        // Counts floats, not frames: 2.5 s at 44100 Hz is 110250 frames, so n is 220500. Being
        // even, it keeps left on left and right on right when the tail wraps with i % n.
        const size_t n = size_t(std::llround(loop * out.rate)) * 2;
        if (out.samples.size() < n) out.samples.resize(n, 0.0f);
        for (size_t i = n; i < out.samples.size(); ++i) out.samples[i % n] += out.samples[i];
        out.samples.resize(n);
        return true;
    }
    // A jingle ends where its ring-out has fallen 50 dB, with a short fade.
    const float quiet = out.peak() * 0.003f;
    size_t last = out.frames();
    while (last > 0 && std::max(std::fabs(out.samples[2 * last - 2]), std::fabs(out.samples[2 * last - 1])) < quiet)
        --last;
    // The min keeps a tune that ends abruptly from growing. The 20 ms kept here is shorter than
    // the 80 ms fade, so the fade already starts inside the audible part.
    out.samples.resize(std::min(out.samples.size(), (last + size_t(out.rate * 0.02)) * 2));
    out.fadeEnds(0.002, 0.08);
    return true;
}

}  // namespace resgen
