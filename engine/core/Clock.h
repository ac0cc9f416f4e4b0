#pragma once

#include <cstdint>

namespace ve {

// The one clock of the engine. Production reads the system clocks; the test
// clock moves only when the frame loop is stepped (Director::step/advance) or
// when a test calls advanceTestClock.
class Clock {
public:
    // Seconds since the epoch, as time() would give.
    static int64_t nowSeconds();
    // Microseconds since the epoch.
    static int64_t nowMicros();
    // Monotonic seconds, for frame pacing.
    static double monotonicSeconds();

    static void useTestClock(bool on, int64_t startMicros = 1'700'000'000'000'000);
    static bool isTestClock();
    static void advanceTestClock(double seconds);
};

}  // namespace ve
