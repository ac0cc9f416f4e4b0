// Matches driven through the touch path with the test clock and stacked walls.
#include <cstdio>

#include "MatchFixture.h"
#include "engine/render/Label.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/render/Sprite.h"

namespace {

using namespace matchtest;

// The opponent's forced opening discard is 34 (its only isolated tile); it keeps
// 3 3 4 5 20 20 22, which can both pung and chow a 3 but does not win on one.
const std::vector<unsigned> kPungOrChowNpc = {3, 3, 4, 5, 20, 20, 22, 34};
// Claims nothing on 34 and does not win with a 3.
const std::vector<unsigned> kQuietPlayer = {10, 12, 14, 16, 28, 30, 32};

// Plays matches against the opponent and checks what the table shows: hands, discards, claims,
// portrait, sounds and the hand-over to the settlement layer. A test usually lists its tiles with
// dealOrder() in a StackedWall, calls startDealt(), which runs past the 2 s deal, then waits with
// runUntil() or its wrappers and acts through taps. The match draws through a pointer to the wall,
// so the wall must live as long as tiles are drawn. Tile numbers start at 1 in the walls and in
// numbers(), while getIndex() and getCardData() count from 0, so tile 34 is index 33.
class MatchFlowTest : public MatchFixture {
protected:
    // Frames until `done` holds; false after `seconds`.
    bool runUntil(const std::function<bool()>& done, float seconds = 10) {
        // The condition is tested before each frame, so one that already holds costs no time.
        for (float t = 0; t < seconds; t += kFrame) {
            if (done()) return true;
            frame();
        }
        // The last frame of the loop may have been the one that made it true.
        return done();
    }
    // The opponent has discarded and the player has drawn: 8 tiles, discard allowed.
    void untilPlayerMayPut() {
        // Both parts are needed: a discard is taken only from a hand of 8, and the hand has 7
        // until the draw.
        ASSERT_TRUE(runUntil([this] { return match->canPlayerPut() && match->getPlayerCards().size() == 8; }));
    }
    void untilDialog() {
        ASSERT_TRUE(runUntil([this] { return match->getOperateLayer() != nullptr; }));
    }
    // k counts from the left of the whole hand, exposed tiles included, so after one claim the
    // first free tile is 3.
    void tapCard(unsigned k) {
        ve::Vec2 p = match->getPlayerCards().at(k)->getPosition();
        tap(p.x, p.y);
    }
    // Gives an empty string when nothing is announced, so callers can compare without a null
    // check.
    std::string announced() const {
        return match->getAnnouncement() ? match->getAnnouncement()->getName() : std::string();
    }
};

// The opponent is dealt 1 2 3, 10 11 12 and the pair 28 28 in mixed order, which is a complete
// hand of eight. It therefore wins as opener, before any discard.
TEST_F(MatchFlowTest, DealLeavesSortedHandsOnTheLayoutPointsAndAWinningOpenerWinsOneSecondLater) {
    StackedWall wall(dealOrder({28, 12, 1, 11, 3, 28, 2, 10}, {30, 14, 5, 16, 7, 32, 9}));
    enterMatch(1, &wall);
    // startDealt() would run past the end of the deal, and here that moment itself is measured.
    entryDialog()->removeFromParent();
    match->gameStart();
    ASSERT_TRUE(runUntil([this] { return match->isMatchRunning(); }, 3));
    EXPECT_NEAR(ve::Director::getInstance()->getTotalFrames() * kFrame, 2.0, 0.1);

    const auto& npc = match->getNpcCards();
    ASSERT_EQ(npc.size(), 8u);
    EXPECT_EQ(numbers(npc), (std::vector<unsigned>{1, 2, 3, 10, 11, 12, 28, 28}));
    for (unsigned k = 0; k < 8; ++k) {
        // The opponent's row runs from right to left, 54 apart: the eighth tile is at 500 - 54 * 7
        // = 122.
        EXPECT_FLOAT_EQ(npc[k]->getPositionX(), 500 - 54.0f * k);
        EXPECT_FLOAT_EQ(npc[k]->getPositionY(), 555);
        EXPECT_EQ(npc[k]->getCardState(), Card::kStateBack);
    }
    EXPECT_FLOAT_EQ(npc[7]->getPositionX(), 122);
    const auto& player = match->getPlayerCards();
    ASSERT_EQ(player.size(), 7u);
    EXPECT_EQ(numbers(player), (std::vector<unsigned>{5, 7, 9, 14, 16, 30, 32}));
    for (unsigned k = 0; k < 7; ++k) {
        // The player's row runs from left to right, 60 apart, from 82 to 442.
        EXPECT_FLOAT_EQ(player[k]->getPositionX(), 82 + 60.0f * k);
        EXPECT_FLOAT_EQ(player[k]->getPositionY(), 175);
        EXPECT_EQ(player[k]->getCardState(), Card::kStateLarge);
    }

    // The opener wins: the announcement first, the win one second later.
    EXPECT_EQ(announced(), "winLabel");
    EXPECT_EQ(match->getAnnouncement()->getPositionY(), 455);
    EXPECT_EQ(match->getAnnouncement()->getLocalZOrder(), 2);
    EXPECT_FLOAT_EQ(match->getAnnouncement()->getPositionX(), 320);
    EXPECT_EQ(match->getAnnouncement()->getFontName(), "fonts/FZLTTHBJW.ttf");
    EXPECT_FLOAT_EQ(match->getAnnouncement()->getFontSize(), 60);
    EXPECT_EQ(match->getAnnouncement()->getColor(), ve::Color3B(127, 215, 0));
    EXPECT_TRUE(match->getAnnouncement()->isShadowEnabled());
    EXPECT_EQ(audio()->count("playEffect", "music/vona/hu.mp3"), 1u);
    // Stops just short of the one second, when the portrait must still be the neutral one. The
    // next 0.1 s crosses it.
    advance(0.95f);
    EXPECT_EQ(match->getPortraitImage(), "rw1.png");
    // She sits in front of the room and behind the table, whose rail passes in front of her.
    ASSERT_NE(match->getPortrait(), nullptr);
    std::vector<int> backdrops;  // the two full-screen pictures, by z against hers
    // The two backdrops are told from other sprites by their anchor point at the lower left
    // corner.
    for (ve::Node* n : match->getChildren())
        if (n != match->getPortrait() && dynamic_cast<ve::Sprite*>(n) && n->getAnchorPoint() == ve::Vec2(0, 0))
            backdrops.push_back(n->getLocalZOrder() - match->getPortrait()->getLocalZOrder());
    ASSERT_EQ(backdrops.size(), 2u);
    EXPECT_LT(backdrops[0], 0) << "the room";
    EXPECT_GT(backdrops[1], 0) << "the table";
    advance(0.1f);
    EXPECT_EQ(match->getAnnouncement(), nullptr);
    // The fixture already starts with 2, so the new portrait and the second hu.mp3 are what show
    // that the win has been carried out.
    EXPECT_EQ(MatchLayer::matchResult, 2);
    EXPECT_EQ(match->getPortraitImage(), "rw1_3.png");
    EXPECT_EQ(audio()->count("playEffect", "music/vona/hu.mp3"), 2u);
    EXPECT_EQ(match->getPlayerCards().size(), 7u) << "the player never moves";
    EXPECT_TRUE(match->getNpcDiscards().empty());

    // The settlement layer comes 2 s after the win. About 0.05 s has passed since then, so this
    // reaches 1.95 s and the next step 2.1 s.
    advance(1.9f);
    EXPECT_EQ(gameOverLayer(), nullptr);
    advance(0.15f);
    ASSERT_NE(gameOverLayer(), nullptr);
    EXPECT_EQ(gameOverLayer()->getLocalZOrder(), 4);
    EXPECT_EQ(gameOverLayer()->getResult(), 2);
}

// No wall is given, so the tiles are unknown and only rules that hold for any deal are checked.
TEST_F(MatchFlowTest, RealWallDealIsSortedAndTheOpponentOpensWithOneDiscard) {
    startDealt(3);
    ASSERT_TRUE(runUntil([this] { return match->isMatchRunning(); }, 1));
    const auto& player = match->getPlayerCards();
    ASSERT_EQ(player.size(), 7u);
    for (unsigned k = 0; k < 7; ++k) {
        EXPECT_FLOAT_EQ(player[k]->getPositionX(), 82 + 60.0f * k);
        if (k) {
            // Equal neighbours are allowed, since a hand can hold several copies of a tile.
            EXPECT_LE(player[k - 1]->getIndex(), player[k]->getIndex());
        }
    }
    EXPECT_EQ(match->getPortrait(), nullptr) << "anchor 3 has no portrait";
    // Unless the opener wins, one tile is on its way to the discards; the hand closes up when it lands.
    if (!match->getAnnouncement()) {
        // Holds before and after the opening discard: 8 + 0 or 7 + 1.
        EXPECT_EQ(match->getNpcCards().size() + match->getNpcDiscards().size(), 8u);
        // The player's turn to act opens once the discard has landed, and by then the gap in the
        // opponent's row is closed.
        ASSERT_TRUE(runUntil([this] { return match->canPlayerAct(); }, 1));
        for (unsigned k = 0; k < match->getNpcCards().size(); ++k)
            EXPECT_FLOAT_EQ(match->getNpcCards()[k]->getPositionX(), 500 - 54.0f * k);
    }
}

// Replays one deal 200 times. The opponent holds 3 3 4 5 and the player throws a 3, so it can
// pung, chow or ignore it, and the share of each answer is counted.
TEST_F(MatchFlowTest, PungAndChowOddsOverManySecondsAndThePortraitAlwaysShowsTheClaim) {
    const int kRuns = 200;
    int chows = 0, pungs = 0, draws = 0;
    for (int i = 0; i < kRuns; ++i) {
        ve::Director::getInstance()->reset();
        // The wall is the same in each run, so the start time, moved on by 7 s per run, is what
        // makes the runs differ.
        ve::Clock::useTestClock(true, kStartMicros + int64_t(i) * 1'000'000 * 7);
        audio()->clear();
        // The player draws the 3. The 9s after it are there for the opponent when it draws instead
        // of claiming.
        StackedWall wall(dealOrder(kPungOrChowNpc, kQuietPlayer, {3, 9, 9, 9}));
        startDealt(1, &wall);
        untilPlayerMayPut();
        // The drawn tile stays last and apart from the sorted hand, although a 3 would sort to the
        // front.
        ASSERT_EQ(match->getPlayerCards()[7]->getIndex(), 2u);
        EXPECT_FLOAT_EQ(match->getPlayerCards()[7]->getPositionX(), MatchLayer::kDrawnX);
        tap(MatchLayer::kDrawnX, 175);
        ASSERT_EQ(match->getPlayerDiscards().size(), 1u);
        EXPECT_EQ(match->getPortraitImage(), "rw1.png");
        ASSERT_TRUE(runUntil([this] { return !match->canPlayerAct(); }, 1));
        // This portrait appears in each run, also when the opponent then lets the tile go, because
        // its pair of 3s makes a pung possible.
        EXPECT_EQ(match->getPortraitImage(), "rw1_2.png") << "run " << i;
        const std::string said = announced();
        if (said == "eatLabel") {
            ++chows;
            EXPECT_EQ(audio()->count("playEffect", "music/vona/chi.mp3"), 1u);
            // A claim is announced first and carried out one second later, so the meld is looked
            // at after that.
            advance(1.05f);
            EXPECT_EQ(match->getNpcMeldCount(), 3u);
            // The meld is moved to the front of the hand. A chow starts 3 4, a pung 3 3 3, so the
            // second tile tells them apart.
            EXPECT_EQ(numbers(match->getNpcCards()).at(0), 3u);
            EXPECT_EQ(numbers(match->getNpcCards()).at(1), 4u);
            EXPECT_EQ(match->getHighCardCount(), 0u) << "a meld switches the suit preference off";
        } else if (said == "touchLabel") {
            ++pungs;
            EXPECT_EQ(audio()->count("playEffect", "music/vona/peng.mp3"), 1u);
            advance(1.05f);
            EXPECT_EQ(match->getNpcMeldCount(), 3u);
            EXPECT_EQ(numbers(match->getNpcCards()).at(1), 3u);
            EXPECT_EQ(numbers(match->getNpcCards()).at(2), 3u);
        } else {
            ++draws;
            EXPECT_EQ(said, "");
            EXPECT_EQ(match->getNpcMeldCount(), 0u);
            // The first of the two is the opening 34.
            EXPECT_EQ(match->getNpcDiscards().size(), 2u) << "drew and discarded at once";
        }
        if (match->getNpcMeldCount() == 3u) {
            EXPECT_TRUE(match->getPlayerDiscards().empty()) << "the claimed discard left the player's row";
            EXPECT_FLOAT_EQ(match->getNpcCards()[0]->getPositionX(), 529);
            // The exposed tiles are 54 apart, so the third lies at 529 - 108 = 421.
            EXPECT_FLOAT_EQ(match->getNpcCards()[2]->getPositionX(), 529 - 108);
            EXPECT_EQ(match->getNpcCards()[0]->getCardState(), Card::kStateOpponent);
        }
    }
    // Out of 200 runs this accepts 80 to 120 chows, 60 to 100 pungs and 8 to 32 draws.
    EXPECT_NEAR(chows, kRuns * 0.5, kRuns * 0.1) << pungs << " pungs, " << draws << " draws";
    EXPECT_NEAR(pungs, kRuns * 0.4, kRuns * 0.1);
    EXPECT_NEAR(draws, kRuns * 0.1, kRuns * 0.06);
}

// The opponent holds 3 4 5 with just one 3, so that 3 is already part of a run. It must leave the
// player's 3 on the table and draw the 9, unlike the hand with two 3s in the odds test.
TEST_F(MatchFlowTest, ASingleCopyOfTheDiscardBlocksTheChow) {
    StackedWall wall(dealOrder({3, 4, 5, 12, 12, 20, 20, 34}, kQuietPlayer, {3, 9}));
    startDealt(1, &wall);
    untilPlayerMayPut();
    tap(MatchLayer::kDrawnX, 175);
    ASSERT_TRUE(runUntil([this] { return !match->canPlayerAct(); }, 1));
    EXPECT_EQ(announced(), "");
    EXPECT_EQ(match->getNpcMeldCount(), 0u);
    EXPECT_EQ(numbers(match->getPlayerDiscards()), (std::vector<unsigned>{3}));
    EXPECT_EQ(match->getNpcDiscards().size(), 2u);
    EXPECT_EQ(match->getPortraitImage(), "rw1.png") << "no pung in sight";
}

// An eight-tile opening hand. Where several discards are equally good, allowed lists them all and
// the test takes any one.
struct OpeningCase {
    const char* name;
    std::vector<unsigned> npc;
    std::vector<unsigned> allowed;  // the opening discard is one of these
};

// Each hand reaches a different rule for choosing the opening discard. In the second, 20 23 26 29
// 33 are the five high tiles and 5 6 are neighbours, which leaves 14 as the lone low tile.
TEST_F(MatchFlowTest, OpeningDiscardChoice) {
    const OpeningCase cases[] = {
        {"three pairs: a tile outside the pairs", {1, 1, 10, 10, 19, 19, 28, 31}, {28, 31}},
        {"five high tiles: the unmarked low one", {5, 6, 14, 20, 23, 26, 29, 33}, {14}},
        {"the isolated honour beside a gap run", {1, 3, 11, 11, 20, 20, 20, 34}, {34}},
        {"the isolated tile", kPungOrChowNpc, {34}},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ve::Director::getInstance()->reset();
        // Each case gets its own start time, 100 s after the one before.
        ve::Clock::useTestClock(true, kStartMicros + int64_t(++i) * 100'000'000);
        StackedWall wall(dealOrder(c.npc, kQuietPlayer));
        startDealt(2, &wall);
        ASSERT_TRUE(match->isMatchRunning());
        ASSERT_EQ(match->getNpcDiscards().size(), 1u);
        // Back from the zero-based index to the tile number used in the table.
        unsigned out = match->getNpcDiscards()[0]->getIndex() + 1;
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), out), c.allowed.end()) << out;
    }
}

TEST_F(MatchFlowTest, AnalysisMarksAndTheDiscardVoice) {
    // Gap run: 1 and 3 of suit 0 both get run mark 1; 11 11 a pair, 20 20 20 a triple.
    StackedWall wall(dealOrder({1, 3, 11, 11, 20, 20, 20, 34}, kQuietPlayer));
    startDealt(2, &wall);
    const int* S = match->getSetMarks();
    const int* R = match->getRunMarks();
    // A set mark is 1 for a pair and 2 for a triple. The marks still describe the eight tiles
    // before the discard, so the last entry belongs to the 34 that has left.
    EXPECT_EQ(std::vector<int>(S, S + 8), (std::vector<int>{0, 0, 1, 1, 2, 2, 2, 0}));
    EXPECT_EQ(std::vector<int>(R, R + 8), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0}));
    // The high tiles here are 20 20 20 and 34, while 11 is still low.
    EXPECT_EQ(match->getHighCardCount(), 4u);

    // Rank 5 of suit 1 speaks "14" plus the variant.
    ve::Director::getInstance()->reset();
    // The first match has already spoken its own discard, which must not be counted below.
    audio()->clear();
    StackedWall high(dealOrder({5, 6, 14, 20, 23, 26, 29, 33}, kQuietPlayer));
    startDealt(2, &high);
    ASSERT_EQ(match->getNpcDiscards().size(), 1u);
    // Index 13 is 1 * 9 + 4, which gives the suit digit 1 and the rank digit 4 of the clip name.
    EXPECT_EQ(match->getNpcDiscards()[0]->getIndex(), 13u);
    EXPECT_EQ(match->getHighCardCount(), 5u);
    // Either variant may be picked, so the two counts are added and must make exactly one.
    EXPECT_EQ(audio()->count("playEffect", "music/vona/140.mp3") + audio()->count("playEffect", "music/vona/141.mp3"),
              1u);
    // The discard flies 0.2 s to the first spot, above the table (z 1).
    Card* d = match->getNpcDiscards()[0];
    EXPECT_EQ(d->getLocalZOrder(), 1);
    EXPECT_EQ(d->getCardState(), Card::kStateOpponent);
    // Just past the 0.2 s flight, so the tile rests on npcDiscardPos(0).
    advance(0.25f);
    EXPECT_FLOAT_EQ(d->getPositionX(), 580);
    EXPECT_FLOAT_EQ(d->getPositionY(), 410);
}

// The opponent opens with 34 and the player holds two of them, so the dialog offers a pung and no
// chow.
TEST_F(MatchFlowTest, PungClaimThenTouchingTheExposedTileShowsTheNotice) {
    StackedWall wall(dealOrder(kPungOrChowNpc, {10, 12, 14, 16, 28, 34, 34}));
    startDealt(1, &wall);
    untilDialog();
    PlayerOperateLayer* dialog = match->getOperateLayer();
    EXPECT_EQ(dialog->getLocalZOrder(), 3);
    EXPECT_FALSE(dialog->isEat());
    EXPECT_TRUE(dialog->isTouch());
    EXPECT_EQ(dialog->getCardData(), 33u);
    ASSERT_NE(dialog->getShownCard(), nullptr);
    EXPECT_FLOAT_EQ(dialog->getShownCard()->getScale(), 1.5f);
    tapButton(PlayerOperateLayer::kTouchTag);
    EXPECT_EQ(match->getOperateLayer(), nullptr);
    EXPECT_EQ(match->getPlayerMeldCount(), 3u);
    // The claimed tile goes from the opponent's row into the player's hand, which makes 7 + 1 = 8.
    // The player then discards without drawing.
    EXPECT_TRUE(match->getNpcDiscards().empty());
    const auto& hand = match->getPlayerCards();
    ASSERT_EQ(hand.size(), 8u);
    EXPECT_EQ(numbers(hand), (std::vector<unsigned>{34, 34, 34, 10, 12, 14, 16, 28}));
    for (unsigned k = 0; k < 3; ++k) {
        // Exposed tiles stand at 68, 122 and 176, closer together than the free ones.
        EXPECT_FLOAT_EQ(hand[k]->getPositionX(), 68 + 54.0f * k);
        EXPECT_EQ(hand[k]->getCardState(), Card::kStateSmall);
    }
    // Free tiles keep the spacing of the ordinary hand, so the fourth is in slot 3: 82 + 60 * 3 =
    // 262.
    EXPECT_FLOAT_EQ(hand[3]->getPositionX(), 82 + 180);

    // This hits the first exposed tile, which may not be discarded: a notice appears and no tile
    // is raised.
    tap(68, 175);
    ve::Node* notice = match->getChildByTag(MatchLayer::kNoticeTag);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getLocalZOrder(), 5);
    EXPECT_FLOAT_EQ(notice->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(notice->getPositionY(), 360);
    EXPECT_FALSE(match->isTileRaised());
    EXPECT_EQ(match->getPlayerCards().size(), 8u);
    // The notice grows from half size to full size while sinking from 360 to 340.
    advance(0.25f);
    EXPECT_FLOAT_EQ(notice->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(notice->getPositionY(), 340);
    // 2.55 s after the tap the notice has removed itself.
    advance(2.3f);
    EXPECT_EQ(match->getChildByTag(MatchLayer::kNoticeTag), nullptr);

    tapCard(3);
    EXPECT_EQ(numbers(match->getPlayerDiscards()), (std::vector<unsigned>{10}));
}

// A touch raises the tile. Leaving the band around the starting point puts it back, and letting go
// inside the band discards it.
TEST_F(MatchFlowTest, DraggingOutOfTheBandDropsTheTile) {
    StackedWall wall(dealOrder(kPungOrChowNpc, kQuietPlayer, {3}));
    startDealt(1, &wall);
    untilPlayerMayPut();
    ve::Director* d = ve::Director::getInstance();
    // This is a copy, so it keeps the resting place while the tile itself moves.
    const ve::Vec2 start = match->getPlayerCards()[2]->getPosition();
    struct Drag {
        float dx, dy;
        bool discards;
    };
    // Drops first: a kept drag discards and ends the set-up.
    const Drag drags[] = {{0, 66, false}, {0, -46, false}, {31, 0, false}, {0, 65, true}};
    // A dropped tile goes back into place and the hand stays complete, so the next drag can start
    // from the same point.
    for (const Drag& g : drags) {
        SCOPED_TRACE(testing::Message() << g.dx << "," << g.dy);
        d->touchBegin(start);
        // The raised tile stands 20 higher, at 195.
        ASSERT_TRUE(match->isTileRaised());
        EXPECT_EQ(match->getSelectedIndex(), 2);
        EXPECT_FLOAT_EQ(match->getPlayerCards()[2]->getPositionY(), 195);
        d->touchMove(start + ve::Vec2(g.dx, g.dy));
        // Upwards 65 is still inside and 66 is out. Down 46 and sideways 31 are out as well.
        EXPECT_EQ(match->isTileRaised(), g.discards);
        if (!g.discards) {
            EXPECT_FLOAT_EQ(match->getPlayerCards()[2]->getPositionY(), 175);
        }
        d->touchEnd(start + ve::Vec2(g.dx, g.dy));
        EXPECT_EQ(match->getPlayerDiscards().size(), g.discards ? 1u : 0u);
    }
    EXPECT_EQ(numbers(match->getPlayerDiscards()), (std::vector<unsigned>{14}));
    // One sound for four drags: the three that were dropped made none.
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_put.ogg"), 1u);
    advance(0.35f);
    // The hand is re-sorted with the drawn 3 in front.
    EXPECT_EQ(numbers(match->getPlayerCards()).at(0), 3u);
    EXPECT_FLOAT_EQ(match->getPlayerCards()[0]->getPositionX(), 82);
}

// Right after the deal the player has 7 tiles and has not drawn yet. The refusal is tried twice,
// by touch and by calling playerPutCard() directly, which logs the reason.
TEST_F(MatchFlowTest, ADiscardWithSevenTilesIsRefused) {
    StackedWall wall(dealOrder(kPungOrChowNpc, kQuietPlayer, {3}));
    startDealt(1, &wall);
    ASSERT_EQ(match->getPlayerCards().size(), 7u);
    tap(82, 175);
    EXPECT_FALSE(match->isTileRaised());
    match->playerPutCard(0);
    EXPECT_TRUE(logged("the number of player cards is less than 8"));
    EXPECT_TRUE(match->getPlayerDiscards().empty());
}

// A row holds ten tiles, 54 apart: the player's runs from 60 to 60 + 9 * 54 = 546, the opponent's
// from 580 down to 94. The second row is 66 further from the middle, and tile 20 starts again at
// the first spot.
TEST_F(MatchFlowTest, DiscardSpotsAndLayers) {
    struct Spot {
        unsigned c;
        float x, y;
    };
    const Spot player[] = {{0, 60, 326}, {9, 546, 326}, {10, 60, 260}, {19, 546, 260}, {20, 60, 326}};
    for (const Spot& s : player) {
        EXPECT_FLOAT_EQ(MatchLayer::playerDiscardPos(s.c).x, s.x) << s.c;
        EXPECT_FLOAT_EQ(MatchLayer::playerDiscardPos(s.c).y, s.y) << s.c;
    }
    const Spot npc[] = {{0, 580, 410}, {9, 94, 410}, {10, 580, 476}, {20, 580, 410}};
    for (const Spot& s : npc) {
        EXPECT_FLOAT_EQ(MatchLayer::npcDiscardPos(s.c).x, s.x) << s.c;
        EXPECT_FLOAT_EQ(MatchLayer::npcDiscardPos(s.c).y, s.y) << s.c;
    }
}

// The discard 16 completes 14 15 16, but the player has no other 16, so only the chow is offered.
TEST_F(MatchFlowTest, PassingAChowOnlyDiscardDrawsAtOnce) {
    // The opponent's only isolated tile is 16; the player holds 14 15.
    StackedWall wall(dealOrder({3, 3, 4, 5, 20, 20, 22, 16}, {1, 7, 14, 15, 28, 30, 32}, {9}));
    startDealt(1, &wall);
    untilDialog();
    PlayerOperateLayer* dialog = match->getOperateLayer();
    EXPECT_TRUE(dialog->isEat());
    EXPECT_FALSE(dialog->isTouch());
    EXPECT_FALSE(dialog->isHu());
    EXPECT_EQ(dialog->getCardData(), 15u);
    tapButton(PlayerOperateLayer::kCancelTag);
    EXPECT_EQ(match->getOperateLayer(), nullptr);
    ASSERT_EQ(match->getPlayerCards().size(), 8u);
    // The 9 is there without another frame being run, since passing draws straight away.
    EXPECT_EQ(match->getPlayerCards()[7]->getIndex() + 1, 9u);
    EXPECT_FLOAT_EQ(match->getPlayerCards()[7]->getPositionX(), MatchLayer::kDrawnX);
    EXPECT_TRUE(match->canPlayerPut());
}

// The meld is put in front in ascending order, 14 15 16, with the claimed tile in its place. The
// hand has 8 tiles again, so the player may discard without drawing.
TEST_F(MatchFlowTest, ChowClaimOrdersTheMeld) {
    StackedWall wall(dealOrder({3, 3, 4, 5, 20, 20, 22, 16}, {1, 7, 14, 15, 28, 30, 32}));
    startDealt(1, &wall);
    untilDialog();
    tapButton(PlayerOperateLayer::kEatTag);
    EXPECT_EQ(match->getPlayerMeldCount(), 3u);
    EXPECT_EQ(numbers(match->getPlayerCards()), (std::vector<unsigned>{14, 15, 16, 1, 7, 28, 30, 32}));
    EXPECT_TRUE(match->canPlayerPut());
}

// The player waits on 28 with two complete runs and draws it. Passing up the win must leave a
// normal turn with all eight tiles.
TEST_F(MatchFlowTest, DecliningASelfDrawnWinStillDiscards) {
    StackedWall wall(dealOrder(kPungOrChowNpc, {1, 2, 3, 10, 11, 12, 28}, {28}));
    startDealt(1, &wall);
    // Has to be set before the dialog opens, because the dialog's label shows it.
    match->setMultiplier(2);
    untilDialog();
    PlayerOperateLayer* dialog = match->getOperateLayer();
    EXPECT_TRUE(dialog->isHu());
    // The winning tile came from the wall, so there is no claimed discard to show.
    EXPECT_EQ(dialog->getShownCard(), nullptr);
    auto* value = dynamic_cast<ve::Label*>(dialog->getChildByTag(PlayerOperateLayer::kHuLabelTag));
    ASSERT_NE(value, nullptr);
    char expected[32];
    // The points shown are bits 8 to 15 of the score: 10 * 256 = 2560 gives 10, and the label
    // reads "010 x 02".
    std::snprintf(expected, sizeof expected, "%03d x 02", (match->getHuScore() >> 8) & 0xff);
    EXPECT_EQ(value->getString(), expected);
    EXPECT_GE(match->getHuScore(), 10 * 256);
    tapButton(PlayerOperateLayer::kCancelTag);
    EXPECT_EQ(match->getOperateLayer(), nullptr);
    EXPECT_TRUE(logged("this case has been called!"));
    ASSERT_EQ(match->getPlayerCards().size(), 8u);
    tap(MatchLayer::kDrawnX, 175);
    EXPECT_EQ(numbers(match->getPlayerDiscards()), (std::vector<unsigned>{28}));
}

TEST_F(MatchFlowTest, TakingASelfDrawnWinEndsTheMatchAsAWin) {
    StackedWall wall(dealOrder(kPungOrChowNpc, {1, 2, 3, 10, 11, 12, 28}, {28}));
    startDealt(1, &wall);
    untilDialog();
    tapButton(PlayerOperateLayer::kHuTag);
    // The fixture starts with 2, so a 1 here comes from taking the win.
    EXPECT_EQ(MatchLayer::matchResult, 1);
    EXPECT_EQ(match->getPortraitImage(), "rw1_4.png");
    // The finished hand takes no more discards.
    tap(MatchLayer::kDrawnX, 175);
    EXPECT_TRUE(match->getPlayerDiscards().empty());
    // The settlement layer follows 2 s after the win and carries both the result and the anchor of
    // this match.
    advance(2.05f);
    ASSERT_NE(gameOverLayer(), nullptr);
    EXPECT_EQ(gameOverLayer()->getResult(), 1);
    EXPECT_EQ(gameOverLayer()->getAnchorId(), 1);
}

// A single 34 in hand allows no pung, so the dialog comes from the win alone: two runs plus the
// pair made with the discard.
TEST_F(MatchFlowTest, WinningOnTheOpponentsDiscard) {
    // The opponent throws 34; the player waits on a pair of it.
    StackedWall wall(dealOrder(kPungOrChowNpc, {1, 2, 3, 10, 11, 12, 34}));
    startDealt(5, &wall);
    untilDialog();
    EXPECT_TRUE(match->getOperateLayer()->isHu());
    EXPECT_GE(match->getHuScore(), 256);
    tapButton(PlayerOperateLayer::kHuTag);
    EXPECT_EQ(MatchLayer::matchResult, 1);
    EXPECT_EQ(match->getPortraitImage(), "rw5_4.png");
    EXPECT_NE(match->getChildByTag(36), nullptr);
}

TEST_F(MatchFlowTest, TheWallsEndIsALossTwoSecondsLater) {
    // Look for a deal the bot-free pass-and-throw play takes to the wall's end.
    bool found = false;
    // With the real wall the course of a deal is not known beforehand, so up to 60 start times, 3
    // s apart, are tried until one match runs out of tiles.
    for (int seed = 0; seed < 60 && !found; ++seed) {
        ve::Director::getInstance()->reset();
        ve::Clock::useTestClock(true, kStartMicros + int64_t(seed) * 3'000'000);
        // The end of the wall is recognised by its log line, so lines from an earlier try must not
        // remain.
        logLines.clear();
        startDealt(1);
        bool wallEnd = false;
        // The step limit ends a try that reaches neither the wall's end nor a result.
        for (int step = 0; step < 60 * 120 && !wallEnd; ++step) {
            // Offers are turned down so that the player neither claims nor wins, which keeps the
            // match going.
            if (PlayerOperateLayer* dlg = match->getOperateLayer()) {
                ve::Director::getInstance()->tap(dlg->getButton(PlayerOperateLayer::kCancelTag)->getPosition());
                if (match->getOperateLayer()) tapButton(PlayerOperateLayer::kCancelTag);
            } else if (match->canPlayerPut() && match->getPlayerCards().size() == 8) {
                tap(MatchLayer::kDrawnX, 175);
                // If the drawn tile was not there to tap, the first free tile is thrown. Each
                // exposed tile moves that one slot of 60 to the right.
                if (match->getPlayerCards().size() == 8) tap(82 + 60.0f * match->getPlayerMeldCount(), 175);
            }
            wallEnd = logged("there is no card for get to player!") || logged("there is no card for get to npc!");
            // The match was decided before the wall ran out, so this deal is of no use and the
            // next start time is tried.
            if (!wallEnd && (MatchLayer::matchResult == 1 || gameOverLayer())) break;
            if (!wallEnd) frame();
        }
        if (!wallEnd) continue;
        found = true;
        EXPECT_FALSE(match->isMatchRunning());
        // A claim only moves a tile from a row of discards into a hand, so the total does not
        // depend on the claims made.
        EXPECT_EQ(match->getPlayerCards().size() + match->getNpcCards().size() + match->getPlayerDiscards().size() +
                      match->getNpcDiscards().size(),
                  51u);
        // Stops just before the 2 s are over. The next 0.1 s passes them and the settlement layer
        // appears.
        advance(1.95f);
        EXPECT_EQ(gameOverLayer(), nullptr);
        advance(0.1f);
        ASSERT_NE(gameOverLayer(), nullptr);
        EXPECT_EQ(gameOverLayer()->getResult(), 2);
        EXPECT_EQ(transport->requestCount(), 1u);
    }
    EXPECT_TRUE(found) << "no deal in the range reached the wall's end";
}

}  // namespace

namespace {

using namespace matchtest;

class NpcFallbackTest : public MatchFixture {};

// In 5 6 7 14 15 16 16 17 each tile belongs to some complete run, yet the hand is no win, as no
// pair is left over. The opponent logs that it found no candidate but must still throw a tile, or
// the match would stop here.
TEST_F(NpcFallbackTest, AHandWithEveryTileMarkedStillDiscards) {
    // Two runs overlapping a pair: every tile carries a complete-run mark, so no rule finds a candidate.
    StackedWall wall(dealOrder({5, 6, 7, 14, 15, 16, 16, 17}, kQuietPlayer));
    startDealt(1, &wall);
    EXPECT_TRUE(logged("the AI is wrong! The npc_begin is 0"));
    const int* R = match->getRunMarks();
    // The run mark is 2 for a complete run, against 1 for a gap such as 1 3.
    EXPECT_EQ(std::vector<int>(R, R + 8), std::vector<int>(8, 2));
    EXPECT_EQ(match->getNpcDiscards().size(), 1u);
    EXPECT_EQ(match->getNpcCards().size(), 7u);
}

}  // namespace

namespace {

using namespace matchtest;

class MatchSoundFlagTest : public MatchFixture {};

// Walks through the moments that make a sound in other tests, namely the spoken discard, the pung
// and the player's own discard, and expects no playEffect call.
TEST_F(MatchSoundFlagTest, WithTheEffectFlagOffTheMatchIsSilent) {
    useMatchSettings("0", "1");
    // Makes sure the setting has arrived, since silence for another reason would prove nothing.
    ASSERT_FALSE(Controller::sharedController()->getEffectSelected());

    StackedWall wall(dealOrder(kPungOrChowNpc, {10, 12, 14, 16, 28, 34, 34}));
    startDealt(1, &wall);
    ASSERT_FALSE(match->getNpcDiscards().empty());
    for (int i = 0; i < 60 && !match->getOperateLayer(); ++i) frame();
    ASSERT_NE(match->getOperateLayer(), nullptr);
    tapButton(PlayerOperateLayer::kTouchTag);
    // The first free tile behind the three exposed ones, at 262.
    tap(82 + 60 * 3, 175);
    EXPECT_EQ(match->getPlayerDiscards().size(), 1u);
    // Without a file name the count covers each playEffect call, and the recorded lines are
    // printed on failure.
    EXPECT_EQ(audio()->count("playEffect"), 0u) << testing::PrintToString(audio()->lines());
}

}  // namespace

namespace {

// The nickname under the avatar starts at the screen's left side and ends
// before the portrait, however long the server's name is.
TEST_F(MatchFlowTest, NicknameStaysBetweenTheLeftEdgeAndThePortrait) {
    for (const char* nick : {"Tester", "Player7220021", "一个非常非常非常非常长的昵称名字一个非常长"}) {
        SCOPED_TRACE(nick);
        // Set before enterMatch(), which builds a new match layer for each name.
        CDataManager::getInstance()->getUserInfoData()->NickName = nick;
        enterMatch(1);
        auto* name = match->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_name");
        ASSERT_NE(name, nullptr);
        const ve::Rect box = name->getBoundingBox();
        EXPECT_GE(box.getMinX(), 0);
        // The small margin allows for rounding in the float sum.
        EXPECT_LE(box.getMaxX(), box.getMinX() + MatchLayer::kNameWidth + 0.01f);
        // size() counts bytes. The two short names have 6 and 13 and must appear uncut, while the
        // Chinese one takes three bytes per character in UTF-8 and is only held to the width.
        if (std::string(nick).size() < 16) {
            EXPECT_EQ(name->getStringValue(), nick);
        }
    }
}

}  // namespace
