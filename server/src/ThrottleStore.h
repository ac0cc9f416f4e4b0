#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vs {

// One token bucket: `burst` attempts at once, then one more every `refillSeconds`.
// A burst of 0 switches the limit off.
struct BucketRule {
    int burst = 0;
    int refillSeconds = 1;

    bool off() const { return burst <= 0; }
};

// Keyed token buckets shared by every request of a deployment: in the process for
// SQLite (one process), in the database for PostgreSQL (any number of processes).
// Each key keeps one number, the time its bucket is full again, so a bucket is
// one row and one atomic update. Times are Unix seconds from the server's clock.
class ThrottleStore {
public:
    virtual ~ThrottleStore() = default;

    // Takes a token of `key`'s bucket; false (and nothing taken) when it is empty.
    virtual bool take(const std::string& key, const BucketRule& rule, int64_t now) = 0;
    // Fills `key`'s bucket again.
    virtual void forget(const std::string& key) = 0;

protected:
    // When a bucket full again at `full` is full again after taking a token at `now`.
    // Takes never put `full` more than burst x refill ahead, so a bucket further ahead
    // was left by a clock since stepped back, and counts as full.
    static int64_t afterTake(int64_t full, const BucketRule& r, int64_t now) {
        const bool stale = full > now + static_cast<int64_t>(r.burst) * r.refillSeconds;
        return (stale || full < now ? now : full) + r.refillSeconds;
    }
    static bool hasToken(int64_t full, const BucketRule& r, int64_t now) {
        return afterTake(full, r, now) - now <= static_cast<int64_t>(r.burst) * r.refillSeconds;
    }
};

}  // namespace vs
