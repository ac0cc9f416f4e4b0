/*
 * Answers time queries from the system clocks or from a pair of test counters, chosen by one
 * atomic flag on each call.
 */
#include "engine/core/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace ve {
namespace {
std::atomic<bool> g_test{false};
std::atomic<int64_t> g_testMicros{0};
std::atomic<int64_t> g_testMonoMicros{0};
}  // namespace

int64_t Clock::nowSeconds() { return nowMicros() / 1'000'000; }

int64_t Clock::nowMicros() {
    if (g_test) return g_testMicros;
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

double Clock::monotonicSeconds() {
    if (g_test) return static_cast<double>(g_testMonoMicros) / 1e6;
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Clock::useTestClock(bool on, int64_t startMicros) {
    // The flag is written last, so a thread that sees the test clock switched on also sees its
    // starting values.
    g_testMicros = startMicros;
    g_testMonoMicros = 0;
    g_test = on;
}

bool Clock::isTestClock() { return g_test; }

void Clock::advanceTestClock(double seconds) {
    // Zero, negative, NaN and infinite steps are ignored, so advancing never moves time backwards.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    auto us = static_cast<int64_t>(std::llround(seconds * 1e6));
    g_testMicros += us;
    g_testMonoMicros += us;
}

}  // namespace ve
