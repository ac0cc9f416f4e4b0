#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace ve {

// Hands finished asynchronous work (HTTP answers, async texture loads) back to
// the main thread. Workers post; the director drains at the start of every
// frame, in completion order.
class MainThreadQueue {
public:
    static MainThreadQueue* getInstance();

    // Thread-safe.
    void post(std::function<void()> task);
    // Main thread: runs every task posted before the call, in order. Returns how many ran.
    size_t drain();

    // Work in flight (begun, not yet delivered): the desktop player's test clock
    // slows to real time while this is non-zero. Thread-safe.
    void beginWork() { ++pending_; }
    void endWork() { --pending_; }
    int pendingWork() const { return pending_; }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::atomic<int> pending_{0};
};

}  // namespace ve
