/*
 * Speaks a text with espeak-ng into a scratch wav, then shapes it with sox into samples in memory.
 * The speech is made once; if the shaped word is too long, sox runs again on the same wav at a
 * faster tempo, three times at most. The scratch folder is removed before the result is judged, so
 * it goes on failure as well.
 */
#include "Speech.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Art.h"

namespace resgen {

namespace {
constexpr double kLongest = 0.7;
}

bool speak(const Json::Value& desc, Pcm& out) {
    const std::string text = desc["text"].isString() ? desc["text"].asString() : "";
    // A pitch or shift that is missing or not an integer takes the default; one out of range is
    // clamped.
    const int pitch = desc["pitch"].isInt() ? std::clamp(desc["pitch"].asInt(), 0, 99) : 60;
    const int shift = desc["shift"].isInt() ? std::clamp(desc["shift"].asInt(), -1200, 1200) : 300;
    double tempo = desc["tempo"].isNumeric() ? std::clamp(desc["tempo"].asDouble(), 0.5, 2.0) : 1.0;
    if (text.empty()) {
        std::fprintf(stderr, "resgen: speech without a text\n");
        return false;
    }
    const std::string dir = scratchDir("speech");
    if (dir.empty()) return false;
    // The text goes through a file, never through the command line.
    std::ofstream(dir + "/text.txt") << text;
    const std::string said = dir + "/said.wav", raw = dir + "/voice.f32";
    std::string log;
    bool ok = runCapture("espeak-ng -v cmn+f2 -s 175 -p " + std::to_string(pitch) + " -f " +
                             shellQuote(dir + "/text.txt") + " -w " + shellQuote(said),
                         log) == 0;
    for (int pass = 0; ok && pass < 3; ++pass) {
        // Trim the silence around the word, lift it, round off the hiss and warm the low middle.
        const std::string shape = " silence 1 0.01 -42d reverse silence 1 0.01 -42d reverse pitch " +
                                  std::to_string(shift) + " tempo -s " + std::to_string(tempo) +
                                  " equalizer 300 1.2q 3 equalizer 3200 1q 2 treble -4 7000 lowpass 8500"
                                  " rate 22050";
        ok = runCapture("sox " + shellQuote(said) + " -t f32 -c 1 " + shellQuote(raw) + shape, log) == 0 &&
             readRawFloat(raw, 22050, 1, out);
        if (!ok || out.seconds() <= kLongest) break;
        // Aims 0.03 s under the limit: a word of 1.00 s at tempo 1.0 gets 1.00 / 0.67, about 1.49.
        // The factor multiplies the tempo just used because sox starts again from the unshaped
        // wav.
        tempo *= out.seconds() / (kLongest - 0.03);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok || out.samples.empty() || out.seconds() > kLongest) {
        std::fprintf(stderr, "resgen: cannot say %s (needs espeak-ng and sox)\n%s", text.c_str(), log.c_str());
        return false;
    }
    out.fadeEnds(0.004, 0.03);
    return true;
}

}  // namespace resgen
