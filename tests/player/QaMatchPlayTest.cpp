// `play-match` against a real match over the scripted server, through the runner.
#include <gtest/gtest.h>

#include <sstream>

#include "../game/match/MatchFixture.h"
#include "GameQaHost.h"
#include "LogCapture.h"
#include "QaRunner.h"
#include "QaScript.h"
#include "mahjong/CMajiangGuideLayer.h"

using namespace vesmora_player;

namespace {

// Drives a QaRunner over a real match. The runner lives only inside run(), so its counts are
// copied into the fixture and its messages go to out_.
class QaMatchPlayTest : public matchtest::MatchFixture {
protected:
    // Runs the script frame by frame for at most `maxSeconds` of game time.
    void run(const std::string& script, double maxSeconds = 400) {
        std::vector<QaCommand> cmds;
        std::string error;
        ASSERT_TRUE(parseQaScript(script, cmds, error)) << error;
        GameQaHost host;
        QaRunner runner(std::move(cmds), host, log_, "", out_);
        // An update of zero seconds lets commands that need no time act before the first frame.
        runner.update(0);
        for (double t = 0; !runner.finished() && t < maxSeconds; t += kFrame) {
            // The game moves first, so the runner judges the state reached in this same step.
            frame();
            runner.update(kFrame);
        }
        // Aborting turns the unfinished command into a failure, so a script that hangs shows up in
        // failed_.
        if (!runner.finished()) runner.abort("time is up");
        passed_ = runner.passed();
        failed_ = runner.failed();
    }

    // Looks only at the direct children of the match and returns null once the guide is gone.
    CMajiangGuideLayer* guide() const {
        for (ve::Node* c : match->getChildren())
            if (auto* g = dynamic_cast<CMajiangGuideLayer*>(c)) return g;
        return nullptr;
    }

    LogCapture log_;
    std::ostringstream out_;
    int passed_ = 0, failed_ = 0;
};

TEST(QaMatchPlayScript, ParsesTheTimeoutAndRefusesBadArguments) {
    struct Case {
        const char* line;
        bool ok;
        double seconds;
    };
    const Case cases[] = {
        {"play-match", true, QaCommand::kDefaultMatchTimeout},
        {"play-match 90", true, 90},
        {"play-match -1", false, 0},
        {"play-match soon", false, 0},
        {"play-match 10 20", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<QaCommand> cmds;
        std::string error;
        ASSERT_EQ(parseQaScript(c.line, cmds, error), c.ok) << error;
        if (!c.ok) {
            // A match at position 0 checks the prefix only, which leaves the wording of the
            // message free.
            EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
            continue;
        }
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].kind, QaCommand::PlayMatch);
        EXPECT_DOUBLE_EQ(cmds[0].seconds, c.seconds);
    }
}

TEST_F(QaMatchPlayTest, PlaysTheGuideAndTheMatchToTheSettlementPanel) {
    transport->setDefaultAnswer(ve::ScriptedHttpTransport::Answer::ok(matchtest::okAnswer()));
    // With this setting false the match opens with its guide, which the assertion after
    // gameStart() confirms.
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    // The dialog is taken away and the match started by hand, because play-match does not get past
    // an open entry dialog, as the next test shows.
    if (SetMultiplerLayer* e = entryDialog()) e->removeFromParent();
    match->gameStart();
    ASSERT_NE(guide(), nullptr);

    // The two timeouts add up to 310 s, below the 400 s that run() allows, so a command that is
    // stuck reports its own failure before the abort can.
    run("play-match 300\nwait-for Button_12 10\n");
    EXPECT_EQ(failed_, 0) << out_.str();
    EXPECT_EQ(passed_, 2);
    EXPECT_EQ(guide(), nullptr);
    ASSERT_NE(gameOverLayer(), nullptr);
    EXPECT_EQ(gameOverLayer()->getResult(), MatchLayer::matchResult);
    // A discard or a meld shows that moves were made for the player, not just that the match came
    // to an end.
    EXPECT_GT(match->getPlayerDiscards().size() + match->getPlayerMeldCount(), 0u);
}

TEST_F(QaMatchPlayTest, ANonStartedMatchFailsAtTheTimeoutNamingTheEntryDialog) {
    enterMatch(1);
    ASSERT_NE(entryDialog(), nullptr);
    run("play-match 2\n");
    EXPECT_EQ(failed_, 1);
    EXPECT_NE(out_.str().find("FAIL line 1: play-match 2: the entry dialog is still open after 2"), std::string::npos)
        << out_.str();
}

TEST_F(QaMatchPlayTest, WithoutAMatchTheCommandFails) {
    // An empty scene takes the place of the match, and one frame passes before the script looks at
    // the running scene.
    CSceneManager::getInstance()->setCurSceneAndReplace(ve::Scene::create(), SCENE_MAIN);
    frame();
    run("play-match 0.5\n");
    EXPECT_EQ(failed_, 1);
    EXPECT_NE(out_.str().find("no match in the running scene"), std::string::npos) << out_.str();
}

}  // namespace
