/*
 * Checks the figures behind the player's statistics: frame time quantiles, request counts, the
 * printed report and the memory readings. The histogram takes and returns seconds, while the
 * report shows milliseconds. The request counter is tested around an inner transport with prepared
 * answers, so the right counts are known beforehand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlayerStats.h"

using namespace vesmora_player;

TEST(FrameTimeHistogram, QuantilesByNearestRankAtBucketResolution) {
    FrameTimeHistogram h;
    EXPECT_EQ(h.quantile(0.5), 0);
    // 1..100 ms, one frame each: the median is the 50th frame, p95 the 95th.
    for (int i = 1; i <= 100; ++i) h.add(i * 1e-3 - 1e-6);
    EXPECT_EQ(h.count(), 100u);
    // Each sample lies 1 µs under its millisecond, so the 50th is 0.049999 s and must read back
    // within 10 µs of 0.050.
    EXPECT_NEAR(h.quantile(0.5), 0.050, 1e-5);
    EXPECT_NEAR(h.quantile(0.95), 0.095, 1e-5);
    EXPECT_NEAR(h.quantile(0.99), 0.099, 1e-5);
    EXPECT_NEAR(h.quantile(1.0), 0.1 - 1e-6, 1e-9);  // never above the longest frame
}

TEST(FrameTimeHistogram, LongAndBadFramesLandAtTheEnds) {
    FrameTimeHistogram h;
    h.add(-1);    // a clock step backwards counts as 0
    h.add(2.5);   // beyond the last bucket
    // With two samples the median is rank 1, the clamped frame in the first bucket, reported as
    // that bucket's upper edge. Quantile 0.99 is rank 2, beyond the buckets, so the longest frame
    // itself is reported.
    EXPECT_EQ(h.quantile(0.5), FrameTimeHistogram::kBucketSeconds);
    EXPECT_DOUBLE_EQ(h.quantile(0.99), 2.5);
    EXPECT_DOUBLE_EQ(h.max(), 2.5);
}

namespace {
// Answers inside start() itself, in the order of results, which must hold one entry for each call.
class CannedTransport : public ve::HttpTransport {
public:
    std::vector<ve::HttpTransferResult> results;
    void start(ve::HttpTransferSpec, Done done) override {
        ve::HttpTransferResult r = results.front();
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
    for (int i = 0; i < 4; ++i) counting.start({}, [&](ve::HttpTransferResult) { ++delivered; });
    // Failed transfers are passed on to the caller too; the 502 and the refused connection are
    // what make failed() 2.
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(counting.sent(), 4);
    EXPECT_EQ(counting.failed(), 2);
}

TEST(PlayerStats, FormatNamesEveryFigure) {
    RunStats s;
    s.update.add(0.001);
    s.render.add(0.004);
    s.requestsSent = 12;
    s.requestsFailed = 1;
    s.peakRssKb = 150 * 1024;
    EXPECT_EQ(formatStats(s),
              "stats: update ms median 1.000 p95 1.000 p99 1.000 max 1.000 over 1 frames\n"
              "stats: render ms median 4.000 p95 4.000 p99 4.000 max 4.000 over 1 frames\n"
              "stats: peak RSS 150.0 MB\n"
              "stats: requests sent 12, failed 1\n");
}

TEST(PlayerStats, ResidentMemoryIsReadFromTheSystem) {
    EXPECT_GT(residentKb(), 0);
    EXPECT_GE(peakResidentKb(), residentKb());
}
