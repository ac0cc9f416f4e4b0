/*
 * Holds the sample operations and the file and process helpers the renderers rely on. Audio from
 * an outside tool comes in through runCapture, which runs it, and readRawFloat, which loads what
 * it wrote into a scratchDir folder; writeWav16 puts samples out as 16-bit PCM. Files are read and
 * written byte by byte in little-endian order, whatever the host uses.
 */
#include "Pcm.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace resgen {

void Pcm::scale(float gain) {
    for (float& s : samples) s *= gain;
}

float Pcm::peak() const {
    float p = 0;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

void Pcm::fadeEnds(double inSeconds, double outSeconds) {
    // Both ramps are cut to the clip's length, so a very short clip stays in bounds; where they
    // overlap, their gains multiply.
    const size_t n = frames(), in = std::min(n, size_t(inSeconds * rate)), out = std::min(n, size_t(outSeconds * rate));
    for (size_t i = 0; i < in; ++i)
        for (int c = 0; c < channels; ++c) samples[i * channels + c] *= float(i) / float(in);
    for (size_t i = 0; i < out; ++i)
        for (int c = 0; c < channels; ++c) samples[(n - 1 - i) * channels + c] *= float(i) / float(out);
}

namespace {
void put16(std::ofstream& f, uint16_t v) { f.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& f, uint32_t v) { put16(f, uint16_t(v & 0xFFFF)); put16(f, uint16_t(v >> 16)); }
}  // namespace

bool writeWav16(const std::string& path, const Pcm& pcm) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const uint32_t bytes = uint32_t(pcm.samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // header, then the samples.
    put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, uint16_t(pcm.channels));
    put32(f, uint32_t(pcm.rate));
    put32(f, uint32_t(pcm.rate * pcm.channels * 2));
    put16(f, uint16_t(pcm.channels * 2));
    put16(f, 16);
    f.write("data", 4);
    put32(f, bytes);
    for (float s : pcm.samples) put16(f, uint16_t(int16_t(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767))));
    return bool(f);
}

bool readRawFloat(const std::string& path, int rate, int channels, Pcm& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    out.rate = rate;
    out.channels = channels;
    // Drops a partial float, then a partial frame: 23 stereo bytes hold 5 floats, of which 4 are
    // kept.
    out.samples.resize(bytes.size() / 4 / size_t(channels) * size_t(channels));
    for (size_t i = 0; i < out.samples.size(); ++i) {
        uint32_t u = uint32_t(uint8_t(bytes[i * 4])) | uint32_t(uint8_t(bytes[i * 4 + 1])) << 8 |
                     uint32_t(uint8_t(bytes[i * 4 + 2])) << 16 | uint32_t(uint8_t(bytes[i * 4 + 3])) << 24;
        float v;
        std::memcpy(&v, &u, 4);
        out.samples[i] = std::isfinite(v) ? v : 0.0f;
    }
    return true;
}

int runCapture(const std::string& cmd, std::string& output) {
    output.clear();
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // This is the wait status, not the exit code, so compare it with 0 alone.
    return pclose(p);
}

std::string scratchDir(const char* tag) {
    std::string tmpl = std::string("/tmp/resgen-") + tag + "-XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl then holds the real path.
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

}  // namespace resgen
