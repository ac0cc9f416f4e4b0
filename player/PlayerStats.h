#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "engine/platform/HttpTransport.h"

namespace vesmora_player {

// Frame times in constant memory, so a two-hour run measures the same as a
// short one: 10 microsecond buckets up to 100 ms, longer frames in one bucket
// (their quantile reads as the longest frame seen).
class FrameTimeHistogram {
public:
    static constexpr int kBuckets = 10000;
    static constexpr double kBucketSeconds = 10e-6;

    void add(double seconds);
    // q in [0, 1]; the upper edge of the bucket holding that rank, in seconds.
    double quantile(double q) const;
    uint64_t count() const { return count_; }
    double max() const { return max_; }

private:
    std::array<uint32_t, kBuckets + 1> buckets_{};
    uint64_t count_ = 0;
    double max_ = 0;
};

// Requests the game sent and those that got no usable answer (no connection,
// time-out, an HTTP status outside 200-299), counted on the way through.
class CountingHttpTransport : public ve::HttpTransport {
public:
    explicit CountingHttpTransport(std::shared_ptr<ve::HttpTransport> inner) : inner_(std::move(inner)) {}
    void start(ve::HttpTransferOrder transfer, Done done) override;
    int sent() const { return counts_->sent; }
    int failed() const { return counts_->failed; }

private:
    struct Counts {
        std::atomic<int> sent{0};
        std::atomic<int> failed{0};
    };
    std::shared_ptr<ve::HttpTransport> inner_;
    // Shared with the completions, which may run on the worker after a swap.
    std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

// Resident set of this process now and at its peak, in kB (0 when unknown).
int64_t residentKb();
int64_t peakResidentKb();

// The resident set split by what a phone would not pay for: the desktop GL
// driver's mappings (Mesa, LLVM) and the system's shared libraries, in kB.
struct MemoryShare {
    int64_t rssKb = 0;
    int64_t glDriverKb = 0;
    int64_t systemLibrariesKb = 0;
    int64_t ownKb() const { return rssKb - glDriverKb - systemLibrariesKb; }
};
// From the text of a /proc/PID/smaps file; memoryShare() reads this process's.
MemoryShare memoryShare(std::istream& smaps);
MemoryShare memoryShare();

struct RunStats {
    FrameTimeHistogram update;
    FrameTimeHistogram render;
    int requestsSent = 0;
    int requestsFailed = 0;
    int errorBoxes = 0;  // ErrorBoxWatch
    double mainMapSeconds = -1;  // wall clock from the start; -1: never reached
    double longestMaskSeconds = 0;  // the longest the waiting mask stood, wall clock
    int64_t peakRssKb = 0;
    MemoryShare settled;  // at exit
};

// The lines --stats prints at exit.
std::string formatStats(const RunStats& s);

}  // namespace vesmora_player
