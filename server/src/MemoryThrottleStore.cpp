#include "MemoryThrottleStore.h"

namespace vs {

int64_t* MemoryThrottleStore::slot(const std::string& key, int64_t now) {
    auto it = full_.find(key);
    if (it != full_.end()) return &it->second;
    if (full_.size() >= maxKeys_) {
        // A full bucket holds nothing worth keeping. One sweep a second at most: a
        // table full of live buckets must not make every refusal a sweep.
        if (now == lastSweep_) return nullptr;
        lastSweep_ = now;
        for (auto i = full_.begin(); i != full_.end();) i = i->second <= now ? full_.erase(i) : std::next(i);
        if (full_.size() >= maxKeys_) return nullptr;
    }
    return &full_.emplace(key, now).first->second;
}

bool MemoryThrottleStore::take(const std::string& key, const BucketRule& rule, int64_t now) {
    if (rule.off()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t* full = slot(key, now);
    if (!full || !hasToken(*full, rule, now)) return false;
    *full = afterTake(*full, rule, now);
    return true;
}

void MemoryThrottleStore::forget(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    full_.erase(key);
}

size_t MemoryThrottleStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return full_.size();
}

}  // namespace vs
