#pragma once

namespace ve {

// The C library generator (srand48 / lrand48) the game's random decisions use.
class Random {
public:
    static void seed(long seed);
    // Seeds with the engine clock's current time in whole seconds (the test clock in tests).
    static void seedWithTime();
    // lrand48(): uniform in [0, 2^31).
    static long next();
    // next() % n; 0 when n <= 0.
    static long below(long n);
    // drand48(): uniform in [0, 1).
    static double nextDouble();
};

}  // namespace ve
