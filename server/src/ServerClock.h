#pragma once

#include <atomic>
#include <cstdint>

namespace vs {

// Unix time in seconds for every timed rule, so tests can step it.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    virtual int64_t now() const = 0;
};

class SystemClock : public ServerClock {
public:
    int64_t now() const override;
};

class ManualClock : public ServerClock {
public:
    explicit ManualClock(int64_t start) : t_(start) {}
    int64_t now() const override { return t_.load(); }
    void set(int64_t t) { t_.store(t); }
    void advance(int64_t seconds) { t_.fetch_add(seconds); }
    // Sets t if the clock still reads `expected` (else `expected` gets the reading).
    bool compareAndSet(int64_t& expected, int64_t t) { return t_.compare_exchange_weak(expected, t); }

private:
    std::atomic<int64_t> t_;
};

}  // namespace vs
