#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "MahjongFixture.h"
#include "engine/core/Clock.h"
#include "mahjong/Controller.h"

using mahjong_test::hand;

namespace {

class Score : public mahjong_test::MahjongFixture {};

// Each row also shows which earlier rule wins over a later one that would score differently.
TEST_F(Score, FirstMatchingRuleDecides) {
    struct Row { const char* why; std::vector<unsigned> tiles; unsigned score; };
    const Row rows[] = {
        {"1: pairs of ranks 1-4 of suit 2, before 4", {19, 19, 20, 20, 21, 21, 22, 22}, 30720},
        {"2: ranks 1-6 and a dragon pair, before 5", {10, 11, 12, 13, 14, 15, 32, 32}, 30720},
        {"2 needs a dragon pair", {10, 11, 12, 13, 14, 15, 28, 28}, 25600},
        {"3: seven honours", {28, 28, 29, 30, 31, 32, 33, 34}, 30720},
        {"4: rising pairs of suit 0", {1, 1, 2, 2, 3, 3, 4, 4}, 25600},
        {"4: rising pairs of winds", {28, 28, 29, 29, 30, 30, 31, 31}, 25600},
        {"5: six of a suit as two sets, before 7", {1, 1, 2, 2, 3, 3, 10, 10}, 25600},
        {"5: eight of a suit", {1, 1, 2, 3, 4, 5, 6, 7}, 25600},
        {"5: ranks 1-6 of suit 2 without a dragon pair", {1, 1, 19, 20, 21, 22, 23, 24}, 25600},
        {"6: four pairs of one suit", {1, 1, 3, 3, 5, 5, 7, 7}, 25600},
        {"7: four pairs in two types", {1, 1, 3, 3, 10, 10, 12, 12}, 20480},
        {"8: two types, five dragons", {1, 2, 3, 32, 32, 33, 33, 33}, 20480},
        {"8: two types, two dragons", {28, 28, 28, 29, 29, 29, 32, 32}, 20480},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(c.calcScore(hand(r.tiles)), r.score);
    }
}

TEST_F(Score, OtherWinsGetTenToFifteenFanFromTheClock) {
    // Four pairs in three types, no suit of six: through to the last rule.
    const auto fourPairs = hand({1, 1, 2, 2, 10, 10, 28, 28});
    ASSERT_TRUE(c.checkIsHu(fourPairs, 0));
    const auto threeTypes = hand({1, 2, 3, 10, 11, 12, 28, 28});
    // Three dragons in two types: not 2, 5 or 8 of them.
    const auto threeDragons = hand({1, 1, 2, 3, 4, 32, 32, 32});

    std::set<unsigned> seen;
    for (int second = 0; second < 60; ++second) {
        const unsigned s = c.calcScore(fourPairs);
        EXPECT_EQ(s % 256, 0u);
        EXPECT_GE(s / 256, 10u);
        EXPECT_LE(s / 256, 15u);
        seen.insert(s);
        // Same second, same fan, whatever the hand and whatever was drawn in between.
        lrand48();
        ve::Clock::advanceTestClock(0.5);
        EXPECT_EQ(c.calcScore(threeTypes), s);
        EXPECT_EQ(c.calcScore(threeDragons), s);
        ve::Clock::advanceTestClock(0.5);
    }
    EXPECT_GT(seen.size(), 1u);  // the fan moves with the second
}

TEST_F(Score, FanOfASecondIsPinned) {
    const auto fourPairs = hand({1, 1, 2, 2, 10, 10, 28, 28});
    struct Row { int64_t second; unsigned fan; };
    const Row rows[] = {{1'700'000'000, 14}, {1'700'000'002, 15}, {1'700'000'004, 10},
                        {1'700'000'006, 11}, {1'700'000'007, 13}, {1'700'000'010, 15}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.second);
        ve::Clock::useTestClock(true, r.second * 1'000'000);
        EXPECT_EQ(c.calcScore(fourPairs), r.fan * 256);
    }
}

}  // namespace
