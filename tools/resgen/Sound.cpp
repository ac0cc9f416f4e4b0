/*
 * Turns a JSON description into mono float samples and writes them as 16-bit WAV, or passes a
 * temporary WAV to an external encoder. The tonal kinds add their notes into one growing buffer,
 * so overlapping notes sum, and the range is clamped only when the samples are written. The
 * extension of the output name picks the encoding.
 */
#include "Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "Art.h"

namespace resgen {

namespace {

// Samples per second. Synthesis and the WAV header both use it, so length and pitch play back as
// computed.
constexpr int kRate = 22050;

// Low byte first whatever the host's byte order, as RIFF requires.
void put16(std::ofstream& f, uint16_t v) { f.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& f, uint32_t v) { put16(f, uint16_t(v & 0xFFFF)); put16(f, uint16_t(v >> 16)); }

bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // Two bytes per sample: one second is 22050 samples, 44100 bytes, and a RIFF size of 44136,
    // which leaves out the first 8 bytes.
    uint32_t bytes = uint32_t(samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    // Overlapping notes can sum past 1, and without the clamp the 16-bit cast could wrap into loud
    // noise.
    for (float s : samples) put16(f, uint16_t(int16_t(std::clamp(s, -1.0f, 1.0f) * 30000)));
    return bool(f);
}

// A note with a short attack and an exponential decay.
void addNote(std::vector<float>& out, double start, double seconds, double freq, double gain, double decay,
             bool square) {
    size_t from = size_t(start * kRate), n = size_t(seconds * kRate);
    // Grows but never shrinks, and new samples start at zero, so the note can be added to what is
    // already there.
    if (out.size() < from + n) out.resize(from + n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // The level climbs over the first 4 ms, about 88 samples, so the note does not start with
        // a jump.
        double env = std::min(1.0, t / 0.004) * std::exp(-t * decay);
        double ph = std::sin(2 * M_PI * freq * t);
        double v = square ? (ph >= 0 ? 0.6 : -0.6) : ph;
        out[from + i] += float(v * env * gain);
    }
}


}  // namespace

bool generateSound(const Json::Value& desc, const std::string& outDir) {
    std::string file = desc["file"].isString() ? desc["file"].asString() : "";
    std::string kind = desc["kind"].isString() ? desc["kind"].asString() : "tone";
    double seconds = desc["seconds"].isNumeric() ? desc["seconds"].asDouble() : 0.3;
    double freq = desc["freq"].isNumeric() ? desc["freq"].asDouble() : 660;
    if (file.empty()) {
        std::fprintf(stderr, "resgen: sound without a file\n");
        return false;
    }
    std::vector<float> pcm;
    if (kind == "click") {
        addNote(pcm, 0, seconds, freq, 0.7, 40, true);
        addNote(pcm, 0, seconds, freq * 2, 0.3, 60, false);
    } else if (kind == "chime") {
        addNote(pcm, 0, seconds, freq, 0.5, 6, false);
        // Starts a quarter of the way in and ends with the first note, so the total stays
        // `seconds`.
        addNote(pcm, seconds * 0.25, seconds * 0.75, freq * 1.5, 0.4, 6, false);
    } else if (kind == "melody") {
        double note = desc["noteSeconds"].isNumeric() ? desc["noteSeconds"].asDouble() : 0.25;
        double t = 0;
        for (const auto& f : desc["notes"]) {
            // A zero or a non-number is a rest: time still moves on. Notes last 1.5 steps and ring
            // into the next one.
            if (f.isNumeric() && f.asDouble() > 0) addNote(pcm, t, note * 1.5, f.asDouble(), 0.35, 3, false);
            t += note;
        }
        if (pcm.empty()) addNote(pcm, 0, seconds, freq, 0.4, 3, false);
    } else if (kind == "noise") {
        // The fixed seed makes repeated runs give the same noise.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-1, 1);
        pcm.resize(size_t(seconds * kRate));
        for (size_t i = 0; i < pcm.size(); ++i) {
            double t = double(i) / kRate;
            double env = 0.5 + 0.5 * std::sin(2 * M_PI * 12 * t);
            pcm[i] = float(d(rng) * 0.4 * env * std::exp(-t * 1.5));
        }
    } else {
        // Unknown kinds land here too.
        addNote(pcm, 0, seconds, freq, 0.6, 5, false);
    }
    std::string path = outDir + "/" + file;
    if (!ensureParentDir(path)) return false;
    std::string ext = std::filesystem::path(file).extension().string();
    if (ext == ".wav") return writeWav(path, pcm);
    std::string wav = path + ".tmp.wav";
    if (!writeWav(wav, pcm)) return false;
    std::string cmd;
    if (ext == ".ogg")
        cmd = "oggenc -Q -q 2 -s 1 -o " + shellQuote(path) + " " + shellQuote(wav);
    else if (ext == ".mp3")
        cmd = "lame --quiet -m m -b 48 " + shellQuote(wav) + " " + shellQuote(path);
    // An extension with no encoder leaves the command empty and counts as a failure. The temporary
    // WAV is removed before the result is checked.
    int rc = cmd.empty() ? -1 : std::system(cmd.c_str());
    std::filesystem::remove(wav);
    if (rc != 0) {
        std::fprintf(stderr, "resgen: cannot encode %s (needs oggenc for .ogg, lame for .mp3)\n", file.c_str());
        return false;
    }
    std::printf("sound %s (%.2fs)\n", file.c_str(), double(pcm.size()) / kRate);
    return true;
}

}  // namespace resgen
