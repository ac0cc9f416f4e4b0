/*
 * Sends touches through the director into a scene holding a touch group, a listener that records
 * widget events and a layer that counts the touches it is offered. SetUp builds that scene anew
 * for each test, and button() adds widgets that report to the recorder. A touch the group claims
 * shows up as text in the recorder's events and leaves the fallback's count at zero; a touch it
 * declines does the opposite, so the routing tests check both sides. Other tests skip the dispatch
 * and ask the widget tree directly for a hit or a name.
 */
#include "engine/ui/TouchGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/core/TouchDispatcher.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"

namespace {

using ve::TouchEventType;
using ve::Vec2;
using ve::Widget;

const char* name(TouchEventType t) {
    switch (t) {
        case TouchEventType::Began: return "began";
        case TouchEventType::Moved: return "moved";
        case TouchEventType::Ended: return "ended";
        case TouchEventType::Cancelled: return "cancelled";
    }
    return "?";
}

// A screen-like listener target that records "<widget>:<event>".
class Recorder : public ve::Layer {
public:
    static Recorder* create() { return ve::createAutoreleased<Recorder>(); }
    void onWidget(ve::Ref* sender, TouchEventType type) {
        events.push_back(static_cast<Widget*>(sender)->getName() + ":" + name(type));
        // The hook runs after the event is stored, so a test may hide or remove widgets from it
        // and still find the event in the list.
        if (onEvent) onEvent(static_cast<Widget*>(sender), type);
    }
    std::vector<std::string> events;
    std::function<void(Widget*, TouchEventType)> onEvent;
};

// A lower-priority handler that claims everything it is offered.
class Fallback : public ve::Layer {
public:
    static Fallback* create() { return ve::createAutoreleased<Fallback>(); }
    bool init() override {
        if (!Layer::init()) return false;
        // Puts this layer behind the group in the dispatch order, so its count rises just for
        // touches the group has declined.
        setTouchPriority(10);
        setTouchEnabled(true);
        return true;
    }
    bool onTouchBegan(ve::Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

class TouchGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = ve::Director::getInstance();
        director->reset();
        scene = ve::Scene::create();
        director->runWithScene(scene);
        director->step(0);
        recorder = Recorder::create();
        scene->addChild(recorder);
        group = ve::TouchGroup::create();
        scene->addChild(group);
        fallback = Fallback::create();
        scene->addChild(fallback);
    }
    void TearDown() override { director->reset(); }

    // A touchable widget centred at `pos` with a 100x50 rectangle.
    Widget* button(const std::string& n, Vec2 pos, ve::Node* parent = nullptr) {
        Widget* w = Widget::create();
        w->setName(n);
        w->setSize(ve::Size(100, 50));
        w->setPosition(pos);
        w->setTouchEnabled(true);
        w->addTouchEventListener(recorder, &Recorder::onWidget);
        // With a parent, the position is read in the parent's coordinates; without one, in the
        // group's.
        if (parent) parent->addChild(w);
        else group->addWidget(w);
        return w;
    }

    // The fixture takes no reference through these pointers. The scene tree keeps the objects
    // alive, so a test that removes one must retain it first if it wants to use it later.
    ve::Director* director = nullptr;
    ve::Scene* scene = nullptr;
    Recorder* recorder = nullptr;
    ve::TouchGroup* group = nullptr;
    Fallback* fallback = nullptr;
};

// The button spans 270..370 by 175..225, so (330, 210) is inside but off centre. That shows the
// stored start position is the touch point itself and not the widget's position.
TEST_F(TouchGroupTest, TapGivesBeganThenEnded) {
    Widget* w = button("Button_16", {320, 200});
    director->touchBegin({330, 210});
    EXPECT_TRUE(w->isHighlighted());
    director->touchEnd({330, 210});
    EXPECT_FALSE(w->isHighlighted());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"Button_16:began", "Button_16:ended"}));
    EXPECT_EQ(fallback->began, 0);  // swallowed
    EXPECT_EQ(w->getTouchStartPos(), Vec2(330, 210));
}

// The pressed look follows each move, while the final event is settled at release. The move to
// (500, 600) is therefore still reported as moved, and cancelled comes only with the touch's end.
TEST_F(TouchGroupTest, DragThatLeavesTheWidgetEndsCancelledAndDropsThePressedLook) {
    Widget* w = button("b", {320, 200});
    director->touchBegin({320, 200});
    director->touchMove({340, 210});
    EXPECT_TRUE(w->isHighlighted());
    director->touchMove({500, 600});
    EXPECT_FALSE(w->isHighlighted());
    director->touchEnd({500, 600});
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"b:began", "b:moved", "b:moved", "b:cancelled"}));
}

// Leaving the rectangle is not final: what counts is where the finger is at release, here (321,
// 201), back inside.
TEST_F(TouchGroupTest, DragThatComesBackInsideEndsNormally) {
    button("b", {320, 200});
    director->touchBegin({320, 200});
    director->touchMove({500, 600});
    director->touchMove({321, 201});
    director->touchEnd({321, 201});
    EXPECT_EQ(recorder->events.back(), "b:ended");
}

TEST_F(TouchGroupTest, SystemCancelGivesCancelled) {
    button("b", {320, 200});
    director->touchBegin({320, 200});
    // The touch started by touchBegin has id 0, so the cancel must name that id to reach it. The
    // point lies inside the widget, which shows that a system cancel never turns into ended.
    director->handleTouchesCancel({0}, {{320, 200}});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"b:began", "b:cancelled"}));
}

// An untouchable widget is not hit: the group does not claim, the next handler gets the touch.
TEST_F(TouchGroupTest, UntouchableWidgetsLetTheTouchThrough) {
    struct Case {
        const char* what;
        std::function<void(Widget* w, ve::Layout* panel)> spoil;
    };
    const Case cases[] = {
        {"hidden", [](Widget* w, ve::Layout*) { w->setVisible(false); }},
        {"disabled", [](Widget* w, ve::Layout*) { w->setEnabled(false); }},
        {"touch disabled", [](Widget* w, ve::Layout*) { w->setTouchEnabled(false); }},
        {"parent hidden", [](Widget*, ve::Layout* p) { p->setVisible(false); }},
        {"parent disabled", [](Widget*, ve::Layout* p) { p->setEnabled(false); }},
        {"miss", [](Widget* w, ve::Layout*) { w->setPosition(Vec2(600, 900)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the button of the previous case would remain in the group and could claim
        // the tap.
        group->clear();
        recorder->events.clear();
        fallback->began = 0;
        ve::Layout* panel = ve::Layout::create();
        panel->setSize(ve::Size(640, 960));
        group->addWidget(panel);
        Widget* w = button("b", {320, 200}, panel);
        // Applied after the button is in the tree, so each case changes one condition of a setup
        // that would otherwise take the tap.
        c.spoil(w, panel);
        director->tap({320, 200});
        EXPECT_TRUE(recorder->events.empty());
        EXPECT_EQ(fallback->began, 1);
    }
}

// Brightness is separate from being enabled: the two events are began and ended, where
// setEnabled(false) above lets the touch through.
TEST_F(TouchGroupTest, BrightOffStillTakesTouches) {
    Widget* w = button("b", {320, 200});
    w->setBright(false);
    director->tap({320, 200});
    EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(TouchGroupTest, HitTestIsInWorldSpaceWithTheAnchor) {
    // The group moved like a friend-list row, the widget anchored at its bottom-left.
    group->setPosition(Vec2(51, 400));
    Widget* w = button("row", {10, 20});
    w->setAnchorPoint(Vec2(0, 0));  // rectangle (61..161, 420..470) in the world
    struct Case {
        Vec2 p;
        bool hit;
    };
    // The edges belong to the rectangle, so both corners hit, while half a unit to the left or one
    // unit above misses. The last point is the widget's position inside the group, which would hit
    // only if the group's own offset were ignored.
    const Case cases[] = {{{61, 420}, true},   {{161, 470}, true}, {{110, 440}, true},
                          {{60.5f, 440}, false}, {{110, 471}, false}, {{10, 20}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        recorder->events.clear();
        fallback->began = 0;
        director->tap(c.p);
        EXPECT_EQ(!recorder->events.empty(), c.hit);
        EXPECT_EQ(fallback->began, c.hit ? 0 : 1);
    }
    // Scaled parent: the rectangle doubles.
    group->setScale(2);
    // The scale applies to the offset as well as the size: (10, 20) becomes (20, 40), giving
    // 71..271 by 440..540 in the world. The tested point (270, 539) is just inside the far corner.
    EXPECT_TRUE(w->hitTest(Vec2(51 + 20 + 199, 400 + 40 + 99)));
}

TEST_F(TouchGroupTest, TopmostWidgetWins) {
    Widget* low = button("low", {320, 200});
    Widget* high = button("high", {320, 200});
    // With equal z-orders, the widget added later lies on top.
    EXPECT_EQ(group->getRootWidget()->findTouchTarget({320, 200}), high);
    high->setLocalZOrder(-1);
    low->setLocalZOrder(0);
    EXPECT_EQ(group->getRootWidget()->findTouchTarget({320, 200}), low);
    // A touch-enabled child drawn over its touch-enabled parent wins.
    Widget* child = button("child", {50, 25}, low);
    EXPECT_EQ(group->getRootWidget()->findTouchTarget({320, 200}), child);
    // A child outside its parent's rectangle is still hit.
    Widget* outside = button("outside", {250, 25}, low);
    EXPECT_EQ(group->getRootWidget()->findTouchTarget({520, 200}), outside);
}

TEST_F(TouchGroupTest, WidgetHiddenDuringTheTouchEndsCancelled) {
    Widget* w = button("b", {320, 200});
    // The widget has already claimed the touch when it disappears, so it still gets a closing
    // event. The release point is inside its rectangle, but a hidden widget is not hit, hence
    // cancelled and not ended.
    recorder->onEvent = [](Widget* sender, TouchEventType t) {
        if (t == TouchEventType::Began) sender->setVisible(false);
    };
    director->tap({320, 200});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"b:began", "b:cancelled"}));
    EXPECT_FALSE(w->isHighlighted());
}

TEST_F(TouchGroupTest, ListenerMayRemoveTheWholeGroup) {
    button("b", {320, 200});
    // Taken while the group is alive, because the group is gone after the step below and its
    // pointer may no longer be used.
    ve::TargetedTouchDelegate* handler = group;
    recorder->onEvent = [this](Widget*, TouchEventType t) {
        if (t == TouchEventType::Ended) group->removeFromParent();
    };
    director->tap({320, 200});
    director->step(0);  // drains the pool: the group goes away cleanly
    EXPECT_EQ(recorder->events.back(), "b:ended");
    EXPECT_FALSE(director->getTouchDispatcher()->isRegistered(handler));
}

TEST_F(TouchGroupTest, GroupOffStageClaimsNothing) {
    button("b", {320, 200});
    // Keeps the group and its button alive once the scene lets go, so the test covers a group that
    // exists but is not on stage. The release at the end balances it.
    group->retain();
    group->removeFromParent();
    director->tap({320, 200});
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(fallback->began, 1);
    group->release();
}

TEST_F(TouchGroupTest, TwoFingersOnTwoWidgets) {
    button("a", {100, 100});
    button("b", {400, 100});
    // Each finger stays tied to the widget it began on. Finger 2 lifts first, over b, and gives
    // ended; finger 1 lifts at (0, 0), outside a's 50..150 by 75..125, and gives cancelled.
    director->handleTouchesBegin({1, 2}, {{100, 100}, {400, 100}});
    director->handleTouchesEnd({2}, {{400, 100}});
    director->handleTouchesEnd({1}, {{0, 0}});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"a:began", "b:began", "b:ended", "a:cancelled"}));
}

TEST_F(TouchGroupTest, SeekFindsDeepWidgetsAndKinds) {
    ve::Layout* panel = ve::Layout::create();
    panel->setName("Panel_use");
    group->addWidget(panel);
    Widget* mid = button("mid", {0, 0}, panel);
    Widget* deep = button("Button_use", {0, 0}, mid);
    deep->setTag(18);
    button("Button_use", {0, 0});  // a later duplicate: the first in tree order wins
    // The duplicate sits directly in the group, nearer the root than this one, yet loses: the
    // search goes down a whole branch before it tries the next sibling.
    EXPECT_EQ(group->seekWidgetByName("Button_use"), deep);
    EXPECT_EQ(group->seekWidgetByTag(18), deep);
    EXPECT_EQ(group->seekWidget<ve::Layout>("Panel_use"), panel);
    // The name exists, but on plain widgets, so asking for a layout gives null instead of a
    // wrongly typed pointer.
    EXPECT_EQ(group->seekWidget<ve::Layout>("Button_use"), nullptr);
    EXPECT_EQ(group->seekWidgetByName("Button_missing"), nullptr);
    EXPECT_EQ(panel->seekWidgetByName("Button_use"), deep);
    // Null is accepted here, and the group can still be cleared and searched afterwards.
    group->addWidget(nullptr);
    group->clear();
    EXPECT_EQ(group->seekWidgetByName("Button_use"), nullptr);
}

}  // namespace
