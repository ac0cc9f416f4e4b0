/*
 * Drives the scheduler with fixed time steps and checks when timers and per-frame updates fire, in
 * what order and with what time value. The fixture puts a ticking node on a running scene, since
 * timers of a node off stage are held. Tests schedule callbacks, step or advance the director,
 * then read what the node recorded. Other cases cover changes made during a frame, pausing with
 * the stage, odd input and the reference a scheduled target gains.
 */
#include <vector>

#include "TestSupport.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"

namespace ve {
namespace {

// Stores the time value of each call in a separate list per callback, so that a test can check
// both how often and with what value it fired.
class Ticker : public Node {
public:
    static Ticker* create() { return createAutoreleased<Ticker>(); }
    void tick(float dt) { ticks.push_back(dt); }
    void other(float dt) { others.push_back(dt); }
    void update(float dt) override { updates.push_back(dt); }
    // Removes its own timer while that timer is firing; the scheduler has to cope with the change
    // in mid-call.
    void selfUnschedule(float) {
        ++selfCalls;
        unschedule(&Ticker::selfUnschedule);
    }
    std::vector<float> ticks, others, updates;
    int selfCalls = 0;
};

class SchedulerTest : public test::CoreTest {
protected:
    // The scene has to be on stage before the node joins it, or the node's timers would stay
    // paused. The step also drains the pool, so the node is created after it and is then kept
    // alive by the scene.
    void SetUp() override {
        CoreTest::SetUp();
        scene = Scene::create();
        director()->runWithScene(scene);
        director()->step(0);
        node = Ticker::create();
        scene->addChild(node);
    }
    // Borrowed pointers: the director keeps the running scene, and the scene keeps the node.
    Scene* scene = nullptr;
    Ticker* node = nullptr;
};

struct IntervalCase {
    float interval;
    float dt;
    int frames;
    std::vector<float> expected;  // dt passed at each fire
};

// A timer adds up frame times, fires once the sum reaches the interval, passes that sum and starts
// again from zero. With interval 0.1 and dt 0.04 the sum is 0.12 after three frames, so nine
// frames give three fires. With dt 1/60 it fires on frames 6 and 12, and the 13th adds nothing.
TEST_F(SchedulerTest, FiresWhenAccumulatedTimeReachesIntervalAndPassesIt) {
    const IntervalCase cases[] = {
        {0.1f, 0.05f, 6, {0.1f, 0.1f, 0.1f}},
        {0.1f, 1.0f / 60, 13, {0.1f, 0.1f}},      // float frame sums land within tolerance
        {0.1f, 0.04f, 9, {0.12f, 0.12f, 0.12f}},  // overshoot is passed on, not carried
        {0.5f, 0.2f, 6, {0.6f, 0.6f}},
        {0.0f, 0.03f, 3, {0.03f, 0.03f, 0.03f}},  // every frame
        {0.3f, 1.0f, 2, {1.0f, 1.0f}},            // one fire per frame however late
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " dt " << c.dt);
        node->ticks.clear();
        node->schedule(&Ticker::tick, c.interval);
        for (int i = 0; i < c.frames; ++i) director()->step(c.dt);
        // Ends the case's timer, so that the next case does not inherit accumulated time or the
        // old interval.
        node->unschedule(&Ticker::tick);
        // Must abort on a mismatch, because the loop below indexes ticks by the expected size.
        ASSERT_EQ(node->ticks.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(node->ticks[i], c.expected[i], 1e-5);
    }
}

TEST_F(SchedulerTest, ReschedulingChangesIntervalWithoutDuplicating) {
    node->schedule(&Ticker::tick, 0.5f);
    node->schedule(&Ticker::tick, 0.5f);
    director()->advance(1.0f, 0.1f);
    // Ten frames of 0.1 s hold two intervals of 0.5 s; a duplicated timer would have given four
    // ticks.
    EXPECT_EQ(node->ticks.size(), 2u);

    node->ticks.clear();
    // Scheduling the same method again replaces its interval: 1.0 / 0.2 gives five ticks, still
    // from a single timer.
    node->schedule(&Ticker::tick, 0.2f);
    EXPECT_EQ(director()->getScheduler()->getTimerCount(), 1u);
    director()->advance(1.0f, 0.1f);
    EXPECT_EQ(node->ticks.size(), 5u);

    node->schedule(&Ticker::other, 0.2f);  // another selector is its own timer
    EXPECT_EQ(director()->getScheduler()->getTimerCount(), 2u);
}

TEST_F(SchedulerTest, ScheduleOnceRepeatAndDelay) {
    node->scheduleOnce(&Ticker::tick, 0.3f);
    node->schedule(&Ticker::other, 0.1f, 2, 0.5f);  // first at 0.5, then two more every 0.1
    director()->advance(2.0f, 0.1f);
    ASSERT_EQ(node->ticks.size(), 1u);
    EXPECT_NEAR(node->ticks[0], 0.3f, 1e-5);
    ASSERT_EQ(node->others.size(), 3u);
    // The first fire reports the whole delay as its time value, the later ones the interval.
    EXPECT_NEAR(node->others[0], 0.5f, 1e-5);
    EXPECT_NEAR(node->others[1], 0.1f, 1e-5);
    // A one-shot timer removes itself after firing, so nothing needs to be unscheduled.
    EXPECT_FALSE(node->isScheduled(&Ticker::tick));
}

TEST_F(SchedulerTest, UpdateRunsEveryFrameAndTimersInSchedulingOrder) {
    std::vector<std::string> order;
    // Function timers are told apart by their key, so "t" and "t2" are separate timers on one
    // node.
    node->schedule([&](float) { order.push_back("timer"); }, "t", 0);
    node->scheduleUpdate();
    node->schedule([&](float) { order.push_back("timer2"); }, "t2", 0);
    director()->step(0.25f);
    ASSERT_EQ(node->updates.size(), 1u);
    EXPECT_FLOAT_EQ(node->updates[0], 0.25f);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "timer2"}));
    node->unscheduleUpdate();
    director()->step(0.25f);
    EXPECT_EQ(node->updates.size(), 1u);
}

// Lower priority numbers run first. In the first frame b (-1) runs before a (5) and adds c (-10),
// which has to wait although it sorts ahead of both. The second frame runs c, b, a; b schedules c
// once more there, but c still runs once.
TEST_F(SchedulerTest, UpdatesRunByPriorityAndOnesAddedMidFrameWaitForTheNext) {
    std::vector<std::string> order;
    RefPtr<Ticker> a(Ticker::create()), b(Ticker::create()), c(Ticker::create());
    auto* s = director()->getScheduler();
    s->scheduleUpdate(Callback<float>::function([&](float) { order.push_back("a"); }, a.get()), a.get(), 5,
                      false);
    s->scheduleUpdate(Callback<float>::function(
                          [&](float) {
                              order.push_back("b");
                              s->scheduleUpdate(
                                  Callback<float>::function([&](float) { order.push_back("c"); }, c.get()),
                                  c.get(), -10, false);
                          },
                          b.get()),
                      b.get(), -1, false);
    director()->step(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    order.clear();
    director()->step(0.1f);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(SchedulerTest, UnschedulingInsideTheCallbackStopsIt) {
    node->schedule(&Ticker::selfUnschedule, 0);
    director()->advance(0.5f, 0.1f);
    EXPECT_EQ(node->selfCalls, 1);
}

TEST_F(SchedulerTest, TimerAddedDuringAFrameStartsCountingNextFrame) {
    // The adder fires in both frames. The first adds the tick timer, which starts in the second;
    // scheduling it again there does not produce an extra tick.
    node->schedule([this](float) { node->schedule(&Ticker::tick, 0); }, "adder", 0);
    director()->step(0.1f);
    EXPECT_TRUE(node->ticks.empty());
    director()->step(0.1f);
    EXPECT_EQ(node->ticks.size(), 1u);
}

TEST_F(SchedulerTest, PausedOffStageAndResumedOnEnter) {
    // Holds the node through the steps and removals below, when neither the pool nor a scene owns
    // it.
    RefPtr<Ticker> keep(Ticker::create());
    Ticker* offstage = keep.get();
    offstage->schedule(&Ticker::tick, 0.1f);  // not on stage yet: held
    offstage->scheduleUpdate();
    director()->advance(0.5f, 0.1f);
    EXPECT_TRUE(offstage->ticks.empty());
    EXPECT_TRUE(offstage->updates.empty());

    scene->addChild(offstage);
    // Two frames give two ticks: the half second spent off stage has not been added to the timer.
    director()->advance(0.2f, 0.1f);
    EXPECT_EQ(offstage->ticks.size(), 2u);

    // Removing without cleanup pauses; re-adding resumes with the accumulated time kept.
    offstage->removeFromParent(false);
    director()->advance(1.0f, 0.1f);
    EXPECT_EQ(offstage->ticks.size(), 2u);
    scene->addChild(offstage);
    director()->step(0.1f);
    EXPECT_EQ(offstage->ticks.size(), 3u);

    // Removal with cleanup stops everything.
    offstage->removeFromParent();
    EXPECT_FALSE(offstage->isScheduled(&Ticker::tick));
}

TEST_F(SchedulerTest, SceneLeavingStagePausesItsDescendants) {
    auto* layer = Layer::create();
    RefPtr<Ticker> child(Ticker::create());  // outlives its scene
    layer->addChild(child.get());
    scene->addChild(layer);
    child->schedule(&Ticker::tick, 0);
    // The switch is deferred. The child still ticks once in the next frame, then the old scene
    // leaves the stage and the second step adds nothing.
    director()->replaceScene(Scene::create());
    director()->step(0.1f);  // switch happens after this frame's timers
    EXPECT_EQ(child->ticks.size(), 1u);
    director()->step(0.1f);
    EXPECT_EQ(child->ticks.size(), 1u);
}

TEST_F(SchedulerTest, BadInputIsHarmless) {
    node->unschedule(&Ticker::tick);  // never scheduled
    node->unschedule("nothing");
    node->unscheduleUpdate();
    node->unscheduleAllSelectors();
    auto* s = director()->getScheduler();
    s->unscheduleAllForTarget(nullptr);
    s->schedule(Callback<float>(), node, 0.1f, false);  // empty callback ignored
    // A null target is ignored in the same way as an empty callback, so the timer count stays at
    // zero.
    s->schedule(Callback<float>(node, &Ticker::tick), nullptr, 0.1f, false);
    EXPECT_EQ(s->getTimerCount(), 0u);

    // A negative or NaN interval means every frame.
    node->schedule(&Ticker::tick, -5.0f);
    director()->step(0.1f);
    EXPECT_EQ(node->ticks.size(), 1u);
}

TEST_F(SchedulerTest, TargetStaysAliveWhileScheduled) {
    auto* t = Ticker::create();
    t->retain();
    t->schedule(&Ticker::tick, 0);
    EXPECT_EQ(t->getReferenceCount(), 3u);  // creator, pool, scheduler
    // The scheduler gives its reference back at once, not at the end of the frame. It held one
    // even though this node was never on stage.
    t->unscheduleAllSelectors();
    EXPECT_EQ(t->getReferenceCount(), 2u);
    t->release();
}

}  // namespace
}  // namespace ve
