#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "MahjongFixture.h"
#include "mahjong/Controller.h"

using mahjong_test::hand;

namespace {

std::string describe(const std::vector<unsigned>& tiles) {
    std::string s;
    for (unsigned t : tiles) s += std::to_string(t) + " ";
    return s;
}

class HandRules : public mahjong_test::MahjongFixture {};

TEST_F(HandRules, ElementarySets) {
    EXPECT_TRUE(c.checkAACard(3, 3));
    EXPECT_FALSE(c.checkAACard(3, 4));
    EXPECT_TRUE(c.checkAAACard(5, 5, 5));
    EXPECT_FALSE(c.checkAAACard(5, 5, 6));
    EXPECT_TRUE(c.checkABCCard(0, 1, 2));
    EXPECT_FALSE(c.checkABCCard(0, 2, 1));
    EXPECT_FALSE(c.checkABCCard(1, 1, 1));
}

TEST_F(HandRules, Check5CardForms) {
    struct Row { std::vector<int> v; bool ok; };
    const Row rows[] = {
        {{0, 0, 1, 2, 3}, true},   // pair then chow
        {{0, 0, 0, 4, 4}, true},   // pung then pair
        {{0, 1, 2, 5, 5}, true},   // chow then pair
        {{0, 1, 1, 1, 2}, true},   // chow around a pair of its middle
        {{0, 0, 1, 1, 2}, false},  // 1-1-2-2-3
        {{0, 1, 1, 2, 2}, false},
        {{0, 1, 3, 5, 5}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.v));
        EXPECT_EQ(c.check5Card(r.v[0], r.v[1], r.v[2], r.v[3], r.v[4]), r.ok);
    }
}

TEST_F(HandRules, Check6CardForms) {
    struct Row { std::vector<int> v; bool ok; };
    const Row rows[] = {
        {{0, 1, 2, 3, 4, 5}, true},
        {{0, 0, 0, 1, 1, 1}, true},
        {{0, 1, 2, 2, 3, 4}, true},
        {{0, 1, 1, 1, 1, 2}, true},  // 1-2-2-2-2-3
        {{0, 0, 1, 1, 2, 2}, true},  // 1-1-2-2-3-3
        {{0, 1, 1, 2, 2, 3}, true},  // 1-2-2-3-3-4
        {{0, 1, 1, 1, 2, 2}, false},
        {{0, 0, 1, 2, 4, 4}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.v));
        EXPECT_EQ(c.check6Card(r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5]), r.ok);
    }
}

TEST_F(HandRules, Check8CardAcceptsOnlyTheListedForms) {
    struct Row { std::vector<int> v; bool ok; };
    const Row rows[] = {
        {{0, 0, 1, 2, 3, 4, 5, 6}, true},  // pair + six
        {{0, 0, 1, 2, 3, 6, 7, 8}, true},  // five + set
        {{0, 1, 2, 3, 3, 4, 5, 6}, true},  // set + five
        {{0, 1, 2, 3, 4, 5, 8, 8}, true},  // six + pair
        {{0, 1, 1, 1, 2, 5, 6, 7}, true},  // five with a middle pair + set
        // Two chows and a pair, but no listed split finds them.
        {{0, 1, 1, 1, 1, 2, 2, 3}, false},  // 1-2-3, 2-3-4, 2-2
        {{0, 0, 1, 1, 1, 1, 2, 2}, false},  // 1-2-3, 1-2-3, 2-2
        {{0, 1, 1, 2, 2, 2, 2, 3}, false},  // 1-2-3, 2-3-4, 3-3
        {{0, 0, 1, 1, 2, 4, 5, 6}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.v));
        const auto& v = r.v;
        EXPECT_EQ(c.check8Card(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), r.ok);
    }
}

TEST_F(HandRules, SpecialShapes) {
    struct Row { std::vector<unsigned> tiles; bool fourPair, sevenYau, sixShun; };
    const Row rows[] = {
        {{19, 19, 20, 20, 21, 21, 22, 22}, true, false, false},
        {{1, 1, 1, 1, 5, 5, 9, 9}, true, false, false},         // four equal tiles are two pairs
        {{28, 28, 29, 30, 31, 32, 33, 34}, false, true, false},  // seven honours, one doubled
        {{28, 29, 30, 31, 32, 33, 34, 34}, false, true, false},
        {{28, 28, 29, 29, 30, 31, 32, 33}, false, false, false}, // two kinds doubled
        {{28, 29, 30, 31, 32, 33, 34, 1}, false, false, false},  // a suit tile among them
        {{10, 11, 12, 13, 14, 15, 32, 32}, false, false, true},
        {{1, 2, 3, 4, 5, 6, 7, 7}, false, false, true},          // only the first six count
        {{1, 2, 3, 4, 5, 7, 8, 8}, false, false, false},
        {{2, 3, 4, 5, 6, 7, 32, 32}, false, false, false},       // ranks 2 to 7
        {{2, 1, 3, 4, 5, 6, 32, 32}, false, false, false},       // first six in hand order, unsorted
        {{10, 11, 1, 12, 13, 2, 14, 15}, false, false, true},    // order of the walk, not sorted
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(describe(r.tiles));
        const auto h = hand(r.tiles);
        EXPECT_EQ(c.check4Pair(h), r.fourPair);
        EXPECT_EQ(c.check7Yau(h), r.sevenYau);
        EXPECT_EQ(c.check6Shun(h), r.sixShun);
    }
    // Shapes need eight tiles.
    EXPECT_FALSE(c.check4Pair(hand({1, 1, 2, 2, 3, 3})));
    EXPECT_FALSE(c.check7Yau(hand({28, 29, 30, 31, 32, 33, 34})));
    EXPECT_FALSE(c.check6Shun(hand({1, 2, 3, 4, 5, 6, 7})));
}

TEST_F(HandRules, CheckIsHu) {
    struct Row { std::vector<unsigned> tiles; unsigned m; bool hu; };
    const Row rows[] = {
        {{1, 2, 3, 4, 5, 6, 28, 28}, 0, true},
        {{1, 2, 2, 2, 3, 10, 10, 10}, 0, true},   // chow around its middle pair + pung
        {{1, 1, 2, 2, 3, 10, 10, 10}, 0, false},
        {{10, 11, 12, 13, 14, 15, 32, 32}, 0, true},
        {{28, 28, 29, 30, 31, 32, 33, 34}, 0, true},  // seven honours
        {{28, 28, 29, 29, 30, 31, 32, 33}, 0, false},
        {{28, 28, 28, 29, 29, 29, 32, 32}, 0, true},  // honour pungs and a pair
        {{1, 1, 2, 2, 10, 10, 28, 28}, 0, true},      // four pairs in three types
        {{1, 2, 3, 32, 32, 33, 33, 33}, 0, true},     // five dragons: pair then pung
        {{1, 2, 3, 32, 32, 32, 33, 33}, 0, true},     // pung then pair
        {{32, 32, 32, 33, 33, 34, 34, 34}, 0, true},  // eight dragons: pung, pair, pung
        {{28, 29, 30, 1, 2, 3, 5, 5}, 0, false},      // honours never make a chow
        {{1, 1, 2, 3, 4, 5, 6, 7}, 0, true},          // eight of one suit
        {{1, 2, 2, 2, 2, 3, 3, 4}, 0, false},         // a win no listed form finds
        {{19, 19, 20, 20, 20, 20, 21, 21}, 0, true},  // same trap, saved by four pairs
        {{1, 1, 5, 5, 10, 10, 10, 28}, 0, false},     // four of a suit, a lone honour
        // One exposed pung at the front: the five concealed tiles must be a set and a pair.
        {{10, 10, 10, 1, 2, 3, 5, 5}, 3, true},
        {{10, 10, 10, 1, 1, 2, 2, 3}, 3, false},
        {{1, 1, 1, 1, 5, 5, 7, 7}, 0, true},          // four pairs...
        {{1, 1, 1, 1, 5, 5, 7, 7}, 3, false},         // ...not tried behind a meld
        {{1, 1, 1, 10, 10, 10, 28, 28}, 6, true},     // two melds and a pair
        {{1, 2, 3, 4, 5, 6, 28, 28}, 2, false},       // m not a multiple of 3
        {{1, 2, 3, 4, 5, 6, 28}, 0, false},           // seven tiles
        {{1, 2, 3, 4, 5, 6, 28, 28, 28}, 0, false},   // nine tiles
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(describe(r.tiles) + "m=" + std::to_string(r.m));
        EXPECT_EQ(c.checkIsHu(hand(r.tiles), r.m), r.hu);
    }
}

// The win test step by step as the rules describe it, with no shortcut: the
// reference for the early rejection in Controller::checkIsHu.
bool plainIsHu(const Controller& c, const std::vector<Card*>& h, unsigned m) {
    if (m % 3 != 0 || h.size() != 8) return false;
    if (m == 0 && (c.check7Yau(h) || c.check4Pair(h))) return true;
    std::vector<int> lists[5];
    for (size_t i = m; i < h.size(); ++i) lists[h[i]->getType()].push_back(h[i]->getValue());
    unsigned d = 0;
    bool pair = false;
    auto takePair = [&pair] {
        if (pair) return false;
        return pair = true;
    };
    auto set = [&c](int a, int b, int x) { return c.checkAAACard(a, b, x) || c.checkABCCard(a, b, x); };
    for (unsigned t : {4u, 3u}) {
        const std::vector<int>& p = lists[t];
        const size_t L = p.size();
        if (L % 3 == 2) {
            if (L == 2 && !c.checkAACard(p[0], p[1])) return false;
            if (L == 5) {
                if (!((c.checkAACard(p[0], p[1]) && c.checkAAACard(p[2], p[3], p[4])) ||
                      (c.checkAAACard(p[0], p[1], p[2]) && c.checkAACard(p[3], p[4]))))
                    return false;
                d += 1;
            }
            if (L == 8) {
                const bool pairFirst = c.checkAACard(p[0], p[1]) && c.checkAAACard(p[2], p[3], p[4]) &&
                                       c.checkAAACard(p[5], p[6], p[7]);
                const bool pairMiddle = c.checkAAACard(p[0], p[1], p[2]) && c.checkAACard(p[3], p[4]) &&
                                        c.checkAAACard(p[5], p[6], p[7]);
                const bool pairLast = c.checkAAACard(p[0], p[1], p[2]) && c.checkAAACard(p[3], p[4], p[5]) &&
                                      c.checkAACard(p[6], p[7]);
                if (!(pairFirst || pairMiddle || pairLast)) return false;
                d += 2;
            }
            if (!takePair()) return false;
        } else if (L % 3 == 0 && L > 0) {
            for (size_t k = 0; k < L; k += 3)
                if (!c.checkAAACard(p[k], p[k + 1], p[k + 2])) return false;
            d += static_cast<unsigned>(L / 3);
        }
    }
    for (unsigned t : {1u, 2u, 0u}) {
        const std::vector<int>& p = lists[t];
        switch (p.size()) {
            case 3:
                if (!set(p[0], p[1], p[2])) return false;
                d += 1;
                break;
            case 6:
                if (!c.check6Card(p[0], p[1], p[2], p[3], p[4], p[5])) return false;
                d += 2;
                break;
            case 2:
                if (!c.checkAACard(p[0], p[1]) || !takePair()) return false;
                break;
            case 5:
                if (!c.check5Card(p[0], p[1], p[2], p[3], p[4]) || !takePair()) return false;
                d += 1;
                break;
            case 8:
                if (!c.check8Card(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]) || !takePair()) return false;
                d += 2;
                break;
            default:
                break;
        }
    }
    return d + m / 3 == 2 && pair;
}

// Every way of spreading the concealed tiles over the five types, each filled
// many times from narrow value windows so that sets and pairs are common.
TEST_F(HandRules, CheckIsHuAgreesWithThePlainWalk) {
    std::vector<Card*> kinds;  // kinds[n] shows tile number n
    kinds.push_back(nullptr);
    for (unsigned n = 1; n <= 34; ++n) kinds.push_back(Card::create(n));
    const unsigned firstOfType[5] = {1, 10, 19, 28, 32};
    const unsigned kindsOfType[5] = {9, 9, 9, 4, 3};

    std::mt19937 rng(424242);
    auto tileOf = [&](unsigned type, unsigned base, unsigned window) {
        const unsigned span = std::min(window, kindsOfType[type] - base);
        return kinds[firstOfType[type] + base + rng() % span];
    };

    unsigned hands = 0, wins = 0;
    for (unsigned m : {0u, 3u, 6u}) {
        const unsigned concealed = 8 - m;
        // Type counts a0..a4 summing to the concealed size.
        for (unsigned a0 = 0; a0 <= concealed; ++a0)
            for (unsigned a1 = 0; a0 + a1 <= concealed; ++a1)
                for (unsigned a2 = 0; a0 + a1 + a2 <= concealed; ++a2)
                    for (unsigned a3 = 0; a0 + a1 + a2 + a3 <= concealed; ++a3) {
                        const unsigned counts[5] = {a0, a1, a2, a3, concealed - a0 - a1 - a2 - a3};
                        for (int round = 0; round < 60; ++round) {
                            std::vector<Card*> h;
                            for (unsigned k = 0; k < m; ++k) h.push_back(kinds[1 + rng() % 34]);
                            for (unsigned t = 0; t < 5; ++t) {
                                const unsigned window = 2 + rng() % 3;
                                const unsigned base = rng() % kindsOfType[t];
                                for (unsigned k = 0; k < counts[t]; ++k) h.push_back(tileOf(t, base, window));
                            }
                            if (round % 4 != 0) c.bubbleSort(h, m);  // mostly sorted, as in play
                            const bool expected = plainIsHu(c, h, m);
                            ++hands;
                            wins += expected;
                            ASSERT_EQ(c.checkIsHu(h, m), expected) << "m=" << m;
                        }
                    }
    }
    // Sizes and meld counts the walk refuses outright.
    for (unsigned m : {1u, 2u, 4u, 9u}) {
        const std::vector<Card*> h(8, kinds[1]);
        EXPECT_EQ(c.checkIsHu(h, m), plainIsHu(c, h, m)) << "m=" << m;
    }
    EXPECT_GT(hands, 30000u);
    EXPECT_GT(wins, hands / 50);
}

TEST_F(HandRules, CheckCanHuSortsTheOfferedTileIn) {
    const auto waiting = hand({1, 3, 10, 10, 10, 28, 28});
    EXPECT_TRUE(c.checkCanHu(waiting, 0, Card::create(2)));
    EXPECT_FALSE(c.checkCanHu(waiting, 0, Card::create(4)));
    EXPECT_EQ(waiting.size(), 7u);  // the hand itself is left alone

    // Behind a meld only the concealed part is sorted.
    const auto melded = hand({19, 20, 21, 5, 7, 9, 9});
    EXPECT_TRUE(c.checkCanHu(melded, 3, Card::create(6)));
    EXPECT_FALSE(c.checkCanHu(melded, 3, nullptr));
}

// For many hands, claiming the 8th tile and holding all 8 sorted agree.
TEST_F(HandRules, CheckCanHuAgreesWithCheckIsHu) {
    std::mt19937 rng(20240601);
    std::vector<unsigned> wall;
    for (unsigned n = 1; n <= 34; ++n)
        for (int k = 0; k < 4; ++k) wall.push_back(n);

    // Half the hands are built from two sets and a pair so that wins are common;
    // with a meld the first set stays in front.
    auto builtHand = [&rng](unsigned m) {
        std::vector<unsigned> tiles;
        for (int s = 0; s < 2; ++s) {
            if (rng() % 2) {
                const unsigned t = rng() % 34 + 1;
                tiles.insert(tiles.end(), {t, t, t});
            } else {
                const unsigned suit = rng() % 3, v = rng() % 7;
                const unsigned n = suit * 9 + v + 1;
                tiles.insert(tiles.end(), {n, n + 1, n + 2});
            }
        }
        const unsigned p = rng() % 34 + 1;
        tiles.insert(tiles.end(), {p, p});
        std::shuffle(tiles.begin() + m, tiles.end(), rng);
        return tiles;
    };

    int wins = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<unsigned> tiles;
        const unsigned m = i % 4 == 3 ? 3 : 0;
        if (i % 2) {
            tiles = builtHand(m);
        } else {
            std::shuffle(wall.begin(), wall.end(), rng);
            tiles.assign(wall.begin(), wall.begin() + 8);
        }
        std::vector<Card*> seven;
        for (int k = 0; k < 7; ++k) seven.push_back(Card::create(tiles[k]));
        c.bubbleSort(seven, m);
        Card* eighth = Card::create(tiles[7]);

        std::vector<Card*> eight(seven);
        eight.push_back(eighth);
        c.bubbleSort(eight, m);

        const bool hu = c.checkIsHu(eight, m);
        wins += hu;
        ASSERT_EQ(c.checkCanHu(seven, m, eighth), hu) << describe(tiles) << "m=" << m;
        if (i % 200 == 0) mahjong_test::drainCards();
    }
    EXPECT_GT(wins, 500);
}

TEST_F(HandRules, CheckCanTouch) {
    std::vector<unsigned> out = {99};
    EXPECT_TRUE(c.checkCanTouch(hand({1, 5, 9, 5}), 0, 4, out));
    EXPECT_EQ(out, (std::vector<unsigned>{1, 3}));  // another tile between the copies

    EXPECT_TRUE(c.checkCanTouch(hand({5, 5, 5}), 0, 4, out));
    EXPECT_EQ(out, (std::vector<unsigned>{0, 1}));  // the first two copies only

    EXPECT_TRUE(c.checkCanTouch(hand({5, 5, 5, 2}), 1, 4, out));
    EXPECT_EQ(out, (std::vector<unsigned>{1, 2}));  // melds before start are not looked at

    EXPECT_FALSE(c.checkCanTouch(hand({5, 5, 1, 2}), 1, 4, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(c.checkCanTouch(hand({1, 5, 9}), 0, 4, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(HandRules, CheckCanEatSearchesInOrder) {
    struct Row { std::vector<unsigned> tiles; unsigned start, tile; std::vector<unsigned> out; };
    const Row rows[] = {
        // Rank 1 (v = 0): only as the start of 1-2-3.
        {{2, 3, 10, 11}, 0, 0, {0, 1}},
        // Rank 9 (v = 8): only as the end of 7-8-9.
        {{7, 8, 10, 17}, 0, 8, {0, 1}},
        // Rank 6 (v = 5): only with 4 and 5, though 5-7 and 7-8 are held.
        {{4, 5, 7, 8}, 0, 5, {0, 1}},
        {{5, 7, 8}, 0, 5, {}},
        // Rank 5 (v = 4): end or middle, never the start.
        {{3, 4, 6, 7}, 0, 4, {0, 1, 1, 2}},
        // Rank 3 (v = 2): 1-2-3, then 2-3-4, then 3-4-5.
        {{1, 2, 4, 5, 28}, 0, 2, {0, 1, 1, 2, 2, 3}},
        {{1, 2, 4, 5}, 1, 2, {1, 2, 2, 3}},         // tiles before start are not looked at
        {{1, 1, 2, 2}, 0, 2, {0, 2}},               // first lower, then the first later higher
        {{11, 12, 21, 20}, 0, 18, {}},              // needs the same suit; higher before lower
        {{11, 12, 20, 21}, 0, 18, {2, 3}},
        {{1, 2, 3, 4, 5, 6, 7}, 0, 27, {}},         // honours are never eaten
        {{28, 29}, 0, 29, {}},
    };
    std::vector<unsigned> out;
    for (const auto& r : rows) {
        SCOPED_TRACE(describe(r.tiles) + "tile=" + std::to_string(r.tile));
        EXPECT_EQ(c.checkCanEat(hand(r.tiles), r.start, r.tile, out), !r.out.empty());
        EXPECT_EQ(out, r.out);
    }
    out = {7};
    EXPECT_FALSE(c.checkCanEat(hand({1, 2, 10, 11, 20, 21, 28, 29}), 0, 2, out));  // eight tiles
    EXPECT_TRUE(out.empty());
}

TEST_F(HandRules, FindCardLeavesOutTheLastTile) {
    struct Row { std::vector<unsigned> tiles; unsigned start, tile, count; };
    const Row rows[] = {
        {{1, 1, 5, 1}, 0, 0, 2},
        {{1, 1, 5, 1}, 1, 0, 1},
        {{5, 1}, 0, 0, 0},
        {{1}, 0, 0, 0},
        {{}, 0, 0, 0},
        {{1, 1}, 5, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(describe(r.tiles) + "start=" + std::to_string(r.start));
        EXPECT_EQ(c.findCard(hand(r.tiles), r.start, r.tile), r.count);
    }
}

}  // namespace
