/*
 * Runs scripts against a live scene and checks what they do to it and what they report. A script
 * is parsed into commands, which a runner works through as time is fed to it, while a host object
 * connects it to the game and a log capture supplies the lines it can search. The fixture steps
 * the director and then the runner in fixed frames of 1/60 s on the test clock, so waits can be
 * checked to the exact frame. A layer that writes down its touches shows what reached the game.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../game/GameResourceScope.h"
#include "GameQaHost.h"
#include "LogCapture.h"
#include "QaRunner.h"
#include "QaScript.h"
#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/platform/FileUtils.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

using namespace vesmora_player;

namespace {

// Keeps the touches as plain strings, in order of arrival, so that a whole gesture can be compared
// with a list. It also serves as the target of the message box's confirm callback.
class Recorder : public ve::Layer {
public:
    static Recorder* create() { return ve::createAutoreleased<Recorder>(); }
    bool init() override {
        if (!ve::Layer::init()) return false;
        setName("Recorder");
        setTouchEnabled(true);
        setTouchPriority(10);
        return true;
    }
    bool onTouchBegan(ve::Touch* t) override {
        events.push_back("began " + at(t));
        // Claims the touch; a layer that declines it here gets no later moves or end for it.
        return true;
    }
    void onTouchMoved(ve::Touch* t) override { events.push_back("moved " + at(t)); }
    void onTouchEnded(ve::Touch* t) override { events.push_back("ended " + at(t)); }
    void onConfirm() { ++confirmed; }
    // The default stream format prints whole floats without decimals, which is why the tests can
    // expect "100,200".
    static std::string at(ve::Touch* t) {
        std::ostringstream s;
        s << t->getLocation().x << "," << t->getLocation().y;
        return s.str();
    }
    std::vector<std::string> events;
    int confirmed = 0;
};

class QaRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        resources_.enter();
        dir_ = std::filesystem::temp_directory_path() / (std::string("vesmora_qa_runner_test") + "_" + std::to_string(::getpid()));
        // Clears what a crashed run with the same process id may have left.
        std::filesystem::remove_all(dir_);
        scene_ = ve::Scene::create();
        recorder_ = Recorder::create();
        scene_->addChild(recorder_);
        // Scripts that expect SCENE_MAIN depend on the id given here. The step after it runs one
        // frame before the test body begins.
        CSceneManager::getInstance()->setCurSceneAndReplace(scene_, SCENE_MAIN);
        ve::Director::getInstance()->step(1.0f / 60);
    }
    void TearDown() override {
        // Resetting the director comes before the resources are restored, as the scene was built
        // with them.
        ve::Director::getInstance()->reset();
        resources_.restore();
        std::filesystem::remove_all(dir_);
    }

    // Runs the script to its end; returns the frames it took.
    int run(const std::string& script, int maxFrames = 10000) {
        std::vector<QaCommand> cmds;
        std::string error;
        EXPECT_TRUE(parseQaScript(script, cmds, error)) << error;
        // Stands in for taking a real screenshot: the path is noted, and one containing
        // "unwritable" is reported as failed.
        GameQaHost host([this](const std::string& path) {
            shots_.push_back(path);
            return path.find("unwritable") == std::string::npos;
        });
        QaRunner runner(std::move(cmds), host, log_, (dir_ / "shots").string(), out_);
        // Commands that need no time run here, before any frame, so a script without waits takes 0
        // frames.
        runner.update(0);
        int frames = 0;
        while (!runner.finished() && frames < maxFrames) {
            // The game moves first and the runner looks afterwards, so a command sees the state of
            // the frame just stepped.
            ve::Director::getInstance()->step(1.0f / 60);
            runner.update(1.0 / 60);
            ++frames;
        }
        // Reached when the frame limit ran out; the command in progress is then recorded as
        // failed.
        if (!runner.finished()) runner.abort("time is up");
        // Copied because the runner ends with this call. These are replaced on each run, while the
        // output, the screenshots and the recorded touches pile up within a test.
        passed_ = runner.passed();
        failed_ = runner.failed();
        summary_ = runner.summary();
        return frames;
    }

    // A member, so it is already capturing before SetUp() and sees lines logged before a script
    // starts.
    LogCapture log_;
    std::filesystem::path dir_;
    ve::Scene* scene_ = nullptr;
    Recorder* recorder_ = nullptr;
    std::ostringstream out_;
    std::vector<std::string> shots_;
    int passed_ = 0, failed_ = 0;
    std::string summary_;
    gametest::GameResourceScope resources_;
};

}  // namespace

TEST_F(QaRunnerTest, RunsASmallScriptAgainstTheRunningScene) {
    CMessageBox* box =
        CMessageBox::create("Hello", "Some content", recorder_, &Recorder::onConfirm, nullptr, 0);
    // The z order and the tag are looked for again in the dumped tree.
    scene_->addChild(box, 100000, 10087);
    ve::log("qa-test: box opened");
    // Like a screenshot, a dump lands in the screenshots folder under its last path segment.
    const std::string dump = (dir_ / "shots" / "tree.json").string();
    // The six checks before the tap pass; dump, screenshot and tap add nothing to the count when
    // they work. The tap confirms the box and closes it, so the next two checks fail, and the
    // third names a wrong scene. Nothing after quit runs.
    run("wait-for CMessageBox 1\n"
        "expect-scene SCENE_MAIN\n"
        "expect-text Label_title Hello\n"
        "expect-text Label_con Some content\n"
        "expect-visible Image_que\n"
        "expect-log box opened\n"
        "dump elsewhere/tree.json\n"
        "screenshot first\n"
        "tap Image_que\n"
        "expect-visible CMessageBox\n"
        "expect-text Label_con other\n"
        "expect-scene 7\n"
        "quit\n"
        "expect-visible never-reached\n");
    EXPECT_EQ(recorder_->confirmed, 1);
    EXPECT_EQ(passed_, 6) << out_.str();
    EXPECT_EQ(failed_, 3);
    EXPECT_EQ(summary_, "6 passed, 3 failed");
    EXPECT_NE(
        out_.str().find("FAIL line 10: expect-visible CMessageBox: no visible node named \"CMessageBox\""),
        std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("FAIL line 11: expect-text Label_con other: no visible node"),
              std::string::npos);
    // A scene may be given by number, and the message adds its name.
    EXPECT_NE(out_.str().find("FAIL line 12: expect-scene 7: expected scene SCENE_PLAY, got 4 (SCENE_MAIN)"),
              std::string::npos);
    EXPECT_EQ(out_.str().find("never-reached"), std::string::npos);
    ASSERT_EQ(shots_.size(), 1u);
    // The script gave only a name; the folder and the extension are added to it.
    EXPECT_EQ(shots_[0], (dir_ / "shots" / "first.png").string());

    std::ifstream in(dump);
    Json::Value tree;
    in >> tree;
    EXPECT_EQ(tree["kind"].asString(), "Scene");
    bool foundBox = false;
    for (const Json::Value& child : tree["children"]) {
        if (child["name"].asString() != "CMessageBox") continue;
        foundBox = true;
        EXPECT_EQ(child["kind"].asString(), "CMessageBox");
        EXPECT_EQ(child["tag"].asInt(), 10087);
        EXPECT_EQ(child["z"].asInt(), 100000);
    }
    EXPECT_TRUE(foundBox);
    // The text sits on a node deeper in the tree, so the printed form is searched instead of
    // walking down to it.
    EXPECT_NE(tree.toStyledString().find("\"text\" : \"Some content\""), std::string::npos);
}

TEST_F(QaRunnerTest, WaitsCountGameTime) {
    // 60 updates of 1/60 s make one second.
    EXPECT_EQ(run("wait 1\n"), 60);
    // The zero wait is done in the first update and costs no frame, leaving 30 for the half
    // second.
    EXPECT_EQ(run("wait 0\nwait 0.5\n"), 30);
    int frames = run("wait-for Nothing 2\n");
    // The two seconds are used up in full before the command fails.
    EXPECT_EQ(frames, 120);
    EXPECT_EQ(failed_, 1);
    EXPECT_NE(out_.str().find("FAIL line 1: wait-for Nothing 2: no visible node named \"Nothing\" after 2"),
              std::string::npos);
    // Satisfied later: a node appears after half a second.
    scene_->scheduleOnce(
        [this](float) {
            ve::Node* n = ve::Node::create();
            n->setName("Late");
            scene_->addChild(n);
        },
        "late", 0.5f);
    frames = run("wait-for Late 5\n");
    EXPECT_EQ(passed_, 1);
    // The node comes after about 30 frames. The limit allows a little slack, yet lies far below
    // the 300 frames of the timeout.
    EXPECT_LT(frames, 40);
    // The scene is already current, so the first update is enough.
    EXPECT_EQ(run("wait-for-scene SCENE_MAIN\n"), 0);
    EXPECT_EQ(passed_, 1);
}

TEST_F(QaRunnerTest, TouchesReachTheGameInDesignCoordinates) {
    // The drag lasts 0.05 s, which is three frames, so each move covers a third of the way: 20
    // across and 10 up.
    run("tap 100 200\ndrag 0 0 60 30 0.05\n");
    const std::vector<std::string> expected = {
        "began 100,200", "ended 100,200", "began 0,0",   "moved 20,10",
        "moved 40,20",   "moved 60,30",   "ended 60,30",
    };
    EXPECT_EQ(recorder_->events, expected);
    EXPECT_EQ(failed_, 0);

    recorder_->events.clear();
    ve::Node* hidden = ve::Node::create();
    hidden->setName("Hidden");
    hidden->setVisible(false);
    scene_->addChild(hidden);
    // Each of the three lines fails: a hidden node can be neither tapped nor seen, and the host
    // refuses that screenshot name.
    run("tap Hidden\nexpect-visible Hidden\nscreenshot unwritable\n");
    EXPECT_TRUE(recorder_->events.empty());
    EXPECT_EQ(failed_, 3);
}

TEST_F(QaRunnerTest, ExpectHiddenPassesOnlyWithoutAVisibleNode) {
    ve::Node* parent = ve::Node::create();
    // Only the parent is hidden. The node inside keeps its own flag set, so visibility has to be
    // judged through its ancestors.
    parent->setVisible(false);
    ve::Node* inside = ve::Node::create();
    inside->setName("Inside");
    parent->addChild(inside);
    scene_->addChild(parent);
    ve::Node* shown = ve::Node::create();
    shown->setName("Shown");
    scene_->addChild(shown);
    // A name that isn't in the tree at all counts as hidden, just like one under a hidden parent.
    run("expect-hidden Inside\nexpect-hidden Absent\nexpect-hidden Shown\n");
    EXPECT_EQ(passed_, 2);
    EXPECT_EQ(failed_, 1);
    EXPECT_NE(out_.str().find("FAIL line 3: expect-hidden Shown: a visible node named \"Shown\" is on screen"),
              std::string::npos)
        << out_.str();
}

TEST_F(QaRunnerTest, CentreOfANodeIsItsWorldRectangleCentre) {
    ve::Node* parent = ve::Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2);
    ve::Node* child = ve::Node::create();
    child->setContentSize(ve::Size(20, 10));
    child->setAnchorPoint(ve::Vec2(0.5f, 0.5f));
    child->setPosition(10, 10);
    child->setName("Child");
    parent->addChild(child);
    scene_->addChild(parent);
    EXPECT_EQ(QaRunner::findVisible(scene_, "Child"), child);
    // With its anchor in the middle, the child's centre is its position (10, 10). The parent
    // doubles that and moves it by 100, giving 120 on both axes.
    ve::Vec2 c = QaRunner::worldCentre(child);
    EXPECT_FLOAT_EQ(c.x, 120);
    EXPECT_FLOAT_EQ(c.y, 120);
}

TEST_F(QaRunnerTest, TimeLimitCountsTheUnfinishedScriptAsAFailure) {
    // Ten frames are about 0.17 s, so the wait is still running when the helper gives up.
    run("wait 100\n", 10);
    EXPECT_EQ(failed_, 1);
    EXPECT_NE(out_.str().find("FAIL line 1: wait 100: time is up"), std::string::npos);
}

// One script for two outcomes: a box that came up is handled, one that did not is not waited for.
TEST_F(QaRunnerTest, IfVisibleRunsACommandOnlyWhileItsNodeIsShownAndWaitForTakesAlternatives) {
    ve::Node* shown = ve::Node::create();
    shown->setName("Shown");
    scene_->addChild(shown);
    run("if-visible Shown expect-visible Shown\n"
        "if-visible Absent expect-visible Absent\n"
        "if-visible Absent wait 100\n"
        "if-visible Shown expect-hidden Shown\n"
        "if-hidden Shown expect-visible Absent\n"
        "if-hidden Absent expect-visible Shown\n"
        "wait-for Absent|Shown 1\n"
        "wait-for Absent|Other 1\n");
    EXPECT_EQ(passed_, 3) << out_.str();
    EXPECT_EQ(failed_, 2);
    EXPECT_NE(out_.str().find("FAIL line 4: if-visible Shown expect-hidden Shown"), std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("FAIL line 8: wait-for Absent|Other 1"), std::string::npos) << out_.str();

    std::vector<QaCommand> cmds;
    std::string error;
    ASSERT_TRUE(parseQaScript("wait 0.5\nwait-real 0.5\n", cmds, error)) << error;
    GameQaHost host([](const std::string&) { return true; });
    QaRunner runner(std::move(cmds), host, log_, (dir_ / "shots").string(), out_);
    // Driven by hand here, since the helper doesn't let a test look in between frames. The
    // director isn't stepped: waits are counted from the time passed to update().
    runner.update(0);
    EXPECT_FALSE(runner.wantsRealTime());
    int frames = 0;
    while (!runner.finished() && frames < 100) {
        runner.update(1.0 / 60);
        ++frames;
        // Each wait takes 30 updates, so frame 20 is in the ordinary one and frame 40 in the
        // real-time one. The request for real time has to end with the script.
        if (frames == 20) {
            EXPECT_FALSE(runner.wantsRealTime());
        }
        if (frames == 40) {
            EXPECT_TRUE(runner.wantsRealTime());
        }
    }
    EXPECT_TRUE(runner.finished());
    EXPECT_FALSE(runner.wantsRealTime());
    EXPECT_EQ(frames, 60);
}
