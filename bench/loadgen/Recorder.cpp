/*
 * Sorts outcomes into per-message counts and turns latencies into percentiles. The totals grow
 * with every call, while the window is filled only when measuring is on, so a warm-up leaves no
 * trace in it.
 */
#include "Recorder.h"

#include <algorithm>

void Recorder::answer(const std::string& message, uint32_t latencyUs, const std::string& refusalKey) {
    ++totalAnswers_;
    if (!measuring_) return;
    Message& m = window_[message];
    m.latencyUs.push_back(latencyUs);
    if (refusalKey.empty()) {
        ++m.ok;
    } else {
        ++m.refused;
        ++m.refusals[refusalKey];
    }
}

void Recorder::error(const std::string& message, uint32_t latencyUs, const std::string& kind) {
    ++totalErrors_;
    ++totalErrorKinds_[message + " " + kind];
    if (!measuring_) return;
    Message& m = window_[message];
    m.latencyUs.push_back(latencyUs);
    ++m.errors;
    ++m.errorKinds[kind];
}

Recorder::Summary Recorder::summarize(std::vector<uint32_t>& us) {
    Summary s;
    s.count = static_cast<long>(us.size());
    if (us.empty()) return s;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) {
        // Nearest rank by rounding: with 10 samples, q 0.95 gives 0.95 * 9 + 0.5 = 9.05, so index
        // 9. The division by 1000 turns microseconds into milliseconds.
        size_t i = static_cast<size_t>(q * static_cast<double>(us.size() - 1) + 0.5);
        return us[std::min(i, us.size() - 1)] / 1000.0;
    };
    s.p50 = at(0.50);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = us.back() / 1000.0;
    return s;
}
