/*
 * Covers the tile wall and the hand sort of a match controller. riffleCard shuffles 136 tile
 * numbers and sets the read position back to 0; getCard then deals from that position until 54 are
 * gone. The shuffle depends on the whole second of the clock, so the tests steer the test clock to
 * repeat or change a wall.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "MahjongFixture.h"
#include "engine/core/Clock.h"
#include "mahjong/Controller.h"

using mahjong_test::hand;
using mahjong_test::indexes;

namespace {

class Wall : public mahjong_test::MahjongFixture {};

TEST_F(Wall, FreshWallHoldsFourOfEachTile) {
    c.riffleCard();
    // 35 slots let tile numbers 1 to 34 index directly, with slot 0 unused; the ASSERTs below keep
    // the index in range.
    std::array<int, 35> count{};
    for (unsigned n : c.getWall()) {
        ASSERT_GE(n, 1u);
        ASSERT_LE(n, 34u);
        ++count[n];
    }
    for (unsigned n = 1; n <= 34; ++n) EXPECT_EQ(count[n], 4) << "tile " << n;
    EXPECT_EQ(c.getWallPosition(), 0u);
}

TEST_F(Wall, DrawsStopAfterFiftyFour) {
    c.riffleCard();
    for (unsigned i = 0; i < 54; ++i) ASSERT_EQ(c.getCard(), c.getWall()[i]) << "draw " << i;
    // Draws past the limit give 0, which is no tile number, and leave the position at 54.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.getCard(), 0u);
    EXPECT_EQ(c.getWallPosition(), 54u);

    c.riffleCard();  // a new deal starts from the top again
    EXPECT_EQ(c.getWallPosition(), 0u);
    EXPECT_NE(c.getCard(), 0u);
}

TEST_F(Wall, ShuffleDependsOnlyOnTheSecond) {
    c.riffleCard();
    const auto first = c.getWall();
    std::array<unsigned, 136> ordered;
    // Four of each in order: i = 0 to 3 give tile 1, and i = 135 gives tile 34.
    for (unsigned i = 0; i < 136; ++i) ordered[i] = i / 4 + 1;
    EXPECT_NE(first, ordered);

    lrand48();  // earlier draws of the shared generator do not matter
    // The two steps straddle a second boundary: 0.9 s stays within the starting second, and the
    // further 0.1 s reaches the next.
    ve::Clock::advanceTestClock(0.9);
    c.riffleCard();
    EXPECT_EQ(c.getWall(), first);

    ve::Clock::advanceTestClock(0.1);
    c.riffleCard();
    EXPECT_NE(c.getWall(), first);
}

// The wall of a second is the C library's generator seeded with it, each swap index drawn modulo
// the tiles still unshuffled.
TEST_F(Wall, WallOfASecondIsPinned) {
    for (long second : {1'700'000'000L, 1'700'000'001L, 1'750'000'037L}) {
        SCOPED_TRACE(second);
        ve::Clock::useTestClock(true, second * 1'000'000LL);
        std::array<unsigned, 136> expected;
        for (unsigned i = 0; i < 136; ++i) expected[i] = i / 4 + 1;
        srand48(second);
        // The swaps run from the back: the first picks one of slots 0 to 135 for slot 135, the
        // next one of 0 to 134 for slot 134. A different order or modulus would give another wall.
        for (unsigned n = 136; n >= 1; --n) std::swap(expected[static_cast<unsigned>(lrand48() % n)], expected[n - 1]);

        c.riffleCard();
        EXPECT_EQ(c.getWall(), expected);
    }
}

TEST_F(Wall, BubbleSortFromStartKeepsTheMeldsInFront) {
    auto h = hand({12, 11, 10, 9, 1, 30, 5, 1});
    const std::vector<Card*> meld(h.begin(), h.begin() + 3);
    const Card* firstOne = h[4];
    c.bubbleSort(h, 3);
    EXPECT_EQ(std::vector<Card*>(h.begin(), h.begin() + 3), meld);
    // An index is the tile number minus 1, so the tail 9, 1, 30, 5, 1 becomes 0, 0, 4, 8, 29.
    EXPECT_EQ(indexes(h), (std::vector<unsigned>{11, 10, 9, 0, 0, 4, 8, 29}));
    EXPECT_EQ(h[3], firstOne);  // equal tiles keep their order
}

TEST_F(Wall, BubbleSortSortsAnyHand) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // The size runs from 0 to 11, so empty hands are sorted too.
        std::vector<unsigned> tiles(rng() % 12);
        for (auto& t : tiles) t = rng() % 34 + 1;
        auto h = hand(tiles);
        c.bubbleSort(h, 0);
        auto idx = indexes(h);
        EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end()));
    }
}

TEST_F(Wall, BubbleSortOfShortHandsIsHarmless) {
    std::vector<Card*> empty;
    c.bubbleSort(empty, 0);
    c.bubbleSort(empty, 3);
    auto h = hand({5, 3});
    // Starting at 1 leaves a single tile to sort, and 2 and 9 leave none, so 5, 3 stays in its
    // unsorted order.
    c.bubbleSort(h, 1);
    c.bubbleSort(h, 2);
    c.bubbleSort(h, 9);
    EXPECT_EQ(indexes(h), (std::vector<unsigned>{4, 2}));
}

}  // namespace
