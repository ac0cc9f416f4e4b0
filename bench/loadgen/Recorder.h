#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Answers counted per message over a measuring window: latencies of every answer
// (refusals included: the server did the work), refusals by key, errors by kind.
// Errors (transport, HTTP, malformed answers, refusals no rule explains) are also
// counted over the whole run, windows or not.
class Recorder {
public:
    struct Message {
        std::vector<uint32_t> latencyUs;
        long ok = 0;
        long refused = 0;
        long errors = 0;
        std::map<std::string, long> refusals;
        std::map<std::string, long> errorKinds;
    };
    struct Summary {
        long count = 0;
        double p50 = 0, p95 = 0, p99 = 0, max = 0;  // milliseconds
    };

    void setMeasuring(bool on) { measuring_ = on; }
    bool measuring() const { return measuring_; }
    void answer(const std::string& message, uint32_t latencyUs, const std::string& refusalKey);
    void error(const std::string& message, uint32_t latencyUs, const std::string& kind);

    // Latency figures of a list (sorted in place).
    static Summary summarize(std::vector<uint32_t>& us);
    const std::map<std::string, Message>& window() const { return window_; }
    std::map<std::string, Message>& window() { return window_; }
    void clearWindow() { window_.clear(); }

    long totalErrors() const { return totalErrors_; }
    long totalAnswers() const { return totalAnswers_; }
    const std::map<std::string, long>& totalErrorKinds() const { return totalErrorKinds_; }

private:
    bool measuring_ = false;
    std::map<std::string, Message> window_;
    long totalErrors_ = 0;
    long totalAnswers_ = 0;
    std::map<std::string, long> totalErrorKinds_;
};
