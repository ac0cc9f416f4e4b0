#pragma once

#include "ThrottleStore.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace vs {

// The buckets of one process. Full buckets are dropped when the table grows past
// `maxKeys`; if it is still full, new keys are refused until buckets fill again,
// so a flood of made-up names or addresses cannot grow the memory without bound.
class MemoryThrottleStore : public ThrottleStore {
public:
    explicit MemoryThrottleStore(size_t maxKeys) : maxKeys_(maxKeys) {}

    bool take(const std::string& key, const BucketRule& rule, int64_t now) override;
    void forget(const std::string& key) override;

    size_t size() const;

private:
    // The key's entry, made when there is room; null when the table is full.
    int64_t* slot(const std::string& key, int64_t now);

    size_t maxKeys_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int64_t> full_;  // key -> when its bucket is full again
    int64_t lastSweep_ = 0;
};

}  // namespace vs
