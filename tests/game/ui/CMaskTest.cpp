/*
 * Follows the touch-blocking mask over time: plain at first, then with a loading sign, then with a
 * time-out box as its child. The tests move the director's clock forward in steps and look at the
 * mask's children. Tag 10086 is how they ask whether the mask is still on the scene.
 */
#include <gtest/gtest.h>

#include "ShellUiFixture.h"
#include "engine/core/TouchDispatcher.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"

namespace {

class CMaskTest : public ShellUiFixture {
protected:
    CMask* addMask(bool loading) {
        CMask* mask = CMask::create(0, loading);
        scene_->addChild(mask, 99999, 10086);
        return mask;
    }
    void advance(float seconds) { ve::Director::getInstance()->advance(seconds); }
    // Null until the mask has put up its time-out box.
    CMessageBox* timeoutBox(CMask* mask) {
        return dynamic_cast<CMessageBox*>(mask->getChildByName(CMessageBox::kNodeName));
    }
};

}  // namespace

TEST_F(CMaskTest, ShownUnderASecondNeverSpins) {
    CMask* mask = addMask(true);
    EXPECT_EQ(mask->getName(), "CMask");
    advance(0.95f);
    EXPECT_EQ(mask->getChildByName(CMask::kLoadingName), nullptr);
    EXPECT_EQ(mask->getChildrenCount(), 0u);
    mask->removeFromParent();
    // The wait runs well past the time-out, to show that a removed mask leaves nothing on the
    // scene.
    advance(40);
    EXPECT_EQ(scene_->getChildByTag(10086), nullptr);
}

TEST_F(CMaskTest, SpinsAfterOneSecondAndTimesOutAt31) {
    CMask* mask = addMask(true);
    advance(1.05f);
    ve::Node* sign = mask->getChildByName(CMask::kLoadingName);
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(sign->getPosition(), ve::Vec2(320, 480));
    EXPECT_NE(mask->getChildByName("CMask_dim"), nullptr);
    advance(0.25f);
    EXPECT_NE(sign->getRotation(), 0.0f);  // turning

    // The steps add up: 1.05 + 0.25 + 29.6 = 30.9, still short of 31. The next 0.2 takes it to
    // 31.1.
    advance(29.6f);  // 30.9 s on stage
    EXPECT_EQ(timeoutBox(mask), nullptr);
    advance(0.2f);
    CMessageBox* box = timeoutBox(mask);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->hasTwoButtons());
    auto* content = box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_con");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getStringValue(), CommonFunction::getChineseStringByKey("wangluochaoshi"));
    EXPECT_FALSE(content->getStringValue().empty());

    // The box is a child of the mask, so removing the mask on confirm takes both away.
    tap(320, 405);  // the single centred confirm button
    frame();
    EXPECT_EQ(scene_->getChildByTag(10086), nullptr);  // mask and box are gone
}

TEST_F(CMaskTest, BlocksTouchesButABoxAboveItStaysUsable) {
    TouchCounter* below = TouchCounter::create();
    scene_->addChild(below);
    CMask* mask = addMask(false);
    frame();
    tap(100, 100);
    EXPECT_EQ(below->began, 0);

    struct Opener : ve::Node {
        int confirmed = 0;
        void ok() { ++confirmed; }
    };
    ve::RefPtr<Opener> opener(new Opener());
    // A new node starts with one reference and the RefPtr adds its own. Dropping the first leaves
    // the RefPtr as sole owner.
    opener->release();
    CMessageBox* box = CMessageBox::create("", "x", opener.get(), ve::Callback<>(opener.get(), &Opener::ok),
                                           ve::Callback<>(), 0);
    scene_->addChild(box, 100000, 10087);
    frame();
    tap(320, 405);
    EXPECT_EQ(opener->confirmed, 1);
    EXPECT_EQ(below->began, 0);
    // Closing the box must leave the mask in place, still blocking.
    EXPECT_EQ(scene_->getChildByTag(10086), mask);
}

TEST_F(CMaskTest, WithoutLoadingItStaysInvisibleAndNeverTimesOut) {
    CMask* mask = addMask(false);
    // Longer than the 31 seconds after which a loading mask would show its box.
    advance(45);
    EXPECT_EQ(mask->getChildrenCount(), 0u);
    EXPECT_EQ(scene_->getChildByTag(10086), mask);
}

TEST_F(CMaskTest, PriorityIsBehindTheMessageBox) {
    EXPECT_EQ(CMask::create(0, true)->getTouchPriority(), -1280);
    // The argument is added to the base: -1280 + -5 = -1285. The box has the lower number, which
    // puts it ahead of the mask for touches.
    EXPECT_EQ(CMask::create(-5, true)->getTouchPriority(), -1285);
    EXPECT_LT(CMessageBox::kTouchPriority, CMask::kTouchPriority);
}
