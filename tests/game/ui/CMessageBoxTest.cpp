/*
 * Opens message boxes over a scene, taps at chosen points and checks the callbacks, the closing,
 * the sound and the button layout. The opener is both the target of the callbacks and their
 * counter, and it outlives the boxes because the fixture holds it. Boxes are found again by tag
 * 10087, which answers whether a tap closed one. A test with several boxes has to remove the old
 * one before it opens the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ShellUiFixture.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "ui/CMessageBox.h"

namespace {

// The opener of a box: counts its callbacks.
class Opener : public ve::Node {
public:
    static Opener* create() { return ve::createAutoreleased<Opener>(); }
    void onConfirm() { ++confirmed; }
    void onCancel() { ++cancelled; }
    int confirmed = 0;
    int cancelled = 0;
};

// Positions of the designer file.
constexpr float kQueX = 170, kFouX = 470, kCenterX = 320, kButtonY = 405;
// The confirm at 170 therefore covers x 100 to 240, and the centred one 250 to 390.
constexpr float kHalfWidth = 70, kHalfHeight = 32;  // of each button

class CMessageBoxTest : public ShellUiFixture {
protected:
    // A false argument passes a null callback, while the target stays set. That differs from a box
    // without a target, which has its own test below.
    CMessageBox* open(bool confirm, bool cancel, int flag) {
        CMessageBox* box =
            CMessageBox::create("Title", "Content", opener_.get(), confirm ? &Opener::onConfirm : nullptr,
                                cancel ? &Opener::onCancel : nullptr, flag);
        scene_->addChild(box, 100000, 10087);
        frame();
        return box;
    }
    bool boxOnScene() { return scene_->getChildByTag(10087) != nullptr; }
    // create() hands back an autoreleased node, so this reference is what keeps it through the
    // test.
    ve::RefPtr<Opener> opener_{Opener::create()};
};

}  // namespace

TEST_F(CMessageBoxTest, ShowsTitleAndContentOnItsDesignerFile) {
    CMessageBox* box = open(true, false, 0);
    EXPECT_EQ(box->getName(), "CMessageBox");
    auto* title = box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_title");
    auto* content = box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_con");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(title->getStringValue(), "Title");
    EXPECT_EQ(content->getStringValue(), "Content");
    EXPECT_EQ(box->getTouchGroup()->getLocalZOrder(), 0);
    EXPECT_EQ(box->getTouchGroup()->getTag(), 0);
}

TEST_F(CMessageBoxTest, ButtonLayoutFollowsCallbacksAndFlag) {
    struct Case {
        bool confirm, cancel;
        int flag;
        bool two;
    };
    // Two buttons appear when there is a confirm callback and, with it, a cancel callback or a
    // nonzero flag. A cancel callback without a confirm still gives one button, as in the fifth
    // case.
    const Case cases[] = {
        {true, false, 0, false},  {true, false, 1, true},  {true, true, 0, true},
        {false, false, 0, false}, {false, true, 1, false}, {false, false, 1, false},
    };
    for (const Case& c : cases) {
        CMessageBox* box = open(c.confirm, c.cancel, c.flag);
        ve::TouchGroup* ui = box->getTouchGroup();
        SCOPED_TRACE(::testing::Message() << c.confirm << c.cancel << c.flag);
        EXPECT_EQ(box->hasTwoButtons(), c.two);
        EXPECT_EQ(ui->seekWidgetByName("Image_fou")->isVisible(), c.two);
        EXPECT_EQ(ui->seekWidgetByName("Label_fou")->isVisible(), c.two);
        // A lone confirm moves to the centre, and its label has to move with its image.
        float queX = c.two ? kQueX : kCenterX;
        EXPECT_EQ(ui->seekWidgetByName("Image_que")->getPosition(), ve::Vec2(queX, kButtonY));
        EXPECT_EQ(ui->seekWidgetByName("Label_que")->getPosition(), ve::Vec2(queX, kButtonY));
        box->removeFromParent();
    }
}

TEST_F(CMessageBoxTest, TapsCallBackThenClose) {
    struct Case {
        const char* what;
        bool confirm, cancel;
        int flag;
        float x, y;
        int confirmed, cancelled;
        bool closes;
    };
    // Hits are judged by the button's rectangle, edges included: 170 + 70 = 240 and 405 + 32 = 437
    // still count, while 170 - 70 - 0.5 = 99.5 misses. The cancel area closes the box even when
    // the button is hidden, without a callback. In a one-button box the point at x 170 lies
    // outside the centred button, which starts at 250.
    const Case cases[] = {
        {"two buttons, confirm", true, true, 0, kQueX, kButtonY, 1, 0, true},
        {"two buttons, cancel", true, true, 0, kFouX, kButtonY, 0, 1, true},
        {"flag only, cancel just closes", true, false, 1, kFouX, kButtonY, 0, 0, true},
        {"one button, centred confirm", true, false, 0, kCenterX, kButtonY, 1, 0, true},
        {"one button, hidden cancel area closes", true, false, 0, kFouX, kButtonY, 0, 0, true},
        {"no callbacks, the one button closes", false, false, 0, kCenterX, kButtonY, 0, 0, true},
        {"edge of the button counts", true, true, 0, kQueX + kHalfWidth, kButtonY + kHalfHeight, 1, 0, true},
        {"just past the edge", true, true, 0, kQueX - kHalfWidth - 0.5f, kButtonY, 0, 0, false},
        {"outside both buttons", true, true, 0, 320, 800, 0, 0, false},
        {"one button, the old confirm place", true, false, 0, kQueX, kButtonY, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The opener and the audio log are shared by the cases, so both are reset before a tap is
        // counted.
        opener_->confirmed = opener_->cancelled = 0;
        audio()->clear();
        TouchCounter* below = TouchCounter::create();
        scene_->addChild(below);
        CMessageBox* box = open(c.confirm, c.cancel, c.flag);
        tap(c.x, c.y);
        EXPECT_EQ(opener_->confirmed, c.confirmed);
        EXPECT_EQ(opener_->cancelled, c.cancelled);
        EXPECT_EQ(boxOnScene(), !c.closes);
        EXPECT_EQ(below->began, 0);  // the box claims every touch
        // The sound goes with closing: one for a tap that hits a button, none for a miss.
        EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), c.closes ? 1u : 0u);
        // After a miss the box is still on the scene and would be found by its tag in the next
        // case.
        if (!c.closes) box->removeFromParent();
        below->removeFromParent();
        frame();
    }
}

TEST_F(CMessageBoxTest, EveryPointOfTheCentredConfirmPlaysOneSound) {
    // The cancel area is hit-tested even while hidden, so the centred confirm
    // must lie clear of it.
    ve::RefPtr<CMessageBox> box(open(true, false, 0));
    const ve::Widget* confirm = box->getTouchGroup()->seekWidgetByName("Image_que");
    ASSERT_NE(confirm, nullptr);
    const ve::Vec2 c = confirm->getPosition();
    const ve::Size s = confirm->getContentSize();
    int taps = 0, wrong = 0;
    // Rounding up starts the scan at the first whole point inside the button.
    for (int x = static_cast<int>(std::ceil(c.x - s.width / 2)); x <= c.x + s.width / 2; ++x) {
        for (int y = static_cast<int>(std::ceil(c.y - s.height / 2)); y <= c.y + s.height / 2; ++y) {
            audio()->clear();
            opener_->confirmed = 0;
            // Put back only if the last tap removed it, since a node that still has a parent
            // mustn't be added again.
            if (!box->getParent()) scene_->addChild(box.get(), 100000, 10087);
            tap(static_cast<float>(x), static_cast<float>(y));
            ++taps;
            if (audio()->count("playEffect", "effect_button.ogg") != 1 || opener_->confirmed != 1 ||
                boxOnScene()) {
                // Only the first three bad points are printed, but all are counted for the check
                // after the loops.
                if (++wrong <= 3) ADD_FAILURE() << "tap at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << taps << " taps";
    // Guards against a button of no or tiny size, for which the loops would hardly run and the
    // check above would pass without proving much.
    EXPECT_GT(taps, 1000);
}

// A box whose target is null ignores the tap: it neither closes nor makes a sound. With a target
// but no callbacks the same tap closes it, as the case table above shows.
TEST_F(CMessageBoxTest, WithoutATargetNothingHappens) {
    CMessageBox* box = CMessageBox::create("", "x", nullptr, ve::Callback<>(), ve::Callback<>(), 0);
    scene_->addChild(box, 1, 10087);
    frame();
    tap(kCenterX, kButtonY);
    EXPECT_TRUE(boxOnScene());
    EXPECT_EQ(audio()->count("playEffect"), 0u);
}

TEST_F(CMessageBoxTest, ACallbackMayRemoveTheBoxParent) {
    // The mask's time-out box removes the mask it sits on from its own confirm.
    ve::Layer* holder = ve::Layer::create();
    scene_->addChild(holder, 5, 77);
    struct Remover : ve::Node {
        // A plain pointer that holds no reference, so it is good only while the holder is on the
        // scene. go() uses it once.
        ve::Node* victim = nullptr;
        void go() { victim->removeFromParent(); }
    };
    ve::RefPtr<Remover> remover(new Remover());
    remover->release();  // RefPtr holds the only reference
    remover->victim = holder;
    // The callback takes the holder off the scene, with the box inside it, while the box is still
    // handling the tap. The box must get through the rest of its own closing after that.
    CMessageBox* box = CMessageBox::create("", "x", remover.get(),
                                           ve::Callback<>(remover.get(), &Remover::go), ve::Callback<>(), 0);
    holder->addChild(box);
    frame();
    tap(kCenterX, kButtonY);
    // One more frame runs after the removal, so trouble left behind by it would show up here.
    frame();
    EXPECT_EQ(scene_->getChildByTag(77), nullptr);
}
