/*
 * Checks how menus and buttons take touches: which touches they claim, what they fire on release
 * and what passes on to the layer behind them. The fixture makes a scene with a recording layer
 * live, then tests add a menu or button to it and send taps or separate begin, move and end calls
 * through the director. The layer stores the callbacks it receives and counts the touches that get
 * through to it, so a test can tell a swallowed touch from an ignored one. Touch priority decides
 * who is asked first.
 */
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/ControlButton.h"
#include "engine/core/Layer.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/Scene.h"
#include "engine/core/TouchDispatcher.h"

namespace ve {
namespace {

// A bare node with a size stands in for an image; the size is all that these layout and hit tests
// need from it.
Node* box(float w, float h) {
    auto* n = Node::create();
    n->setContentSize({w, h});
    return n;
}

// Item callbacks are told apart by the sender's tag, so the cast needs the sender to be a Node.
// Returning true from onTouchBegan claims the touch, but the layer counts touches only in tests
// that enable them on it.
class Screen : public Layer {
public:
    static Screen* create() { return createAutoreleased<Screen>(); }
    void onItem(Ref* sender) { fired.push_back(static_cast<Node*>(sender)->getTag()); }
    void onButton(Ref*, ControlEvent e) { events.push_back(e); }
    bool onTouchBegan(Touch*) override {
        ++screenTouches;
        return true;
    }
    std::vector<int> fired;
    std::vector<ControlEvent> events;
    int screenTouches = 0;
};

class MenuTest : public test::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        scene = Scene::create();
        screen = Screen::create();
        scene->addChild(screen);
        director()->runWithScene(scene);
        // Makes the scene live first, so menus and buttons added later enter at once and can
        // receive touches.
        director()->step(0);
    }
    // A menu at (0, 0) with one 50x50 item centred at (100, 100), tag 1.
    MenuItemSprite* addMenuWithItem() {
        // With a size of 50 centred at 100, the item covers 75 to 125 on both axes. The touches at
        // 80 and 120 in the tests are therefore on it, and those at 300 are off.
        item = MenuItemSprite::create(box(50, 50), box(50, 50), screen, &Screen::onItem);
        item->setPosition(100, 100);
        item->setTag(1);
        menu = Menu::create(item);
        menu->setPosition(0, 0);
        screen->addChild(menu);
        return item;
    }
    Scene* scene = nullptr;
    Screen* screen = nullptr;
    Menu* menu = nullptr;
    MenuItemSprite* item = nullptr;
};

// What counts is where the touch began and where it ended: it must begin on the item to be claimed
// and be over it at the end to fire. The path in between changes only the selected state.
TEST_F(MenuTest, ItemFiresOnlyWhenTheTouchEndsOnIt) {
    addMenuWithItem();
    director()->tap({100, 100});
    EXPECT_EQ(screen->fired, std::vector<int>{1});

    // Began on the item, ended off it: nothing.
    director()->touchBegin({100, 100});
    EXPECT_TRUE(item->isSelected());
    director()->touchMove({300, 300});
    EXPECT_FALSE(item->isSelected());
    director()->touchEnd({300, 300});
    EXPECT_EQ(screen->fired.size(), 1u);

    // Slid off and back on: fires.
    director()->touchBegin({80, 80});
    director()->touchMove({300, 300});
    director()->touchMove({120, 120});
    director()->touchEnd({120, 120});
    EXPECT_EQ(screen->fired.size(), 2u);

    // Began off the item and slid onto it: the menu never claimed it.
    director()->touchBegin({300, 300});
    director()->touchMove({100, 100});
    director()->touchEnd({100, 100});
    EXPECT_EQ(screen->fired.size(), 2u);
}

// The layer's count tells who got each tap. The first is swallowed by the menu and the second
// misses the item. Then come four taps on the spot with the item disabled, the item hidden, the
// menu disabled and the layer hidden, which makes five that reach the layer.
TEST_F(MenuTest, ClaimsAndSwallowsOnlyTouchesOnAnEnabledVisibleItem) {
    screen->setTouchEnabled(true);  // priority 0, after the menu's -128
    addMenuWithItem();
    director()->tap({100, 100});
    EXPECT_EQ(screen->screenTouches, 0);
    director()->tap({400, 400});  // off the item: passes through
    EXPECT_EQ(screen->screenTouches, 1);

    item->setEnabled(false);
    director()->tap({100, 100});
    item->setEnabled(true);
    item->setVisible(false);
    director()->tap({100, 100});
    item->setVisible(true);
    menu->setEnabled(false);
    director()->tap({100, 100});
    menu->setEnabled(true);
    // The layer itself still receives touches while invisible, which is why this tap counts
    // towards its five.
    screen->setVisible(false);  // an invisible ancestor hides the menu too
    director()->tap({100, 100});
    EXPECT_EQ(screen->fired.size(), 1u);  // only the first tap
    EXPECT_EQ(screen->screenTouches, 5);
}

// The item toggles visibility so that one image replaces another: the normal one gives way to the
// selected one while held, and to the disabled one when disabled.
TEST_F(MenuTest, SelectedImageShowsWhileHeldAndDisabledImageWhenDisabled) {
    auto* normal = box(50, 50);
    auto* selected = box(50, 50);
    auto* disabled = box(50, 50);
    auto* it = MenuItemSprite::create(normal, selected, disabled);
    EXPECT_EQ(it->getContentSize(), Size(50, 50));
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(selected->isVisible());
    it->selected();
    EXPECT_TRUE(selected->isVisible());
    EXPECT_FALSE(normal->isVisible());
    it->unselected();
    it->setEnabled(false);
    EXPECT_TRUE(disabled->isVisible());
    EXPECT_FALSE(normal->isVisible());
}

// The menu keeps the position it was created with, half of the 640x960 canvas. The item sits at
// the menu's origin, so a tap at (320, 480) hits it. The selected image is null here, and the tap
// must work without it.
TEST_F(MenuTest, MenuAtDefaultPositionCentresItsOrigin) {
    auto* it = MenuItemSprite::create(box(40, 40), nullptr, screen, &Screen::onItem);
    it->setTag(9);
    auto* m = Menu::create(it);
    screen->addChild(m);
    EXPECT_EQ(m->getPosition(), Vec2(320, 480));
    director()->tap({320, 480});
    EXPECT_EQ(screen->fired, std::vector<int>{9});
}

// The callback takes the menu out of the tree while that menu is still handling the end of the
// touch. After a further frame, neither the layer's children nor the dispatcher's list may still
// hold it.
TEST_F(MenuTest, ItemRemovingItsMenuInTheCallbackIsSafe) {
    addMenuWithItem();
    item->setCallback([this](Ref*) { menu->removeFromParent(); });
    director()->tap({100, 100});
    director()->step(0.1f);
    EXPECT_EQ(screen->getChildrenCount(), 0u);
    EXPECT_EQ(director()->getTouchDispatcher()->getTargetedCount(), 0u);
}

// Turning touches off must release the held item, since no end event will do it. One firing in
// total shows two things: the abandoned touch fired nothing, and the menu accepts a new touch
// after being enabled again.
TEST_F(MenuTest, MenuUnregisteredMidTouchRecovers) {
    addMenuWithItem();
    director()->touchBegin({100, 100});
    menu->setTouchEnabled(false);  // the end of this touch will never reach it
    EXPECT_FALSE(item->isSelected());
    director()->touchEnd({100, 100});
    menu->setTouchEnabled(true);
    director()->tap({100, 100});
    EXPECT_EQ(screen->fired, std::vector<int>{1});
}

// Reuses the scene and recording layer; menu and item stay null here because these tests never add
// them.
class ControlButtonTest : public MenuTest {
protected:
    // A 60x40 button centred at (200, 200).
    ControlButton* addButton() {
        auto* b = ControlButton::create(box(60, 40));
        b->setPosition(200, 200);
        // The events are flags combined into one mask. Only these three are registered, so the
        // recorded lists hold no others, such as drag events.
        b->addTargetWithActionForControlEvents(
            screen, &Screen::onButton,
            ControlEvent::TouchUpInside | ControlEvent::TouchUpOutside | ControlEvent::TouchDown);
        screen->addChild(b);
        return b;
    }
};

TEST_F(ControlButtonTest, TouchUpInsideOnlyWhenReleasedInside) {
    auto* b = addButton();
    EXPECT_EQ(b->getContentSize(), Size(60, 40));
    // The button covers x from 170 to 230 and y from 180 to 220, so this off-centre point is still
    // inside.
    director()->tap({220, 210});
    EXPECT_EQ(screen->events,
              (std::vector<ControlEvent>{ControlEvent::TouchDown, ControlEvent::TouchUpInside}));
    screen->events.clear();
    director()->touchBegin({200, 200});
    EXPECT_TRUE(b->isHighlighted());
    // Leaving the button drops the highlight but not the claim: the button still gets the release
    // and reports it as TouchUpOutside.
    director()->touchMove({400, 400});
    EXPECT_FALSE(b->isHighlighted());
    director()->touchEnd({400, 400});
    EXPECT_EQ(screen->events,
              (std::vector<ControlEvent>{ControlEvent::TouchDown, ControlEvent::TouchUpOutside}));
    screen->events.clear();
    director()->tap({100, 100});  // outside: not claimed
    b->setEnabled(false);
    director()->tap({200, 200});
    EXPECT_TRUE(screen->events.empty());
}

// A lower number is asked first. At -100 the layer claims the tap before the button sees it. At
// -200 the button goes first and swallows it, so it records two events, down and up, and the
// layer's count stays at 1.
TEST_F(ControlButtonTest, PriorityDecidesWhoGetsTheTouchFirst) {
    screen->setTouchEnabled(true);
    screen->setTouchPriority(-100);  // a dialog above the button claims everything
    auto* b = addButton();
    director()->tap({200, 200});
    EXPECT_TRUE(screen->events.empty());
    EXPECT_EQ(screen->screenTouches, 1);
    // The button is already registered, so the new priority must take effect for the next touch
    // without adding it again.
    b->setTouchPriority(-200);
    director()->tap({200, 200});
    EXPECT_EQ(screen->events.size(), 2u);
    EXPECT_EQ(screen->screenTouches, 1);
}

// The background grows to the title's size plus 48 in width and 24 in height, and the button takes
// that size: 60x40 becomes 108x64.
TEST_F(ControlButtonTest, BackgroundAdjustsToTitleWithMargins) {
    auto* bg = box(10, 10);
    auto* b = ControlButton::create(box(60, 40), bg);
    EXPECT_EQ(bg->getContentSize(), Size(60 + 48, 40 + 24));
    EXPECT_EQ(b->getContentSize(), Size(108, 64));
    // With adjustment off, the preferred size decides and the title's size no longer does.
    b->setAdjustBackgroundImage(false);
    b->setPreferredSize({200, 80});
    EXPECT_EQ(b->getContentSize(), Size(200, 80));
    // With neither a background nor a preferred size, the button falls back to the title's own
    // size.
    auto* plain = ControlButton::create(box(32, 32));
    plain->setAdjustBackgroundImage(false);
    EXPECT_EQ(plain->getContentSize(), Size(32, 32));
}

}  // namespace
}  // namespace ve
