#include <gtest/gtest.h>

#include <cmath>

#include "Loudness.h"

using resgen::Pcm;

namespace {

Pcm sine(double freq, double seconds, float amp) {
    Pcm p{44100, 1, {}};
    for (int i = 0; i < int(seconds * p.rate); ++i) p.samples.push_back(amp * float(std::sin(2 * M_PI * freq * i / p.rate)));
    return p;
}

}  // namespace

// The loop check passes a tone that ends where it began and catches one cut mid-cycle.
TEST(LoopSeam, WholeCyclesJoinAndCutsJump) {
    struct Case {
        double freq, seconds;
        bool joins;
    } cases[] = {
        {100, 1.0, true},    // 100 whole cycles
        {250, 0.5, true},    // 125 whole cycles
        {100, 1.0025, false},  // a quarter cycle over: the end sits at the crest, the start at zero
        {333, 0.7, false},
    };
    for (const auto& c : cases) {
        const double ratio = resgen::loopSeamRatio(sine(c.freq, c.seconds, 0.5f));
        EXPECT_EQ(ratio <= 2.0, c.joins) << c.freq << " Hz over " << c.seconds << " s: " << ratio;
    }
    EXPECT_LT(resgen::loopSeamRatio(Pcm{44100, 2, std::vector<float>(16000, 0.0f)}), 2.0) << "silence joins";
}

// The limiter keeps every sample under its ceiling without stepping the gain: a burst inside a
// quiet tone is squeezed, the tone away from it is left as it was.
TEST(LimitPeaks, SqueezesPeaksSmoothly) {
    Pcm p = sine(200, 1.0, 0.2f);
    for (int i = 22000; i < 24000; ++i) p.samples[i] *= 5.0f;  // a 1.0 burst
    const Pcm before = p;
    resgen::limitPeaks(p, -6.0);
    const float ceiling = float(std::pow(10.0, -6.0 / 20));
    EXPECT_LE(p.peak(), ceiling + 1e-6f);
    double largestGainStep = 0, prevGain = 1;
    for (size_t i = 0; i < p.samples.size(); ++i) {
        if (std::fabs(before.samples[i]) < 0.05f) continue;
        const double g = p.samples[i] / before.samples[i];
        largestGainStep = std::max(largestGainStep, std::fabs(g - prevGain));
        prevGain = g;
    }
    EXPECT_LT(largestGainStep, 0.2);
    EXPECT_FLOAT_EQ(p.samples[5000], before.samples[5000]);
    EXPECT_NEAR(p.samples[43000], before.samples[43000], 0.01f) << "released again";
}
