/*
 * Checks the figures the player reports after a run: frame times, requests, memory and the text
 * they are printed in. Frame times go into buckets and are read back as quantiles, requests are
 * counted by a transport wrapped around another one, and memory is split by adding up the mappings
 * the system lists. The formatted report brings these together, so its expected text also fixes
 * units, rounding and the words for things that never happened.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <vector>

#include "PlayerStats.h"

using namespace vesmora_player;

TEST(FrameTimeHistogram, QuantilesByNearestRankAtBucketResolution) {
    FrameTimeHistogram h;
    // An empty histogram answers 0.
    EXPECT_EQ(h.quantile(0.5), 0);
    // 1..100 ms, one frame each: the median is the 50th frame, p95 the 95th.
    for (int i = 1; i <= 100; ++i) h.add(i * 1e-3 - 1e-6);
    EXPECT_EQ(h.count(), 100u);
    // A quantile is the upper edge of the bucket its frame fell in. Each time was put 1 µs under a
    // whole millisecond, so that it falls clearly into the bucket ending there: frame 50 took
    // 0.049999 s and reads as 0.050.
    EXPECT_NEAR(h.quantile(0.5), 0.050, 1e-5);
    EXPECT_NEAR(h.quantile(0.95), 0.095, 1e-5);
    EXPECT_NEAR(h.quantile(0.99), 0.099, 1e-5);
    EXPECT_NEAR(h.quantile(1.0), 0.1 - 1e-6, 1e-9);  // never above the longest frame
}

TEST(FrameTimeHistogram, LongAndBadFramesLandAtTheEnds) {
    FrameTimeHistogram h;
    h.add(-1);    // a clock step backwards counts as 0
    h.add(2.5);   // beyond the last bucket
    // The median of two frames is the first. It was taken as 0 and lies in the first bucket, so
    // that bucket's upper edge is reported.
    EXPECT_EQ(h.quantile(0.5), FrameTimeHistogram::kBucketSeconds);
    // The second frame has no bucket of its own size, so the longest time seen is given instead of
    // an edge.
    EXPECT_DOUBLE_EQ(h.quantile(0.99), 2.5);
    EXPECT_DOUBLE_EQ(h.max(), 2.5);
}

namespace {
// Answers requests from a prepared list, in order and within start() itself. There must be a
// result left for each call, since front() on an empty vector is undefined.
class CannedTransport : public ve::HttpTransport {
public:
    std::vector<ve::HttpTransferResult> results;
    void start(ve::HttpTransferOrder, Done done) override {
        ve::HttpTransferResult r = results.front();
        // Removed before the callback runs, so that a request started from inside it would get the
        // next result.
        results.erase(results.begin());
        done(std::move(r));
    }
};
}  // namespace

TEST(CountingHttpTransport, CountsSentAndThoseWithoutAUsableAnswer) {
    auto inner = std::make_shared<CannedTransport>();
    inner->results = {{true, 200, {}, {}, ""},
                      {false, 0, {}, {}, "connection refused"},
                      {true, 502, {}, {}, ""},
                      {true, 204, {}, {}, ""}};
    CountingHttpTransport counting(inner);
    int delivered = 0;
    // The wrapper has to pass each answer on, the failed ones too, or the caller would wait for
    // ever.
    for (int i = 0; i < 4; ++i) counting.start({}, [&](ve::HttpTransferResult) { ++delivered; });
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(counting.sent(), 4);
    // The refused connection and the 502 count as failed, while a 204 without a body is a usable
    // answer.
    EXPECT_EQ(counting.failed(), 2);
}

TEST(PlayerStats, FormatNamesEveryFigure) {
    RunStats s;
    s.update.add(0.001);
    s.render.add(0.004);
    s.requestsSent = 12;
    s.requestsFailed = 1;
    s.errorBoxes = 2;
    s.peakRssKb = 150 * 1024;
    // The total, the driver's share and the system libraries' share, in kB. The report works out
    // the rest: 120 - 40 - 30 = 50 MiB of its own.
    s.settled = {120 * 1024, 40 * 1024, 30 * 1024};
    EXPECT_EQ(formatStats(s),
              "stats: update ms median 1.000 p95 1.000 p99 1.000 max 1.000 over 1 frames\n"
              "stats: render ms median 4.000 p95 4.000 p99 4.000 max 4.000 over 1 frames\n"
              "stats: peak RSS 150.0 MB\n"
              "stats: RSS at exit 120.0 MiB: GL driver 40.0, system libraries 30.0, own 50.0\n"
              "stats: requests sent 12, failed 1\n"
              "stats: error boxes 2\n"
              "stats: main map never\n"
              "stats: longest wait mask 0.0 s\n");
    // Until this is set the report says "never"; then it is rounded to two decimals.
    s.mainMapSeconds = 4.256;
    EXPECT_NE(formatStats(s).find("stats: main map after 4.26 s\n"), std::string::npos);
}

TEST(PlayerStats, ResidentMemoryIsReadFromTheSystem) {
    EXPECT_GT(residentKb(), 0);
    EXPECT_GE(peakResidentKb(), residentKb());
}

TEST(PlayerStats, SmapsSplitsTheDriverAndSystemLibrariesFromTheGamesOwnMemory) {
    std::istringstream smaps(
        "55d0c0000000-55d0c0100000 r-xp 00000000 08:01 123 /work/build/vesmora\n"
        "Size:               1024 kB\n"
        "Rss:                 100 kB\n"
        "55d0c1000000-55d0c9000000 rw-p 00000000 00:00 0                          [heap]\n"
        "Rss:               50000 kB\n"
        "7f0000000000-7f0001000000 r-xp 00000000 08:01 9 /usr/lib/x86_64-linux-gnu/libLLVM-15.so.1\n"
        "Rss:               30000 kB\n"
        "7f0002000000-7f0003000000 r-xp 00000000 08:01 10 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so\n"
        "Rss:                8000 kB\n"
        "7f0004000000-7f0004100000 r-xp 00000000 08:01 11 /usr/lib/x86_64-linux-gnu/libavcodec.so.59.37.100\n"
        "Rss:                6000 kB\n"
        "7f0005000000-7f0005100000 r--p 00000000 08:01 12 /usr/share/fonts/truetype/wqy/wqy-microhei.ttc\n"
        "Rss:                 700 kB\n"
        "7f0006000000-7f0006100000 rw-p 00000000 00:00 0\n"
        "Rss:                 200 kB\n");
    // Each Rss line belongs to the mapping named above it. The driver's share is LLVM plus the dri
    // library, 30000 + 8000, and the codec library alone makes up the 6000. The font lies under
    // /usr too, but is data and not a library, so it stays in the game's own part: 100 + 50000 +
    // 700 + 200.
    MemoryShare m = memoryShare(smaps);
    EXPECT_EQ(m.rssKb, 95000);
    EXPECT_EQ(m.glDriverKb, 38000);
    EXPECT_EQ(m.systemLibrariesKb, 6000);
    EXPECT_EQ(m.ownKb(), 51000);  // the binary, the heap, anonymous maps, mapped data files

    // Without an argument the function measures the running process, which has at least its C
    // library mapped.
    MemoryShare self = memoryShare();
    EXPECT_GT(self.rssKb, 0);
    EXPECT_GT(self.systemLibrariesKb, 0);
}
