/*
 * Checks how timed actions change a node as the director is stepped by hand with chosen frame
 * lengths. The fixture puts a recording node on a running scene, each test attaches actions, and
 * the director's steps drive them, so results depend on the step sizes passed in and not on real
 * time. Expected values are worked out from elapsed time over duration, with leftover time handed
 * on inside sequences and repeats. Later tests remove nodes or stop actions from inside callbacks,
 * reading the outcome from a report that outlives the node.
 */
#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "engine/core/ActionManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Scene.h"

namespace ve {
namespace {

// The node under test also serves as the callback recorder. The callback does no counting itself:
// done() copies whatever frame holds at that moment, so doneAt is meaningful only if the stepping
// code advances frame before each step.
class Target : public Node {
public:
    static Target* create() { return createAutoreleased<Target>(); }
    void done() { doneAt.push_back(frame); }
    void doneN(Node* n) { nodes.push_back(n); }
    int frame = 0;
    std::vector<int> doneAt;
    std::vector<Node*> nodes;
};

class ActionTest : public test::CoreTest {
protected:
    // The scene becomes the running one during step(0), not in runWithScene. Adding the node after
    // that step means it enters at once, so an action started by a test advances from the very
    // next step.
    void SetUp() override {
        CoreTest::SetUp();
        scene = Scene::create();
        director()->runWithScene(scene);
        director()->step(0);
        node = Target::create();
        scene->addChild(node);
    }
    // Steps frames of dt, counting them on the node, until the node has no action (or a cap).
    int framesUntilIdle(float dt, int cap = 1000) {
        int frames = 0;
        // The frame number goes up before the step, so a callback fired inside that step records
        // the number of the current frame, counted from 1. The cap ends the loop for an action
        // that never finishes; the return value then equals cap.
        while (node->getNumberOfRunningActions() > 0 && frames < cap) {
            ++node->frame;
            director()->step(dt);
            ++frames;
        }
        return frames;
    }
    Scene* scene = nullptr;
    Target* node = nullptr;
};

// The frame count is the duration divided by dt, rounded up, with a minimum of one. For 1.0 at
// 0.3, three frames reach only 0.9, so a fourth is needed and overshoots to 1.2. A zero duration
// still takes one frame. The end position is compared exactly, so an overshoot or float error must
// not leak into it.
TEST_F(ActionTest, IntervalActionEndsExactlyAtItsDuration) {
    struct Case {
        float duration, dt;
        int frames;
    } cases[] = {
        {0.5f, 0.1f, 5}, {0.5f, 1.0f / 60, 30}, {1.0f, 0.3f, 4}, {0.2f, 1.0f, 1}, {0.0f, 0.1f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << " dt " << c.dt);
        // MoveBy is relative, so the previous case's offset has to be cleared first.
        node->setPosition(0, 0);
        node->runAction(MoveBy::create(c.duration, {100, -50}));
        EXPECT_EQ(framesUntilIdle(c.dt), c.frames);
        EXPECT_EQ(node->getPosition(), Vec2(100, -50));  // exactly, not approximately
    }
}

// Progress builds up across steps: 0.25 of 1 s gives x = 25, and the next 0.5 brings the total to
// 0.75 and x = 75.
TEST_F(ActionTest, IntervalActionProgressIsElapsedOverDuration) {
    node->runAction(MoveTo::create(1.0f, {100, 0}));
    director()->step(0.25f);
    EXPECT_NEAR(node->getPositionX(), 25, 1e-4);
    director()->step(0.5f);
    EXPECT_NEAR(node->getPositionX(), 75, 1e-4);
}

TEST_F(ActionTest, SequenceHandsTheRemainderToItsNextAction) {
    // 0.3 + 0.2 at dt 0.25: the second frame finishes the first move and 0.2 of the second.
    node->runAction(Sequence::create(MoveBy::create(0.3f, {30, 0}), MoveBy::create(0.2f, {0, 20}),
                                     CallFunc::create(node, &Target::done)));
    ++node->frame;
    director()->step(0.25f);
    // The first move is 0.25 / 0.3 done, and 30 times that is 25. The second has not started, so y
    // is exactly 0.
    EXPECT_NEAR(node->getPositionX(), 25, 1e-4);
    EXPECT_EQ(node->getPositionY(), 0);
    ++node->frame;
    director()->step(0.25f);
    EXPECT_EQ(node->getPosition(), Vec2(30, 20));
    // The callback takes no time, so it runs in the same frame that ends the second move, frame 2,
    // and the sequence is gone by the end of that step.
    EXPECT_EQ(node->doneAt, std::vector<int>{2});
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Each delay is five frames of 0.1, so the callbacks land on frames 5 and 10. A callback that cost
// a frame of its own would shift the second entry and the total.
TEST_F(ActionTest, SequenceCallbackFiresOnTheFrameItsDelayEnds) {
    node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create(node, &Target::done),
                                     DelayTime::create(0.5f), CallFunc::create(node, &Target::done)));
    EXPECT_EQ(framesUntilIdle(0.1f), 10);
    EXPECT_EQ(node->doneAt, (std::vector<int>{5, 10}));
}

// The step sizes cover half a round, one round and more than all rounds together. With dt 1.0, the
// three rounds of 0.1 s fit in a single step, yet the callback must still fire three times and x
// must reach 30. With a count of 0, nothing fires and x stays 0.
TEST_F(ActionTest, RepeatRunsExactlyItsCount) {
    struct Case {
        unsigned times;
        float dt;
    } cases[] = {{3, 0.05f}, {3, 0.1f}, {3, 1.0f}, {1, 0.1f}, {0, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "times " << c.times << " dt " << c.dt);
        node->doneAt.clear();
        node->setPosition(0, 0);
        node->runAction(Repeat::create(
            Sequence::create(MoveBy::create(0.1f, {10, 0}), CallFunc::create(node, &Target::done)), c.times));
        framesUntilIdle(c.dt);
        EXPECT_EQ(node->doneAt.size(), c.times);
        EXPECT_FLOAT_EQ(node->getPositionX(), 10.0f * c.times);
    }
}

// Two hops in 1 s last 0.5 s each, so the peak comes at 0.25 s with y = 10 + 50 = 60, and the node
// is back at y = 10 at 0.5 s.
TEST_F(ActionTest, JumpByEndsAtItsDeltaAndHopsInBetween) {
    node->setPosition(10, 10);
    node->runAction(JumpBy::create(1.0f, {40, 0}, 50, 2));
    director()->step(0.25f);  // top of the first hop
    EXPECT_NEAR(node->getPositionY(), 60, 1e-3);
    director()->step(0.25f);  // between hops: on the ground
    EXPECT_NEAR(node->getPositionY(), 10, 1e-3);
    director()->advance(0.5f, 1.0f / 60);
    EXPECT_EQ(node->getPosition(), Vec2(50, 10));

    // JumpTo takes an absolute end point, here reached from (50, 10). A dt of 0.07 does not divide
    // 0.5, so the eighth frame overshoots (0.56) and the landing must still be exact.
    node->runAction(JumpTo::create(0.5f, {0, 0}, 20, 3));
    framesUntilIdle(0.07f);
    EXPECT_EQ(node->getPosition(), Vec2(0, 0));
}

// At 100 points a second, 0.5 s gives 40 for the full round plus 10 from the next. The 1.3 s step
// adds 130, for 180. Dropping the leftover at a round's end would make the position fall behind.
TEST_F(ActionTest, RepeatForeverCarriesLeftoverTimeIntoTheNextRound) {
    node->runAction(RepeatForever::create(MoveBy::create(0.4f, {40, 0})));
    director()->step(0.5f);  // one round plus 0.1 of the next
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    director()->step(1.3f);  // three more rounds and a quarter
    EXPECT_NEAR(node->getPositionX(), 180, 1e-3);
    // This action never finishes by itself, so it has to be stopped explicitly.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestAction) {
    node->runAction(
        Spawn::create(ScaleTo::create(0.2f, 2.0f), RotateBy::create(0.4f, 90), FadeOut::create(0.1f)));
    director()->step(0.1f);
    EXPECT_EQ(node->getOpacity(), 0);
    director()->step(0.1f);
    EXPECT_EQ(node->getScaleX(), 2.0f);
    EXPECT_NEAR(node->getRotation(), 45, 1e-3);
    EXPECT_EQ(framesUntilIdle(0.1f), 2);
    EXPECT_EQ(node->getRotation(), 90);
}

TEST_F(ActionTest, FadesScalesAndRotations) {
    node->runAction(Sequence::create(FadeOut::create(0.2f), FadeIn::create(0.2f)));
    director()->step(0.1f);
    // Half of 255 is 127.5, so the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    framesUntilIdle(0.1f);
    EXPECT_EQ(node->getOpacity(), 255);
    // Separate runAction calls run side by side, unlike the steps of a sequence, so one 0.1 s
    // frame completes all three.
    node->runAction(FadeTo::create(0.1f, 40));
    node->runAction(ScaleTo::create(0.1f, 0.5f, 3.0f));
    node->runAction(RotateBy::create(0.1f, -30));
    EXPECT_EQ(node->getNumberOfRunningActions(), 3u);
    framesUntilIdle(0.1f);
    EXPECT_EQ(node->getOpacity(), 40);
    EXPECT_EQ(node->getScaleX(), 0.5f);
    EXPECT_EQ(node->getScaleY(), 3.0f);
    EXPECT_EQ(node->getRotation(), -30);
}

// Both callbacks are instantaneous, so one step runs the whole sequence.
TEST_F(ActionTest, CallFuncNPassesTheNodeAndFunctionFormsWork) {
    int calls = 0;
    node->runAction(
        Sequence::create(CallFuncN::create(node, &Target::doneN), CallFunc::create([&] { ++calls; })));
    director()->step(0.1f);
    EXPECT_EQ(node->nodes, std::vector<Node*>{node});
    EXPECT_EQ(calls, 1);
}

// A node that removes itself (with cleanup) inside its own action callback
// must stay alive until the callback returns.
class SelfRemover : public Node {
public:
    // Kept outside the node so that it can be read after the node's destruction.
    // runningAfterRemoval starts as true so that a bye() that never ran cannot pass the test's
    // false check.
    struct Report {
        bool destroyed = false;
        bool aliveAfterRemoval = false;
        bool runningAfterRemoval = true;
    };
    static SelfRemover* create(Report* r) {
        auto* n = createAutoreleased<SelfRemover>();
        n->report_ = r;
        return n;
    }
    // Writes through report_, so the node must be made by create(), and the report must outlive
    // it.
    ~SelfRemover() override { report_->destroyed = true; }
    void bye() {
        removeFromParent();
        setPosition(1, 2);  // members still usable
        // The destroyed flag is tested first, so the position is read only if the destructor has
        // not yet run.
        report_->aliveAfterRemoval = !report_->destroyed && getPosition() == Vec2(1, 2);
        report_->runningAfterRemoval = isRunning();
    }

private:
    Report* report_ = nullptr;
};

// The trailing MoveBy is still pending when bye() runs in the second frame, so the node leaves in
// the middle of its sequence. It must survive the callback but be destroyed by the time that step
// returns.
TEST_F(ActionTest, NodeRemovingItselfInItsCallbackSurvivesUntilItReturns) {
    SelfRemover::Report r;
    auto* n = SelfRemover::create(&r);
    scene->addChild(n);
    n->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create(n, &SelfRemover::bye),
                                  MoveBy::create(1, {5, 5})));
    director()->step(0.05f);
    EXPECT_FALSE(r.destroyed);
    director()->step(0.05f);
    EXPECT_TRUE(r.aliveAfterRemoval);
    EXPECT_FALSE(r.runningAfterRemoval);
    EXPECT_TRUE(r.destroyed);  // gone once the frame let go of it
}

TEST_F(ActionTest, NodeRemovingItselfInItsTimerSurvivesUntilItReturns) {
    SelfRemover::Report r;
    auto* n = SelfRemover::create(&r);
    scene->addChild(n);
    // The lambda captures a raw pointer and holds no reference, so it does not keep the node alive
    // by itself.
    n->schedule([n](float) { n->bye(); }, "bye", 0.1f);
    director()->step(0.1f);
    EXPECT_TRUE(r.aliveAfterRemoval);
    EXPECT_TRUE(r.destroyed);
}

TEST_F(ActionTest, RemoveSelfRemovesTheNodeAtTheEndOfTheSequence) {
    SelfRemover::Report r;
    auto* n = SelfRemover::create(&r);
    scene->addChild(n);
    n->runAction(Sequence::create(MoveBy::create(0.2f, {1, 1}), RemoveSelf::create()));
    director()->step(0.1f);
    EXPECT_EQ(n->getParent(), scene);
    director()->step(0.1f);
    EXPECT_TRUE(r.destroyed);
    // The one child left is the fixture's own node.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

// A waiting action counts as running, but time spent off stage does not advance it: after 1 s x is
// still 0, and the full 0.2 s is needed once the node has entered. Nothing here retains the node
// meanwhile, so the test also relies on it surviving those frames with an action pending.
TEST_F(ActionTest, ActionsOfAnOffStageNodeWaitUntilItEnters) {
    auto* off = Target::create();
    off->runAction(MoveBy::create(0.2f, {10, 0}));
    EXPECT_EQ(off->getNumberOfRunningActions(), 1u);
    director()->advance(1.0f, 0.1f);
    EXPECT_EQ(off->getPositionX(), 0);
    scene->addChild(off);
    director()->advance(0.2f, 0.1f);
    EXPECT_EQ(off->getPositionX(), 10);
    EXPECT_EQ(off->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, StopActionByPointerAndTag) {
    Action* a = node->runAction(MoveBy::create(1, {10, 0}));
    Action* b = node->runAction(RotateBy::create(1, 10));
    // The tag is set after the action started, so lookup must use the tag's current value.
    b->setTag(7);
    EXPECT_EQ(node->getActionByTag(7), b);
    node->stopAction(a);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Stopping what is not running, twice, or null: nothing happens.
    node->stopAction(a);
    node->stopActionByTag(7);
    node->stopAction(nullptr);
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    // Shows that a stopped action no longer moves the node, beyond being absent from the count.
    director()->step(0.1f);
    EXPECT_EQ(node->getPositionX(), 0);
}

// The callback stops the very sequence that is being stepped, along with a second action on the
// same node. The move after the callback must not run, neither from the rest of this frame nor in
// the next one, so x stays 0.
TEST_F(ActionTest, StoppingAllActionsFromACallbackMidSequence) {
    node->runAction(Sequence::create(CallFunc::create([this] { node->stopAllActions(); }),
                                     MoveBy::create(0.1f, {10, 0})));
    node->runAction(MoveBy::create(0.1f, {0, 10}));
    director()->step(0.1f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    director()->step(0.1f);
    EXPECT_EQ(node->getPositionX(), 0);
}

}  // namespace
}  // namespace ve
