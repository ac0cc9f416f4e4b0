/*
 * Opens the placeholder for a screen by name, reads the message box it shows and taps the box's
 * only button. The tap must replace the placeholder with the main map, both in the scene manager's
 * record and in the director.
 */
#include <gtest/gtest.h>

#include "../GameStage.h"
#include "app/CPlaceholderLayer.h"
#include "engine/core/Scene.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"

namespace {

class CPlaceholderLayerTest : public gametest::GameStage {};

// A screen this build does not have is no dead end: its box says so and leads back to the main map.
TEST_F(CPlaceholderLayerTest, ItsBoxLeadsBackToTheMainMap) {
    ve::Scene* scene = CPlaceholderLayer::scene("CSomeLayer");
    // The shop's id is recorded for the placeholder, so the later change to SCENE_MAIN can only
    // come from the tap.
    CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_SHOP);
    frames(1);
    EXPECT_EQ(scene->getName(), "placeholder:CSomeLayer");
    EXPECT_TRUE(logged("CSomeLayer is not in this build"));
    ve::Node* layer = scene->getChildByName(CPlaceholderLayer::kNodeName);
    ASSERT_NE(layer, nullptr);
    auto* box = dynamic_cast<CMessageBox*>(layer->getChildByName(CMessageBox::kNodeName));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->hasTwoButtons());
    EXPECT_EQ(box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_con")->getStringValue(),
              CommonFunction::getChineseStringByKey("weikaifang"));

    ve::Widget* back = box->getTouchGroup()->seekWidgetByName("Image_que");
    // A widget's position is relative to its parent, while a tap needs world coordinates.
    ve::Vec2 p = back->getParent()->convertToWorldSpace(back->getPosition());
    tap(p.x, p.y);
    // The replacing scene becomes the running one at the next frame.
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
    EXPECT_NE(director()->getRunningScene()->getChildByName("CMainLayer"), nullptr);
}

}  // namespace
