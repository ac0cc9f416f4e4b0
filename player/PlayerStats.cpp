/*
 * Measures a run and turns the figures into text. Frame times fall into fixed buckets, requests
 * are counted on their way to the wrapped transport, and memory comes from the text files under
 * /proc/self. The /proc readers give zeros when a file cannot be opened, so the report keeps all
 * its lines. formatStats() measures nothing itself: it prints a RunStats that has been filled
 * beforehand.
 */
#include "PlayerStats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vesmora_player {

void FrameTimeHistogram::add(double seconds) {
    // Written as a negated comparison so that NaN, for which every comparison is false, becomes 0
    // along with negative times.
    if (!(seconds >= 0)) seconds = 0;
    double b = std::floor(seconds / kBucketSeconds);
    // The comparison is made on the double, before the cast, because a huge value would not fit
    // the integer type. A frame of 0.016667 s gives 1666.7 and lands in bucket 1666; 0.1 s and
    // more share the last one.
    ++buckets_[b >= kBuckets ? kBuckets : static_cast<size_t>(b)];
    ++count_;
    if (seconds > max_) max_ = seconds;
}

double FrameTimeHistogram::quantile(double q) const {
    if (count_ == 0) return 0;
    q = std::min(1.0, std::max(0.0, q));
    // Nearest rank: the smallest value with at least q of the frames at or below it.
    uint64_t rank = static_cast<uint64_t>(std::ceil(q * static_cast<double>(count_)));
    // With q = 0 the rank would be 0 and the first bucket would match even when empty. Otherwise 5
    // frames at q = 0.5 give 2.5, rounded up to rank 3.
    if (rank == 0) rank = 1;
    uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += buckets_[static_cast<size_t>(i)];
        // The bucket's upper edge can lie above the longest frame, so the result is capped at max_
        // and a quantile never exceeds the printed maximum.
        if (seen >= rank) return std::min(max_, (i + 1) * kBucketSeconds);
    }
    return max_;
}

void CountingHttpTransport::start(ve::HttpTransferOrder transfer, Done done) {
    ++counts_->sent;
    // The completion holds its own reference to the counters, not to this object, and counts a
    // failure before passing the result on, so `done` already sees the new total.
    inner_->start(std::move(transfer), [counts = counts_, done = std::move(done)](ve::HttpTransferResult r) {
        if (!r.succeed || r.code < 200 || r.code > 299) ++counts->failed;
        done(std::move(r));
    });
}

namespace {
int64_t statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    // The colon makes the whole field name match, not just its beginning.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
    }
    return 0;
}
}  // namespace

int64_t residentKb() { return statusKb("VmRSS"); }
int64_t peakResidentKb() { return statusKb("VmHWM"); }

namespace {
bool isGlDriver(const std::string& path) {
    // What the driver loads when a context is made; libdrm and libgbm come with SDL and FFmpeg anyway.
    for (const char* part : {"/dri/", "libLLVM", "libgallium", "libglapi", "_mesa"})
        if (path.find(part) != std::string::npos) return true;
    return false;
}
bool isSystemLibrary(const std::string& path) {
    return (path.rfind("/usr/", 0) == 0 || path.rfind("/lib", 0) == 0) && path.find(".so") != std::string::npos;
}
}  // namespace

MemoryShare memoryShare(std::istream& smaps) {
    MemoryShare m;
    std::string line, path;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        // Field lines such as "Anonymous:" can also start with a hex digit. What tells a mapping
        // header apart is the dash in its address range and a first colon that comes after the
        // first space, in the device number.
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
            line.find(':') > line.find(' ')) {
            // "start-end perms offset dev inode [path]": the path is what follows the inode.
            std::istringstream header(line);
            std::string field;
            for (int i = 0; i < 5; ++i) header >> field;
            std::getline(header >> std::ws, path);
            continue;
        }
        if (line.rfind("Rss:", 0) != 0) continue;
        int64_t kb = std::atoll(line.c_str() + 4);
        m.rssKb += kb;
        // The driver test comes first because a driver library under /usr passes both tests, and
        // ownKb() would otherwise subtract it twice or miss it as driver memory.
        if (isGlDriver(path))
            m.glDriverKb += kb;
        else if (isSystemLibrary(path))
            m.systemLibrariesKb += kb;
    }
    return m;
}

MemoryShare memoryShare() {
    std::ifstream in("/proc/self/smaps");
    return memoryShare(in);
}

std::string formatStats(const RunStats& s) {
    auto ms = [](double seconds) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", seconds * 1000.0);
        return std::string(buf);
    };
    auto line = [&](const char* what, const FrameTimeHistogram& h) {
        return std::string("stats: ") + what + " ms median " + ms(h.quantile(0.5)) + " p95 " +
               ms(h.quantile(0.95)) + " p99 " + ms(h.quantile(0.99)) + " max " + ms(h.max()) + " over " +
               std::to_string(h.count()) + " frames\n";
    };
    std::ostringstream out;
    out << line("update", s.update) << line("render", s.render);
    char rss[64];
    std::snprintf(rss, sizeof rss, "%.1f", static_cast<double>(s.peakRssKb) / 1024.0);
    out << "stats: peak RSS " << rss << " MB\n";
    auto mib = [](int64_t kb) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(kb) / 1024.0);
        return std::string(buf);
    };
    out << "stats: RSS at exit " << mib(s.settled.rssKb) << " MiB: GL driver " << mib(s.settled.glDriverKb)
        << ", system libraries " << mib(s.settled.systemLibrariesKb) << ", own " << mib(s.settled.ownKb()) << "\n";
    out << "stats: requests sent " << s.requestsSent << ", failed " << s.requestsFailed << "\n";
    out << "stats: error boxes " << s.errorBoxes << "\n";
    // Only a negative time means "never"; 0 is a real time and prints as "0.00".
    if (s.mainMapSeconds < 0) {
        out << "stats: main map never\n";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", s.mainMapSeconds);
        out << "stats: main map after " << buf << " s\n";
    }
    char mask[32];
    std::snprintf(mask, sizeof mask, "%.1f", s.longestMaskSeconds);
    out << "stats: longest wait mask " << mask << " s\n";
    return out.str();
}

}  // namespace vesmora_player
