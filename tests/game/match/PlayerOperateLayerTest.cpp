// The action dialog.
#include "MatchFixture.h"
#include "engine/core/Menu.h"
#include "engine/render/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/CMajiangGuideLayer.h"
#include "ui/CMessageBox.h"

namespace {

using namespace matchtest;

// Stores the choice of each callback in order, so a test can tell a missing callback from a
// cancel, which is recorded as 0.
class RecordingDelegate : public ve::Ref, public PlayerOperateDelegate {
public:
    void operateCallback(PlayerOperateLayer* layer) override { choices.push_back(layer->getChoice()); }
    std::vector<int> choices;
};

// Shows the dialog on an otherwise bare scene, without a match behind it. show() builds scene and
// dialog, press() taps a button by tag, and the delegate collects the answers.
class PlayerOperateLayerTest : public MatchFixture {
protected:
    PlayerOperateLayer* show(bool eat, bool touch, bool hu, unsigned tile = 4) {
        scene = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
        // Lets the director switch to the new scene before the dialog is added to it.
        frame();
        PlayerOperateLayer* dialog = PlayerOperateLayer::create(eat, touch, hu);
        dialog->setCardData(tile);
        dialog->setDelegate(&delegate);
        scene->addChild(dialog, 3);
        return dialog;
    }
    // Visible buttons as tag -> x.
    static std::map<int, float> shown(PlayerOperateLayer* d) {
        std::map<int, float> out;
        for (int tag = 1; tag <= 4; ++tag)
            if (d->getButton(tag)->isVisible()) out[tag] = d->getButton(tag)->getPositionX();
        return out;
    }
    // Taps the button's position rather than calling its handler, so the press takes the real
    // touch path.
    void press(PlayerOperateLayer* d, int tag) { ve::Director::getInstance()->tap(d->getButton(tag)->getPosition()); }

    ve::Scene* scene = nullptr;
    // Lives as long as the test, so choices pile up over several show() calls.
    RecordingDelegate delegate;
};

TEST_F(PlayerOperateLayerTest, ButtonLayoutsForEveryOffer) {
    const float w = 640;
    struct Case {
        bool eat, touch, hu;
        std::map<int, float> buttons;
        bool tileShown;
    };
    // One claim puts two buttons at thirds of the width, and two claims put three at quarters. Any
    // win hides the claims and the tile and centres both remaining buttons, which differ in
    // height: 480 for the win, 258 for cancel.
    const Case cases[] = {
        {true, false, false, {{1, w / 3}, {4, 2 * w / 3}}, true},
        {false, true, false, {{2, w / 3}, {4, 2 * w / 3}}, true},
        {true, true, false, {{1, w / 4}, {2, w / 2}, {4, 3 * w / 4}}, true},
        {false, false, true, {{3, w / 2}, {4, w / 2}}, false},
        {true, true, true, {{3, w / 2}, {4, w / 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eat << c.touch << c.hu);
        PlayerOperateLayer* d = show(c.eat, c.touch, c.hu);
        // Map equality compares the floats exactly, so the expected values are computed from the
        // width in float as well.
        EXPECT_EQ(shown(d), c.buttons);
        EXPECT_EQ(d->getButton(4)->getPositionY(), 960 - 702);
        EXPECT_EQ(d->getButton(3)->getPositionY(), 480);
        EXPECT_FLOAT_EQ(d->getButton(3)->getScale(), 1.5f);
        EXPECT_EQ(d->getMenu()->getTag(), 0);
        EXPECT_EQ(d->getChoice(), 0);
        ASSERT_EQ(d->getShownCard() != nullptr, c.tileShown);
        if (c.tileShown) {
            EXPECT_EQ(d->getShownCard()->getIndex(), 4u);
            EXPECT_EQ(d->getShownCard()->getPosition(), ve::Vec2(320, 540));
        }
        d->removeFromParent();
    }
}

TEST_F(PlayerOperateLayerTest, ButtonsAnswerTheirChoice) {
    // Tag and choice use different numbers: chow is tag 1 and choice 2, pung tag 2 and choice 3,
    // win tag 3 and choice 1.
    const std::pair<int, int> presses[] = {{1, 2}, {2, 3}, {3, 1}};
    for (auto [tag, choice] : presses) {
        PlayerOperateLayer* d = show(tag == 1, tag == 2, tag == 3);
        press(d, tag);
        // back() on an empty vector is undefined, so a missing callback must stop the test here.
        ASSERT_FALSE(delegate.choices.empty());
        EXPECT_EQ(delegate.choices.back(), choice);
        d->removeFromParent();
    }
}

TEST_F(PlayerOperateLayerTest, ASelfDrawnWinAloneCancelsAtOnce) {
    PlayerOperateLayer* d = show(false, false, true);
    press(d, 4);
    EXPECT_EQ(delegate.choices, (std::vector<int>{0}));
}

// Turning down the win must not throw away the chow. The first cancel changes the dialog to the
// claim layout and calls nobody; the second answers 0.
TEST_F(PlayerOperateLayerTest, AWinWithAChowCancelsInTwoSteps) {
    PlayerOperateLayer* d = show(true, false, true, 7);
    press(d, 4);
    EXPECT_TRUE(delegate.choices.empty()) << "the first cancel only withdraws the win";
    EXPECT_FALSE(d->isHu());
    EXPECT_EQ(shown(d), (std::map<int, float>{{1, 640.0f / 3}, {4, 2 * 640.0f / 3}}));
    ASSERT_NE(d->getShownCard(), nullptr);
    EXPECT_EQ(d->getShownCard()->getIndex(), 7u);
    EXPECT_FLOAT_EQ(d->getShownCard()->getScale(), 1.0f);
    // The tile revealed in this way sits at 480 in normal size, not at 540 as when the claim is
    // offered from the start.
    EXPECT_EQ(d->getShownCard()->getPosition(), ve::Vec2(320, 480));
    press(d, 4);
    EXPECT_EQ(delegate.choices, (std::vector<int>{0}));
}

// After the win is withdrawn the buttons stand at 640 / 4 = 160, 320 and 480, and a claim can
// still be taken.
TEST_F(PlayerOperateLayerTest, AWinWithBothClaimsFallsBackToThreeButtons) {
    PlayerOperateLayer* d = show(true, true, true);
    press(d, 4);
    EXPECT_EQ(shown(d), (std::map<int, float>{{1, 160}, {2, 320}, {4, 480}}));
    press(d, 2);
    EXPECT_EQ(delegate.choices, (std::vector<int>{3}));
}

TEST_F(PlayerOperateLayerTest, HuValueLine) {
    // Fan is padded to three digits and the multiplier to two, so 15 and 0 read "015 x 00".
    const std::tuple<int, int, const char*> cases[] = {{15, 0, "015 x 00"}, {120, 2, "120 x 02"}, {10, 12, "010 x 12"}};
    for (auto [fan, mult, text] : cases) {
        PlayerOperateLayer* d = show(false, false, true);
        d->setHuData(fan, mult);
        auto* label = dynamic_cast<ve::Label*>(d->getChildByTag(PlayerOperateLayer::kHuLabelTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), text);
        EXPECT_EQ(label->getPosition(), ve::Vec2(320, 540));
        d->removeFromParent();
    }
}

TEST_F(PlayerOperateLayerTest, TheDialogKeepsTouchesFromTheHandBelow) {
    PlayerOperateLayer* d = show(true, false, false);
    (void)d;
    // Stands in for the hand: it accepts any touch that gets through and counts it.
    struct Counter : ve::Layer {
        bool onTouchBegan(ve::Touch*) override {
            ++n;
            return true;
        }
        int n = 0;
    };
    auto* below = ve::createAutoreleased<Counter>();
    below->setTouchEnabled(true);
    // Added after the dialog but at a lower z, so the drawing order and not the order of adding
    // must decide who gets the touch.
    scene->addChild(below, 0);
    frame();
    // The first hand slot, away from the dialog's buttons, so the touch must be swallowed without
    // producing a choice.
    tap(82, 175);
    EXPECT_EQ(below->n, 0);
    EXPECT_TRUE(delegate.choices.empty());
}

}  // namespace
