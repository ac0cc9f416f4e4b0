#pragma once

#include <string>
#include <vector>

namespace resgen {

// Interleaved float samples in [-1, 1].
struct Pcm {
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples;

    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return double(frames()) / rate; }
    void scale(float gain);
    float peak() const;
    // Linear ramps over the first and last `seconds`, so an effect starts and stops without a click.
    void fadeEnds(double inSeconds, double outSeconds);
};

bool writeWav16(const std::string& path, const Pcm& pcm);
// Reads raw little-endian 32-bit floats as written by `fluidsynth -O float -T raw` or `sox -t f32`.
bool readRawFloat(const std::string& path, int rate, int channels, Pcm& out);
// Runs a shell command and returns what it printed on stdout and stderr.
int runCapture(const std::string& cmd, std::string& output);
// A fresh scratch folder under /tmp; empty on failure.
std::string scratchDir(const char* tag);

}  // namespace resgen
