/*
 * Measures loudness by running ffmpeg and parsing its printed summary, and brings samples to a
 * target level. normaliseLoudness repeats a cycle of writing a WAV, measuring it, scaling and
 * limiting peaks, because limiting changes the loudness just set. decodeSound and loopSeamRatio
 * stand apart: one loads a file as float samples, the other judges how well a loop joins.
 * Temporary files live in scratch folders that are removed after use.
 */
#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "Art.h"

namespace resgen {

namespace {

// The value after the last `key` in ffmpeg's summary ("I:", "Peak:").
bool lastNumberAfter(const std::string& text, const std::string& key, double& out) {
    const size_t at = text.rfind(key);
    if (at == std::string::npos) return false;
    return std::sscanf(text.c_str() + at + key.size(), " %lf", &out) == 1;
}

// 20 dB is a factor of ten in amplitude, so -20 gives 0.1.
double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

constexpr double kBlockSeconds = 0.4;

}  // namespace

// `ok` is set only at the end, once both numbers have been read, so callers must test it before
// using the values.
Loudness measureLoudness(const std::string& file) {
    Loudness l;
    std::string out;
    const std::string tail = " -af ebur128=peak=true -f null -";
    if (runCapture("ffmpeg -hide_banner -nostats -i " + shellQuote(file) + tail, out) != 0) return l;
    int hours = 0, minutes = 0;
    double seconds = 0;
    const size_t at = out.find("Duration: ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at + 10, "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
        return l;
    seconds += hours * 3600 + minutes * 60;
    if (seconds <= 0) return l;
    // Loudness is measured in blocks of 0.4 seconds, so shorter sounds are repeated to fill one.
    // At 0.15 seconds, `again` is 3: four plays make 0.6 seconds, and -t trims them to 0.4.
    if (seconds < kBlockSeconds) {
        const int again = int(std::ceil(kBlockSeconds / seconds));
        const std::string cmd = "ffmpeg -hide_banner -nostats -stream_loop " + std::to_string(again) + " -i " +
                                shellQuote(file) + " -t " + std::to_string(kBlockSeconds) + tail;
        if (runCapture(cmd, out) != 0) return l;
    }
    // The per-frame log lines carry "I:" as well, so only the text from the final summary on is
    // searched.
    const size_t summary = out.rfind("Summary:");
    if (summary == std::string::npos) return l;
    const std::string sum = out.substr(summary);
    l.ok = lastNumberAfter(sum, "I:", l.lufs) && lastNumberAfter(sum, "Peak:", l.truePeak);
    return l;
}

void limitPeaks(Pcm& pcm, double ceilingDb) {
    const size_t n = pcm.frames();
    const int ch = pcm.channels;
    const float ceiling = float(dbToGain(ceilingDb));
    std::vector<float> need(n, 1.0f);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        float p = 0;
        // The loudest channel sets the gain for the whole frame, which keeps the stereo balance.
        for (int c = 0; c < ch; ++c) p = std::max(p, std::fabs(pcm.samples[i * ch + c]));
        if (p > ceiling) {
            need[i] = ceiling / p;
            any = true;
        }
    }
    if (!any) return;
    // A running minimum over +-w frames, then a box average over w: the averaged gain is still at
    // or under what each peak needs, and it ramps over w frames instead of stepping.
    const size_t w = std::max<size_t>(1, size_t(pcm.rate * 0.002));
    std::vector<float> low(n);
    // Holds frame indices whose needed gains rise from front to back, so the front is the minimum
    // of the window and the whole pass takes linear time.
    std::deque<size_t> q;
    for (size_t i = 0, j = 0; i < n; ++i) {
        for (; j < n && j <= i + w; ++j) {
            while (!q.empty() && need[q.back()] >= need[j]) q.pop_back();
            q.push_back(j);
        }
        while (q.front() + w < i) q.pop_front();
        low[i] = need[q.front()];
    }
    // Running totals give each box average with one subtraction.
    std::vector<double> sum(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + low[i];
    const size_t half = w / 2;
    const double release = 1.0 - std::exp(-1.0 / (pcm.rate * 0.08));
    double g = 1.0;
    for (size_t i = 0; i < n; ++i) {
        // Each `low` value in this window lies within w of frame i and so already allows for its
        // peak. At 44.1 kHz, w is 88 and the window reaches 44 frames either way.
        const size_t a = i >= half ? i - half : 0, b = std::min(n, i + half + 1);
        const double avg = (sum[b] - sum[a]) / double(b - a);
        // Gain drops at once with the average but recovers over about 80 ms, and never rises above
        // the average.
        g = std::min(avg, g + (1.0 - g) * release);
        for (int c = 0; c < ch; ++c) pcm.samples[i * ch + c] *= float(g);
    }
}

// Changes `pcm` in place, even when it returns false.
bool normaliseLoudness(Pcm& pcm, double lufs, double ceilingDb) {
    const std::string dir = scratchDir("level");
    if (dir.empty() || pcm.samples.empty()) return false;
    const std::string wav = dir + "/level.wav";
    // Measure at a safe level first: 16-bit samples would clip a loud synth.
    const float p = pcm.peak();
    if (p > 0) pcm.scale(0.3f / p);
    bool ok = false;
    double reached = -70;
    for (int pass = 0; pass < 10; ++pass) {
        if (!writeWav16(wav, pcm)) break;
        const Loudness l = measureLoudness(wav);
        // Readings near the -70 floor mean near silence, which gives nothing to steer by.
        if (!l.ok || l.lufs < -69) break;
        reached = l.lufs;
        // Within 0.4 counts as success, but the loop keeps refining until it is within 0.15.
        ok = std::fabs(l.lufs - lufs) < 0.4;
        if (std::fabs(l.lufs - lufs) < 0.15) break;
        // Once the limiter works, part of each step is squeezed away again: step further.
        pcm.scale(float(dbToGain((lufs - l.lufs) * (pass == 0 ? 1.0 : 2.0))));
        limitPeaks(pcm, ceilingDb);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!ok) std::fprintf(stderr, "resgen: stuck at %.1f LUFS on the way to %.0f\n", reached, lufs);
    return ok;
}

// Divides the jump from the last sample back to the first by the largest step found within 20 ms
// of either end, and returns the worst channel. Up to 1 the join is no rougher than the sound
// around it; a jump of 0.05 against steps of 0.02 gives 2.5.
double loopSeamRatio(const Pcm& pcm) {
    const size_t n = pcm.frames();
    const int ch = pcm.channels;
    const size_t near = std::min(n / 2, size_t(pcm.rate * 0.02));
    // Too short to hold a single step, so it is reported as a very bad join.
    if (near < 2) return 1e9;
    double worst = 0;
    for (int c = 0; c < ch; ++c) {
        auto at = [&](size_t i) { return double(pcm.samples[i * ch + c]); };
        double steps = 1e-4;  // silence on both sides is a perfect join
        for (size_t i = 0; i + 1 < near; ++i) steps = std::max(steps, std::fabs(at(i + 1) - at(i)));
        for (size_t i = n - near; i + 1 < n; ++i) steps = std::max(steps, std::fabs(at(i + 1) - at(i)));
        worst = std::max(worst, std::fabs(at(0) - at(n - 1)) / steps);
    }
    return worst;
}

bool decodeSound(const std::string& file, int rate, int channels, Pcm& out) {
    const std::string dir = scratchDir("decode");
    if (dir.empty()) return false;
    const std::string raw = dir + "/pcm.f32";
    std::string log;
    const int rc = runCapture("ffmpeg -hide_banner -loglevel error -y -i " + shellQuote(file) + " -f f32le -ar " +
                                  std::to_string(rate) + " -ac " + std::to_string(channels) + " " + shellQuote(raw),
                              log);
    // Raw floats carry no header, so the rate and channel count must match those given to ffmpeg.
    const bool ok = rc == 0 && readRawFloat(raw, rate, channels, out);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return ok;
}

}  // namespace resgen
