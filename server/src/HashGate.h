#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vs {

// Caps the password hashes computed at once: each takes ~100 ms of a core and tens of
// MiB, so a burst of logins must not take every core and the memory with it. Others
// wait a little for a place, then are turned away busy.
class HashGate {
public:
    explicit HashGate(int places) : free_(places) {}

    class Place {
    public:
        Place() = default;
        Place(Place&& o) noexcept : gate_(o.gate_) { o.gate_ = nullptr; }
        Place& operator=(Place&& o) noexcept {
            if (this != &o) {
                release();
                gate_ = o.gate_;
                o.gate_ = nullptr;
            }
            return *this;
        }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() { release(); }

        explicit operator bool() const { return gate_ != nullptr; }
        void release() {
            if (gate_) gate_->leave();
            gate_ = nullptr;
        }

    private:
        friend class HashGate;
        explicit Place(HashGate* g) : gate_(g) {}
        HashGate* gate_ = nullptr;
    };

    // A place, waiting at most `wait` for one; empty when none came free.
    Place enter(std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, wait, [this] { return free_ > 0; })) return {};
        --free_;
        return Place(this);
    }

    int freePlaces() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_;
    }

private:
    void leave() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        cv_.notify_one();
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int free_;
};

}  // namespace vs
