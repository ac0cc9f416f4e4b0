/*
 * Checks how the touch dispatcher picks the receivers of a touch and how window pixels become
 * design points. Targeted handlers are asked one touch at a time in priority order; a handler that
 * claims a touch gets its later events, and one that also swallows it hides it from those behind.
 * Standard handlers receive the remaining touches as a set. The handlers write to a shared log,
 * which the tests compare with an expected sequence after simulating touches through the director.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/core/TouchDispatcher.h"

namespace ve {
namespace {

using Log = std::vector<std::string>;

// A targeted handler that records what it gets and claims touches when told to.
class Recorder : public Ref, public TargetedTouchDelegate {
public:
    static Recorder* create(std::string name, Log* log, bool claims = true) {
        auto* r = createAutoreleased<Recorder>();
        r->name = std::move(name);
        r->log = log;
        r->claims = claims;
        return r;
    }
    bool init() { return true; }
    // The hook runs after the entry is logged and before claims is read. It can therefore change
    // the answer for the touch in hand, or alter the dispatcher's handlers in the middle of a
    // dispatch.
    bool onTouchBegan(Touch*) override {
        log->push_back(name + ":began");
        if (onBegan) onBegan();
        return claims;
    }
    void onTouchMoved(Touch*) override { log->push_back(name + ":moved"); }
    void onTouchEnded(Touch*) override { log->push_back(name + ":ended"); }
    void onTouchCancelled(Touch*) override { log->push_back(name + ":cancelled"); }

    std::string name;
    // Borrowed from the test fixture, which outlives the handlers' use of it.
    Log* log = nullptr;
    bool claims = true;
    // Optional; an empty function means that nothing extra happens.
    std::function<void()> onBegan;
};

class Multi : public Ref, public StandardTouchDelegate {
public:
    static Multi* create(Log* log) {
        auto* m = createAutoreleased<Multi>();
        m->log = log;
        return m;
    }
    bool init() { return true; }
    void onTouchesBegan(const std::vector<Touch*>& t) override { record("began", t); }
    void onTouchesMoved(const std::vector<Touch*>& t) override { record("moved", t); }
    void onTouchesEnded(const std::vector<Touch*>& t) override { record("ended", t); }
    // Joins the touch IDs without a separator, so touches 1 and 2 in one call read "12". Two
    // separate calls would leave two entries, which shows whether the touches arrived together.
    void record(const std::string& phase, const std::vector<Touch*>& t) {
        std::string ids;
        for (Touch* x : t) ids += std::to_string(x->getID());
        log->push_back("multi:" + phase + ":" + ids);
    }
    Log* log = nullptr;
};

class TouchTest : public test::CoreTest {
protected:
    TouchDispatcher* dispatcher() { return director()->getTouchDispatcher(); }
    // Handlers keep a pointer to this. As a fixture member it still exists when the base TearDown
    // resets the director.
    Log log;
};

TEST_F(TouchTest, AskedInAscendingPriorityTiesInRegistrationOrder) {
    // Nobody claims, so everyone is asked.
    dispatcher()->addTargetedDelegate(Recorder::create("zero", &log, false), 0, true);
    // Smaller numbers are asked first: -1282, then both at -128, then both at 0. Within a tie the
    // earlier registration wins, so menu precedes menu2.
    dispatcher()->addTargetedDelegate(Recorder::create("menu", &log, false), -128, true);
    dispatcher()->addTargetedDelegate(Recorder::create("modal", &log, false), -1282, true);
    dispatcher()->addTargetedDelegate(Recorder::create("zero2", &log, false), 0, true);
    dispatcher()->addTargetedDelegate(Recorder::create("menu2", &log, false), -128, true);
    director()->tap({10, 10});
    // The tap also ends the touch, but nobody claimed it, so there are no "ended" entries.
    EXPECT_EQ(log, (Log{"modal:began", "menu:began", "menu2:began", "zero:began", "zero2:began"}));
}

TEST_F(TouchTest, ClaimingSwallowerHidesTheTouchFromLaterHandlers) {
    // The last argument asks for swallowing, which takes effect only together with a claim. passer
    // declines, so the touch goes on; claimer takes it without swallowing; swallower takes it and
    // stops it, so hidden is never asked.
    dispatcher()->addTargetedDelegate(Recorder::create("passer", &log, false), -10, true);
    dispatcher()->addTargetedDelegate(Recorder::create("claimer", &log, true), 0, false);
    dispatcher()->addTargetedDelegate(Recorder::create("swallower", &log, true), 5, true);
    dispatcher()->addTargetedDelegate(Recorder::create("hidden", &log, true), 10, true);
    director()->touchBegin({1, 1});
    director()->touchMove({2, 2});
    director()->touchEnd({2, 2});
    EXPECT_EQ(log, (Log{"passer:began", "claimer:began", "swallower:began", "claimer:moved",
                        "swallower:moved", "claimer:ended", "swallower:ended"}));
}

TEST_F(TouchTest, OnlyClaimersGetLaterEvents) {
    auto* a = Recorder::create("a", &log, false);
    auto* b = Recorder::create("b", &log, true);
    dispatcher()->addTargetedDelegate(a, 0, false);
    dispatcher()->addTargetedDelegate(b, 1, false);
    director()->handleTouchesBegin({1}, {{0, 0}});
    // Cancelling reaches b, which claimed the touch, and also ends finger 1. The end that follows
    // is thus for an unknown finger, just like the move of finger 9, which never began.
    director()->handleTouchesCancel({1}, {{0, 0}});
    EXPECT_EQ(log, (Log{"a:began", "b:began", "b:cancelled"}));
    // Events of unknown fingers are ignored.
    log.clear();
    director()->handleTouchesEnd({1}, {{0, 0}});
    director()->handleTouchesMove({9}, {{0, 0}});
    EXPECT_TRUE(log.empty());
}

TEST_F(TouchTest, StandardHandlersGetUnswallowedTouchesAsSets) {
    auto* swallower = Recorder::create("sw", &log, false);
    dispatcher()->addTargetedDelegate(swallower, 0, true);
    dispatcher()->addStandardDelegate(Multi::create(&log), 0);
    director()->handleTouchesBegin({1, 2}, {{0, 0}, {5, 5}});
    // The targeted handler is asked once per touch and declines both; the standard handler then
    // gets the two in a single call.
    EXPECT_EQ(log, (Log{"sw:began", "sw:began", "multi:began:12"}));

    // Touch 3 is claimed and swallowed; only 4 reaches the multi-touch handler.
    log.clear();
    // Flips the answer before it is returned. claims starts as false, so touch 3 turns it to true
    // and is claimed, and touch 4 turns it back to false and passes on.
    swallower->onBegan = [&] { swallower->claims = !swallower->claims; };
    director()->handleTouchesBegin({3, 4}, {{0, 0}, {1, 1}});
    director()->handleTouchesMove({3, 4}, {{0, 1}, {1, 2}});
    director()->handleTouchesEnd({3, 4}, {{0, 1}, {1, 2}});
    EXPECT_EQ(log, (Log{"sw:began", "sw:began", "multi:began:4", "sw:moved", "multi:moved:4", "sw:ended",
                        "multi:ended:4"}));
}

TEST_F(TouchTest, HandlersAddedDuringADispatchWaitForTheNextTouch) {
    auto* late = Recorder::create("late", &log, true);
    auto* first = Recorder::create("first", &log, false);
    // The priority of -100 would put late ahead of first, yet it must not see the touch that is
    // being dispatched.
    first->onBegan = [&] { dispatcher()->addTargetedDelegate(late, -100, true); };
    dispatcher()->addTargetedDelegate(first, 0, true);
    director()->tap({0, 0});
    EXPECT_EQ(log, (Log{"first:began"}));
    log.clear();
    // Cleared so that the second tap has no side effects. That tap is claimed and swallowed by
    // late, so first is not asked.
    first->onBegan = nullptr;
    director()->tap({0, 0});
    EXPECT_EQ(log, (Log{"late:began", "late:ended"}));
}

TEST_F(TouchTest, HandlerRemovedDuringADispatchGetsNothingMore) {
    auto* victim = Recorder::create("victim", &log, true);
    auto* remover = Recorder::create("remover", &log, false);
    // The remover comes first by priority, so the victim is gone before its turn although it was
    // registered when the touch began.
    remover->onBegan = [&] { dispatcher()->removeDelegate(victim); };
    dispatcher()->addTargetedDelegate(remover, 0, false);
    dispatcher()->addTargetedDelegate(victim, 1, true);
    director()->touchBegin({0, 0});
    EXPECT_EQ(log, (Log{"remover:began"}));

    // A claimer removed mid-touch does not get the end of it.
    log.clear();
    remover->onBegan = nullptr;
    auto* claimer = Recorder::create("claimer", &log, true);
    dispatcher()->addTargetedDelegate(claimer, 5, false);
    director()->handleTouchesBegin({7}, {{0, 0}});
    dispatcher()->removeDelegate(claimer);
    dispatcher()->removeDelegate(claimer);  // twice: no effect
    // Nobody is left to receive this: the claimer was removed and the remover had declined the
    // touch.
    director()->handleTouchesEnd({7}, {{0, 0}});
    EXPECT_EQ(log, (Log{"remover:began", "claimer:began"}));
    EXPECT_FALSE(dispatcher()->isRegistered(claimer));
}

TEST_F(TouchTest, RegisteredHandlerIsRetainedAndReleasedOnRemoval) {
    auto* r = Recorder::create("r", &log);
    r->retain();
    // Drops the pool's reference, which leaves the one retained above. The counts below then show
    // the dispatcher's share alone.
    AutoreleasePool::getInstance()->drain();
    dispatcher()->addTargetedDelegate(r, 0, true);
    EXPECT_EQ(r->getReferenceCount(), 2u);
    // The handler keeps its single entry with new settings. A second reference here would leak,
    // since one removal gives back just one.
    dispatcher()->addTargetedDelegate(r, 3, false);  // re-adding updates, no second reference
    EXPECT_EQ(r->getReferenceCount(), 2u);
    EXPECT_EQ(dispatcher()->getTargetedCount(), 1u);
    dispatcher()->removeDelegate(r);
    EXPECT_EQ(r->getReferenceCount(), 1u);
    r->release();
}

class TouchLayer : public Layer {
public:
    // Touch is enabled while the layer is off stage. It is not registered with the dispatcher
    // until it enters a running scene.
    static TouchLayer* create(Log* log) {
        auto* l = createAutoreleased<TouchLayer>();
        l->log = log;
        l->setTouchEnabled(true);
        return l;
    }
    bool onTouchBegan(Touch* t) override {
        // Truncates x to a whole number, which keeps the log text free of decimals.
        log->push_back("layer:began@" + std::to_string(static_cast<int>(t->getLocation().x)));
        return true;
    }
    Log* log = nullptr;
};

TEST_F(TouchTest, TouchLayerRegistersOnEnterAndUnregistersOnExit) {
    auto* scene = Scene::create();
    auto* layer = TouchLayer::create(&log);
    scene->addChild(layer);
    director()->tap({5, 5});
    EXPECT_TRUE(log.empty());  // not on stage yet
    director()->runWithScene(scene);
    // Puts the scene on stage, and with it the layer, which registers for touches as it enters.
    director()->step(0);
    director()->tap({5, 5});
    EXPECT_EQ(log, (Log{"layer:began@5"}));
    // Leaving the stage has to unregister the layer, otherwise the dispatcher would go on sending
    // it touches.
    layer->removeFromParent();
    EXPECT_EQ(dispatcher()->getTargetedCount(), 0u);
}

TEST_F(TouchTest, WindowPixelsConvertToDesignPointsWithExactFit) {
    // Window y grows downwards and design y upwards. With the 640x960 design the scale is 2 on
    // both axes, so pixel (160, 480) becomes x = 320 and y = 960 - 960 = 0.
    director()->setFrameSize(320, 480);
    EXPECT_EQ(director()->convertToDesign({0, 0}), Vec2(0, 960));
    EXPECT_EQ(director()->convertToDesign({160, 480}), Vec2(320, 0));
    director()->setFrameSize(1280, 960);  // stretched unevenly on the two axes
    // Here x is halved and y keeps its size: 1280 / 2 = 640 and 960 - 480 = 480.
    EXPECT_EQ(director()->convertToDesign({1280, 480}), Vec2(640, 480));
    EXPECT_EQ(director()->convertToWindow({640, 480}), Vec2(1280, 480));
    // Stretching neither crops nor adds borders, so the whole design area is visible from the
    // origin.
    EXPECT_EQ(director()->getVisibleSize(), Size(640, 960));
    EXPECT_EQ(director()->getVisibleOrigin(), Vec2(0, 0));
}

}  // namespace
}  // namespace ve
