/*
 * Counts how API requests ended and how long they took, and writes the totals as Prometheus text.
 * request() and throttled() pick the calling thread's shard, lock it and add to its maps. render()
 * locks the shards one after another, adds them into maps of its own and prints those, then
 * appends the gauges its caller passed in and the process figures read from /proc. Label values
 * are cleaned before they become map keys, so the printing code writes them as they are.
 */
#include "Metrics.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vs {

namespace {

const char* resultName(Metrics::Result r) {
    return r == Metrics::Result::Answered ? "answered" : r == Metrics::Result::Refused ? "refused" : "failed";
}

// Label values come from requests; keep them to what a key or a refusal key may hold.
std::string label(const std::string& v) {
    // The result can hold no quote, backslash or newline, which would break a line of the
    // exposition. A value such as get gold" becomes get_gold_. Values that agree in their first 32
    // bytes share one series, which also bounds the length of a key.
    std::string out;
    for (char c : v.substr(0, 32))
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return out.empty() ? "-" : out;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// CPU seconds and resident bytes of this process, from /proc.
void processFigures(double& cpuSeconds, int64_t& residentBytes) {
    // Set first, so a figure whose /proc file cannot be read is reported as zero.
    cpuSeconds = 0;
    residentBytes = 0;
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (std::getline(stat, line)) {
        // The second field is the command name in parentheses, which may itself hold spaces or a
        // closing parenthesis. Searching from the right finds its real end, and skipping two
        // characters lands on field 3.
        const size_t close = line.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string() : line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields keep their numbers in the stat line: 14 is user time and 15 system time, in clock
        // ticks. With 100 ticks a second, 250 and 50 give 3 seconds.
        for (int i = 3; rest >> field; ++i) {
            if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 15) {
                stime = std::strtoull(field.c_str(), nullptr, 10);
                break;
            }
        }
        cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    // The second number counts pages: 2560 pages of 4096 bytes are 10485760 bytes.
    if (statm >> size >> resident) residentBytes = resident * sysconf(_SC_PAGESIZE);
}

}  // namespace

Metrics::Shard& Metrics::shard() {
    // A thread draws its number on its first call and keeps it. The 33rd thread wraps round to the
    // first shard, so two threads can meet in one and the shard's mutex is still needed.
    static std::atomic<size_t> next{0};
    thread_local const size_t mine = next++;
    return shards_[mine % kShards];
}

void Metrics::request(const std::string& key, Result result, const std::string& refusal, double seconds) {
    const std::string k = label(key);
    Shard& s = shard();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.requests[{k, resultName(result)}];
    if (result == Result::Refused) ++s.refusals[{k, label(refusal)}];
    Latency& l = s.latency[k];
    // Buckets are cumulative, as the format wants: 0.03 s adds one to the bucket of 0.05 and to
    // the five above it. A request of 3 s fits none and shows only in the count, which render()
    // prints as the +Inf bucket.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i]) ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
}

void Metrics::throttled(const std::string& kind) {
    Shard& s = shard();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.throttled[label(kind)];
}

std::string Metrics::render(const Gauges& g) const {
    std::map<std::pair<std::string, std::string>, uint64_t> requests, refusals;
    std::map<std::string, Latency> latency;
    std::map<std::string, uint64_t> throttled;
    // Holding one lock at a time keeps a scrape from stopping all threads at once. The totals are
    // therefore no single instant across shards, though the maps of one shard agree with each
    // other. Printing starts after the last lock is released.
    for (const Shard& s : shards_) {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& [k, n] : s.requests) requests[k] += n;
        for (const auto& [k, n] : s.refusals) refusals[k] += n;
        for (const auto& [k, from] : s.latency) {
            Latency& to = latency[k];
            for (size_t i = 0; i < kBuckets.size(); ++i) to.buckets[i] += from.buckets[i];
            to.count += from.count;
            to.sum += from.sum;
        }
        for (const auto& [k, n] : s.throttled) throttled[k] += n;
    }
    std::ostringstream o;
    o << "# HELP vesmora_requests_total API requests by message key and how they ended.\n"
         "# TYPE vesmora_requests_total counter\n";
    for (const auto& [kr, n] : requests)
        o << "vesmora_requests_total{key=\"" << kr.first << "\",result=\"" << kr.second << "\"} " << n << "\n";
    o << "# HELP vesmora_refusals_total Refused API requests by message key and refusal key.\n"
         "# TYPE vesmora_refusals_total counter\n";
    for (const auto& [kr, n] : refusals)
        o << "vesmora_refusals_total{key=\"" << kr.first << "\",refusal=\"" << kr.second << "\"} " << n << "\n";
    o << "# HELP vesmora_request_seconds Time to answer an API request, by message key.\n"
         "# TYPE vesmora_request_seconds histogram\n";
    for (const auto& [key, l] : latency) {
        for (size_t i = 0; i < kBuckets.size(); ++i)
            o << "vesmora_request_seconds_bucket{key=\"" << key << "\",le=\"" << number(kBuckets[i]) << "\"} "
              << l.buckets[i] << "\n";
        o << "vesmora_request_seconds_bucket{key=\"" << key << "\",le=\"+Inf\"} " << l.count << "\n";
        o << "vesmora_request_seconds_sum{key=\"" << key << "\"} " << number(l.sum) << "\n";
        o << "vesmora_request_seconds_count{key=\"" << key << "\"} " << l.count << "\n";
    }
    o << "# HELP vesmora_throttled_total Logins and registrations refused by the throttle, by limit.\n"
         "# TYPE vesmora_throttled_total counter\n";
    for (const auto& [kind, n] : throttled) o << "vesmora_throttled_total{kind=\"" << kind << "\"} " << n << "\n";
    o << "# HELP vesmora_failovers_total Database connections lost and made again.\n"
         "# TYPE vesmora_failovers_total counter\n"
         "vesmora_failovers_total "
      << g.failovers << "\n";
    o << "# HELP vesmora_open_connections Player connections open now.\n# TYPE vesmora_open_connections gauge\n"
      << "vesmora_open_connections " << g.openConnections << "\n";
    o << "# HELP vesmora_db_pool_in_use Database connections held by requests now.\n"
         "# TYPE vesmora_db_pool_in_use gauge\nvesmora_db_pool_in_use "
      << g.poolInUse << "\n";
    o << "# HELP vesmora_db_pool_size Database connections of this process.\n# TYPE vesmora_db_pool_size gauge\n"
      << "vesmora_db_pool_size " << g.poolSize << "\n";
    o << "# HELP vesmora_db_pool_waits_total Requests that waited for a database connection.\n"
         "# TYPE vesmora_db_pool_waits_total counter\nvesmora_db_pool_waits_total "
      << g.poolWaits << "\n";
    double cpu = 0;
    int64_t rss = 0;
    processFigures(cpu, rss);
    o << "# HELP process_cpu_seconds_total CPU time of this process.\n# TYPE process_cpu_seconds_total counter\n"
      << "process_cpu_seconds_total " << number(cpu) << "\n";
    o << "# HELP process_resident_memory_bytes Resident memory of this process.\n"
         "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes "
      << rss << "\n";
    return o.str();
}

}  // namespace vs
