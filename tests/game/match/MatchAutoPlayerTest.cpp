// Many complete matches, the player's side played through taps by a simple bot.
#include "MatchFixture.h"
#include "mahjong/MatchAutoPlayer.h"

namespace {

using namespace matchtest;

// Plays 500 matches from the deal to the settlement, with a bot tapping for the player, and checks
// the rules of the table before every time step. Each round resets the director, moves the test
// clock and seeds a new bot, so the matches differ but a run can be repeated. The outcomes are
// counted, and each kind must occur at least once.
class LongRunTest : public MatchFixture {
protected:
    // Every tile number at most four times across both hands and both discard rows.
    ::testing::AssertionResult tilesConserved() const {
        // Sized 35 so that tile numbers 1 to 34 can serve as indices; slot 0 stays unused.
        int seen[35] = {};
        for (const auto* list : {&match->getPlayerCards(), &match->getNpcCards(), &match->getPlayerDiscards(),
                                 &match->getNpcDiscards()})
            for (const Card* c : *list) {
                const unsigned n = c->getIndex() + 1;
                // Checked before the array is touched. An index of all ones would wrap to 0 and is
                // caught too.
                if (n < 1 || n > 34) return ::testing::AssertionFailure() << "tile number " << n;
                if (++seen[n] > 4) return ::testing::AssertionFailure() << "tile " << n << " five times";
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LongRunTest, FiveHundredMatchesEndInAWinALossOrTheWallsEnd) {
    constexpr float kStep = 0.05f;
    int wins = 0, losses = 0, wallEnds = 0, eleventhChecked = 0;
    transport->setDefaultAnswer(ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(testing::Message() << "match " << i);
        ve::Director::getInstance()->reset();
        ve::Clock::useTestClock(true, kStartMicros + int64_t(i) * 1'000'003);
        // The wall's end is recognised by its log line below, so lines of the previous match must
        // be gone.
        logLines.clear();
        CDataManager::getInstance()->getUserInfoData()->ScoreValue = 100000;
        startDealt(1 + i % 5);
        // The product wraps in 32 bits, which is well defined for unsigned values; match 0 gets
        // seed 1.
        MatchAutoPlayer bot(static_cast<uint32_t>(i) * 2654435761u + 1);
        bool over = false;
        for (float t = 0; t < 300 && !over; t += kStep) {
            bot.act(match);
            ASSERT_TRUE(tilesConserved());
            // Seven tiles in hand plus the one just drawn.
            ASSERT_LE(match->getPlayerCards().size(), 8u);
            ASSERT_LE(match->getNpcCards().size(), 8u);
            // Waits until the tile has finished moving. The block runs at every step while exactly
            // eleven are lying, so the counter counts checks, not matches.
            if (match->getPlayerDiscards().size() == 11 && match->getPlayerDiscards()[10]->getNumberOfRunningActions() == 0) {
                Card* c = match->getPlayerDiscards()[10];
                ASSERT_EQ(c->getPosition(), ve::Vec2(60, 260));
                ASSERT_EQ(c->getLocalZOrder(), 1);
                ++eleventhChecked;
            }
            ve::Director::getInstance()->step(kStep);
            over = gameOverLayer() != nullptr;
        }
        ASSERT_TRUE(over) << "no settlement after 300 s";
        ASSERT_TRUE(tilesConserved());
        const bool wall = logged("there is no card for get to player!") || logged("there is no card for get to npc!");
        if (MatchLayer::matchResult == 1) {
            ++wins;
            EXPECT_FALSE(wall);
        } else if (wall) {
            // A match that runs out of tiles also settles with a result other than 1, so the log
            // line is what separates it from a loss.
            ++wallEnds;
            EXPECT_LE(match->getPlayerCards().size() + match->getNpcCards().size() +
                          match->getPlayerDiscards().size() + match->getNpcDiscards().size(),
                      51u);
        } else {
            ++losses;
        }
        EXPECT_EQ(gameOverLayer()->getResult(), MatchLayer::matchResult);
    }
    EXPECT_EQ(wins + losses + wallEnds, 500);
    // These keep the run meaningful: if some outcome never came up, its checks above would have
    // passed without being run.
    EXPECT_GT(wins, 0);
    EXPECT_GT(losses, 0);
    EXPECT_GT(wallEnds, 0);
    EXPECT_GT(eleventhChecked, 0);
    std::printf("500 matches: %d wins, %d losses, %d wall ends\n", wins, losses, wallEnds);
}

}  // namespace
