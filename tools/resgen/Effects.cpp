/*
 * Synthesises short mono sound effects sample by sample. synthEffect seeds the random generator,
 * resets the output and hands both to the generator for the requested kind, then fades the ends.
 * Coins and dice are built from many overlapping hits, which ping and knock add into the buffer,
 * while pop and plane write one continuous voice over it.
 */
#include "Effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace resgen {

namespace {

constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;

// Only ever lengthens, filling with silence, so a hit can be added without cutting off an earlier
// one. Frames equal samples here because the sound is mono.
void grow(Pcm& p, size_t frames) {
    if (p.samples.size() < frames) p.samples.resize(frames, 0.0f);
}

// A struck bar: a few inharmonic partials, each fading at its own speed.
void ping(Pcm& p, double at, double freq, double gain, double decay) {
    static constexpr double ratio[] = {1.0, 2.76, 5.40}, level[] = {1.0, 0.45, 0.18};
    // By 7 / decay seconds the slowest partial has dropped to about a thousandth, so the rest is
    // not computed. A decay of 9 gives 0.78 seconds.
    const size_t from = size_t(at * kRate), n = size_t(std::min(1.5, 7.0 / decay) * kRate);
    grow(p, from + n);
    for (size_t i = 0; i < n; ++i) {
        // Ramping up over the first millisecond avoids a click at the start.
        const double t = double(i) / kRate, attack = std::min(1.0, t / 0.001);
        double v = 0;
        for (int k = 0; k < 3; ++k) v += level[k] * std::sin(kTau * freq * ratio[k] * t) * std::exp(-t * decay * (1 + k));
        p.samples[from + i] += float(gain * attack * v);
    }
}

// Two resonators hit by a short noise burst: something small and hard meeting a table.
void knock(Pcm& p, double at, double freq, double gain, std::mt19937& rng) {
    std::uniform_real_distribution<double> noise(-1, 1);
    const size_t from = size_t(at * kRate), n = size_t(0.09 * kRate);
    grow(p, from + n);
    double lp = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        const double burst = t < 0.004 ? noise(rng) * (1 - t / 0.004) : 0;
        // A one-pole low-pass softens the burst and lets it ring on briefly after the noise stops
        // at 4 ms.
        lp += 0.35 * (burst - lp);
        // Two tones follow `freq`; the third stays at 170 Hz, so knocks of different pitch share
        // the same low thud.
        const double body = 0.55 * std::sin(kTau * freq * t) * std::exp(-t * 70) +
                            0.25 * std::sin(kTau * freq * 2.3 * t) * std::exp(-t * 110) +
                            0.35 * std::sin(kTau * 170 * t) * std::exp(-t * 45);
        p.samples[from + i] += float(gain * (lp + body * std::min(1.0, t / 0.0008)));
    }
}

void pop(Pcm& p) {
    const size_t n = size_t(0.11 * kRate);
    grow(p, n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate, f = 700 + 500 * std::exp(-t / 0.015);
        // The pitch glides from 1200 Hz towards 700, so phase is summed step by step; computing it
        // as f * t would bend the pitch wrongly.
        phase += kTau * f / kRate;
        const double env = std::min(1.0, t / 0.0015) * std::exp(-t / 0.035);
        p.samples[i] = float(env * (0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase)));
    }
}

void coins(Pcm& p, double seconds, std::mt19937& rng) {
    static constexpr double notes[] = {2093.0, 2349.3, 2637.0, 3136.0, 3520.0, 4186.0};
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    // A bright double clink, then the coins falling ever more sparsely.
    ping(p, 0.0, 2637.0, 0.6, 9);
    ping(p, 0.05, 3520.0, 0.55, 9);
    double t = 0.11, gap = 0.035;
    // New hits stop 0.35 seconds before the end, but the last may ring beyond `seconds`. At the
    // shortest setting of 0.2 the loop never runs and only the double clink sounds.
    while (t < seconds - 0.35) {
        // Pitch strays by at most 2 percent either way, and later coins are quieter.
        ping(p, t, notes[pick(rng)] * (0.9 + 0.1 * jitter(rng)), 0.45 * (1.0 - 0.5 * t / seconds), 11);
        t += gap * jitter(rng);
        gap *= 1.08;
    }
}

void dice(Pcm& p, double seconds, std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0, 1);
    // Shaken in the cup for the first part, then tumbling out and slowing to rest.
    double t = 0, gap = 0.045;
    // A knock lasts 0.09 seconds, so stopping 0.12 before the end keeps the last one within
    // `seconds`.
    while (t < seconds - 0.12) {
        knock(p, t, 1800 + 1400 * u(rng), (0.5 + 0.5 * u(rng)) * (1.0 - 0.6 * t / seconds), rng);
        t += gap * (0.6 + 0.8 * u(rng));
        // Gaps average 45 ms until 45 percent of the way, then each is 15 percent longer than the
        // last, before the random spread.
        if (t > seconds * 0.45) gap *= 1.15;
    }
}

void plane(Pcm& p, double seconds, std::mt19937& rng) {
    std::uniform_real_distribution<double> noise(-1, 1);
    const size_t n = size_t(seconds * kRate);
    grow(p, n);
    double phase = 0, lp = 0, lp2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate, x = t / seconds;
        // The engine's note falls as it passes (Doppler); the blades beat the air ~26 times a second.
        const double f = 118 - 34 * x;
        phase += kTau * f / kRate;
        double buzz = 0;
        // Ten harmonics at 1/k strength approximate a sawtooth.
        for (int k = 1; k <= 10; ++k) buzz += std::sin(k * phase) / k;
        const double blades = 0.7 + 0.3 * std::sin(kTau * 26 * t);
        // The noise filter opens widest at the midpoint, so the rush of air is brightest as the
        // plane passes.
        const double cut = 0.04 + 0.08 * std::sin(M_PI * x);
        lp += cut * (noise(rng) - lp);
        lp2 += cut * (lp - lp2);
        const double env = std::pow(std::sin(M_PI * std::min(1.0, x)), 2.0);
        p.samples[i] = float(env * (0.35 * buzz * blades + 1.6 * lp2));
    }
}

}  // namespace

bool synthEffect(const std::string& kind, const Json::Value& desc, Pcm& out) {
    const double seconds = desc["seconds"].isNumeric() ? std::clamp(desc["seconds"].asDouble(), 0.2, 5.0) : 1.0;
    // A fixed default seed makes a description without a usable seed give the same pattern on each
    // run.
    std::mt19937 rng(desc["seed"].isUInt() ? desc["seed"].asUInt() : 7u);
    // Whatever `out` held is dropped, even when the kind turns out to be unknown.
    out = Pcm{kRate, 1, {}};
    if (kind == "pop") pop(out);
    else if (kind == "coins") coins(out, seconds, rng);
    else if (kind == "clack") knock(out, 0, 2200, 1.0, rng);
    else if (kind == "dice") dice(out, seconds, rng);
    else if (kind == "plane") plane(out, seconds, rng);
    else {
        std::fprintf(stderr, "resgen: unknown sound kind %s\n", kind.c_str());
        return false;
    }
    // A knock is cut while its low tone is still at about 2 percent, so the ends need fading after
    // synthesis.
    out.fadeEnds(0.001, 0.01);
    return true;
}

}  // namespace resgen
