/*
 * Checks the counting of error boxes that appear on a scene. The watch is asked to look again and
 * again; each look returns the texts of the boxes that are new since the look before, and a
 * running total is kept. A box counts by where it hangs, either under the error tag or inside the
 * wait mask, not by its wording.
 */
#include <gtest/gtest.h>

#include "../game/GameResourceScope.h"
#include "ErrorBoxWatch.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "net/CHttpManager.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"

using namespace vesmora_player;

namespace {

class ErrorBoxWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        resources_.enter();
        scene_ = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene_, SCENE_MAIN);
        // One frame is run so that the test starts from a scene already in place.
        ve::Director::getInstance()->step(1.0f / 60);
    }
    void TearDown() override {
        // The scene is dropped first, while the resources it was built with are still set up.
        ve::Director::getInstance()->reset();
        resources_.restore();
    }
    static CMessageBox* box(const char* text) {
        return CMessageBox::create("", text, nullptr, ve::Callback<>(), ve::Callback<>(), 0);
    }
    ve::Scene* scene_ = nullptr;
    gametest::GameResourceScope resources_;
};

TEST_F(ErrorBoxWatchTest, EachErrorBoxCountsOnceWhileUpAndOthersNotAtAll) {
    ErrorBoxWatch watch;
    // A box of the screen's own (a purchase's "bought") is no error.
    scene_->addChild(box("bought"));
    EXPECT_TRUE(watch.look(scene_).empty());

    CMessageBox* failed = box("no network");
    scene_->addChild(failed, CHttpManager::kErrorBoxZOrder, CHttpManager::kErrorBoxTag);
    EXPECT_EQ(watch.look(scene_), std::vector<std::string>{"no network"});
    EXPECT_TRUE(watch.look(scene_).empty());  // still up: not counted again
    EXPECT_EQ(watch.count(), 1);

    // The look between removal and the next box lets the watch notice that the first one is gone.
    // The second has the same text and tag, and still has to count as new.
    scene_->removeChild(failed, true);
    watch.look(scene_);
    scene_->addChild(box("no network"), CHttpManager::kErrorBoxZOrder, CHttpManager::kErrorBoxTag);
    // The mask's own time-out box sits inside the mask.
    CMask* mask = CMask::create(0, true);
    ASSERT_NE(mask, nullptr);
    scene_->addChild(mask, CHttpManager::kWaitMaskZOrder, CHttpManager::kWaitMaskTag);
    mask->addChild(box("timed out"));
    // The tagged box and the one in the mask are both new, so the total goes from 1 to 3.
    EXPECT_EQ(watch.look(scene_).size(), 2u);
    EXPECT_EQ(watch.count(), 3);
}

}  // namespace
