/*
 * Checks what the director does in one frame and in which order, mostly by comparing a shared log
 * of strings. Traced nodes and a recording renderer append to that log as they enter, exit, draw
 * or begin and end a frame, so one vector comparison fixes the whole order. Scene changes are only
 * requested by a call and take effect in the next step, which is why tests often step by 0 and
 * clear the log before the part they measure. Other tests cover time steps, the test clock,
 * pausing and the application delegate.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Layer.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scene.h"

namespace ve {
namespace {

using Log = std::vector<std::string>;

// Each hook logs before calling the base, and the base call is what reaches the children, so a
// parent's entry comes before its child's. Calling the base first would reverse the order in the
// expected logs.
class Tracer : public Node {
public:
    static Tracer* create(std::string name, Log* log) {
        auto* t = createAutoreleased<Tracer>();
        t->name = std::move(name);
        t->log = log;
        return t;
    }
    void onEnter() override {
        log->push_back(name + ":enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        log->push_back(name + ":finish");
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        log->push_back(name + ":exit");
        Node::onExit();
    }
    // There is no base call here, yet the child's draw is still logged, so visiting children does
    // not depend on draw().
    void draw(Renderer*, const AffineTransform&) override { log->push_back(name + ":draw"); }
    std::string name;
    Log* log = nullptr;
};

// The scene itself logs nothing; its root node carries the scene's name, so "a:enter" comes from
// that root.
class TraceScene : public Scene {
public:
    static TraceScene* create(std::string name, Log* log) {
        auto* s = createAutoreleased<TraceScene>();
        auto* root = Tracer::create(name, log);
        root->addChild(Tracer::create(name + ".child", log));
        s->addChild(root);
        return s;
    }
};

// Marks only the frame's edges, so the nodes' draw entries must fall between "begin" and "end".
class RecordingRenderer : public Renderer {
public:
    explicit RecordingRenderer(Log* l) : log(l) {}
    void beginFrame() override { log->push_back("begin"); }
    void endFrame() override { log->push_back("end"); }
    Log* log;
};

class DirectorTest : public test::CoreTest {
protected:
    Log log;
};

TEST_F(DirectorTest, SceneSwitchHappensNextFrameOldExitsBeforeNewEnters) {
    director()->runWithScene(TraceScene::create("a", &log));
    // The scene is only queued at this point; the step below makes it the running one.
    EXPECT_EQ(director()->getRunningScene(), nullptr);
    director()->step(0.1f);
    EXPECT_EQ(log, (Log{"a:enter", "a.child:enter", "a:finish", "a.child:finish"}));

    log.clear();
    Scene* b = TraceScene::create("b", &log);
    director()->replaceScene(b);
    EXPECT_TRUE(log.empty());
    director()->step(0.1f);
    EXPECT_EQ(log, (Log{"a:exit", "a.child:exit", "b:enter", "b.child:enter", "b:finish", "b.child:finish"}));
    EXPECT_EQ(director()->getRunningScene(), b);
    EXPECT_TRUE(b->isRunning());
}

TEST_F(DirectorTest, FrameOrderQueueSchedulerSwitchDrawPool) {
    RecordingRenderer renderer(&log);
    director()->setRenderer(&renderer);
    auto* scene = TraceScene::create("s", &log);
    director()->runWithScene(scene);
    director()->step(0);
    // Drops the entries made by the first scene's entrance, leaving only the frame under test.
    log.clear();

    director()->replaceScene(TraceScene::create("n", &log));
    MainThreadQueue::getInstance()->post([this] { log.push_back("async"); });
    // An interval of 0 fires on every frame. The timer belongs to the outgoing scene, so its entry
    // shows that timers run before the switch.
    scene->schedule([this](float) { log.push_back("timer"); }, "t", 0);
    auto* pooled = Node::create();
    // Adds a second reference to the one the pool will release. The count falls from 2 to 1 only
    // when the pool drains, so the check after the step shows that this happened within the frame.
    pooled->retain();
    director()->step(0.1f);
    EXPECT_EQ(pooled->getReferenceCount(), 1u);  // pool drained at the end of the frame
    pooled->release();
    // The old scene has no draw entry: the switch comes before drawing, so the new scene is drawn
    // in the very frame in which it enters.
    EXPECT_EQ(log, (Log{"async", "timer", "s:exit", "s.child:exit", "n:enter", "n.child:enter", "n:finish",
                        "n.child:finish", "begin", "n:draw", "n.child:draw", "end"}));
}

// Negative values, NaN and minus infinity become 0, while huge values and plus infinity are cut to
// kMaxDelta. The clock must move by the corrected delta, not the one passed in: 0.1 gives 100000
// microseconds and -1 gives none.
TEST_F(DirectorTest, StepSanitisesDeltaAndAdvancesTheTestClock) {
    director()->runWithScene(Scene::create());
    struct Case {
        float dt, expected;
    } cases[] = {
        {0.1f, 0.1f},
        {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {1e9f, Director::kMaxDelta},
        {std::numeric_limits<float>::infinity(), Director::kMaxDelta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        int64_t before = Clock::nowMicros();
        director()->step(c.dt);
        EXPECT_FLOAT_EQ(director()->getDeltaTime(), c.expected);
        EXPECT_EQ(Clock::nowMicros() - before, std::llround(c.expected * 1e6));
    }
}

TEST_F(DirectorTest, AdvanceStepsWholeFramesAndTheRemainder) {
    auto* scene = Scene::create();
    director()->runWithScene(scene);
    director()->step(0);
    std::vector<float> dts;
    scene->schedule([&](float dt) { dts.push_back(dt); }, "t", 0);
    int64_t before = Clock::nowMicros();
    director()->advance(0.25f, 0.1f);
    // 0.25 splits into 0.1, 0.1 and a last short frame of 0.05, so the total time is exact and not
    // rounded up to whole frames.
    ASSERT_EQ(dts.size(), 3u);
    EXPECT_NEAR(dts[2], 0.05f, 1e-6);
    EXPECT_EQ(Clock::nowMicros() - before, 250000);
    director()->advance(-1.0f);  // nothing
    EXPECT_EQ(dts.size(), 3u);

    // Sixty frames of 1/60 s move the clock by one second, without rounding drift.
    before = Clock::nowMicros();
    director()->advance(60.0f);
    // The tolerance covers the entire 60 s. A frame of 1/60 s is 16666.67 microseconds, so
    // rounding each one to 16667 would gain about 1200 and fail.
    EXPECT_NEAR(static_cast<double>(Clock::nowMicros() - before), 60e6, 2.0);
}

TEST_F(DirectorTest, StoppedAnimationNeitherTicksNorDraws) {
    RecordingRenderer renderer(&log);
    director()->setRenderer(&renderer);
    auto* scene = Scene::create();
    director()->runWithScene(scene);
    director()->step(0);
    int ticks = 0;
    scene->schedule([&](float) { ++ticks; }, "t", 0);
    log.clear();
    director()->stopAnimation();
    EXPECT_FALSE(director()->isAnimating());
    // While stopped, the second requested here is lost and not saved up: after the restart a
    // single step gives one tick, not eleven.
    director()->advance(1.0f, 0.1f);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(log.empty());
    director()->startAnimation();
    director()->step(0.1f);
    EXPECT_EQ(ticks, 1);
    // The scene is empty, so the frame's edges are the only entries.
    EXPECT_EQ(log, (Log{"begin", "end"}));
}

TEST_F(DirectorTest, ScenesAndLayersCoverTheDesignCanvas) {
    auto* scene = Scene::create();
    auto* layer = Layer::create();
    EXPECT_EQ(scene->getContentSize(), Size(640, 960));
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(director()->getWinSize(), Size(640, 960));
    director()->replaceScene(nullptr);  // ignored
    EXPECT_EQ(director()->getNextScene(), nullptr);
}

// Forwards background and foreground changes to the director, so isAnimating() shows whether a
// call through the base pointer reached this class.
class App : public ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return launched = true; }
    void applicationDidEnterBackground() override { Director::getInstance()->stopAnimation(); }
    void applicationWillEnterForeground() override { Director::getInstance()->startAnimation(); }
    bool launched = false;
};

TEST_F(DirectorTest, ApplicationDelegateIsTheCurrentOne) {
    EXPECT_EQ(ApplicationDelegate::getInstance(), nullptr);
    {
        // Constructing the object is enough to register it, and leaving the block clears the
        // registration, so the instance is valid only during the object's lifetime.
        App app;
        EXPECT_EQ(ApplicationDelegate::getInstance(), &app);
        EXPECT_TRUE(ApplicationDelegate::getInstance()->applicationDidFinishLaunching());
        ApplicationDelegate::getInstance()->applicationDidEnterBackground();
        EXPECT_FALSE(director()->isAnimating());
        ApplicationDelegate::getInstance()->applicationWillEnterForeground();
        EXPECT_TRUE(director()->isAnimating());
    }
    EXPECT_EQ(ApplicationDelegate::getInstance(), nullptr);
}

}  // namespace
}  // namespace ve
