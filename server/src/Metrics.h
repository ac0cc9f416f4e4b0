#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vs {

// The server's figures for a scraper, in Prometheus' text format: requests per message key and
// result, latency histograms per key, throttle refusals by kind, failovers seen, and the gauges
// the owner reports at scrape time (connections, database pool, process CPU and memory).
class Metrics {
public:
    enum class Result { Answered, Refused, Failed };
    struct Gauges {
        int openConnections = 0;
        int poolInUse = 0;
        int poolSize = 0;
        int64_t poolWaits = 0;
        uint64_t failovers = 0;  // database connections lost and made again
    };

    // One API request: its message key (unknown keys count as "other"), how it ended, the
    // refusal key when refused, and how long it took.
    void request(const std::string& key, Result result, const std::string& refusal, double seconds);
    void throttled(const std::string& kind);

    // The whole exposition, with `gauges` and the process' own CPU time and resident memory.
    std::string render(const Gauges& gauges) const;

    static constexpr std::array<double, 11> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                       0.1,   0.25,   0.5,   1,    2.5};

private:
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };
    // Each thread counts in its own shard, so the request threads never wait for each other;
    // a scrape adds the shards up.
    struct Shard {
        mutable std::mutex mutex;
        std::map<std::pair<std::string, std::string>, uint64_t> requests;  // (key, result) -> count
        std::map<std::pair<std::string, std::string>, uint64_t> refusals;  // (key, refusal) -> count
        std::map<std::string, Latency> latency;
        std::map<std::string, uint64_t> throttled;
    };
    static constexpr size_t kShards = 32;
    Shard& shard();
    std::array<Shard, kShards> shards_;
};

}  // namespace vs
