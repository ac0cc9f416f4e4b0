// The settlement.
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

class MatchSettlementTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
        anchors->resize(3);
        (*anchors)[0].AnchorId = 1;
        (*anchors)[0].IntimacyValue = 5;
        (*anchors)[1].AnchorId = 2;
        (*anchors)[1].IntimacyValue = 5;
        (*anchors)[2].AnchorId = 1;
        (*anchors)[2].IntimacyValue = 7;
        scene = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
        frame();
    }
    GameOverLayer* settle(int result) {
        MatchLayer::matchResult = result;
        MatchLayer::curpage_index = 1;
        GameOverLayer* g = GameOverLayer::create();
        scene->addChild(g, 4);
        return g;
    }
    std::string body() {
        auto transfer = transport->request(0);
        return std::string(transfer.body.begin(), transfer.body.end());
    }
    std::string label(GameOverLayer* g, const char* name) {
        return g->getPanel()->seekWidget<ve::LabelWidget>(name)->getStringValue();
    }
    ve::Scene* scene = nullptr;
};

TEST_F(MatchSettlementTest, AWinAddsTheBetAndTheIntimacyToEveryEntryOfTheAnchor) {
    GameOverLayer* g = settle(1);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(body(), "jsonstr={\"key\":\"KRV_00001133\",\"value\":{\"ANID\":1,\"Krvos\":\"1001\",\"SOVL\":500}}\n");
    EXPECT_EQ(g->getPanel(), nullptr);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
    EXPECT_EQ((*anchors)[0].IntimacyValue, 35);
    EXPECT_EQ((*anchors)[1].IntimacyValue, 5);
    EXPECT_EQ((*anchors)[2].IntimacyValue, 37);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->ScoreValue, 100500);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), 1u);
    ASSERT_NE(g->getPanel(), nullptr);
    EXPECT_EQ(label(g, "Label_10"), "+500");
    EXPECT_EQ(label(g, "Label_9"), "+30");
    EXPECT_TRUE(g->getPanel()->seekWidgetByName("Image_1")->isVisible());

    ve::Widget* b = g->getPanel()->seekWidgetByName("Button_12");
    ve::Vec2 p = b->getParent()->convertToWorldSpace(b->getPosition());
    tap(p.x, p.y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
    EXPECT_NE(CSceneManager::getInstance()->getRunningScene()->getChildByName("PunishLayer"), nullptr);
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
}

TEST_F(MatchSettlementTest, ALossTakesTheBetAndShowsTheLossPanel) {
    GameOverLayer* g = settle(2);
    EXPECT_NE(body().find("\"SOVL\":-500"), std::string::npos);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->ScoreValue, 99500);
    EXPECT_EQ((*CDataManager::getInstance()->getPlayAnchorListData())[2].IntimacyValue, 17);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_fail.ogg"), 1u);
    EXPECT_EQ(label(g, "Label_10"), "-500");
    EXPECT_EQ(label(g, "Label_9"), "+10");
    EXPECT_FALSE(g->getPanel()->seekWidgetByName("Image_1")->isVisible());
    EXPECT_TRUE(g->getPanel()->seekWidget<ve::ImageView>("Image_2")->hasTexture());
    auto* b = g->getPanel()->seekWidget<ve::Button>("Button_12");
    EXPECT_EQ(b->getTitleText(), CommonFunction::getChineseStringByKey("jieshouchengfa"));
    EXPECT_FALSE(b->getTitleText().empty());
    ve::Vec2 p = b->getParent()->convertToWorldSpace(b->getPosition());
    tap(p.x, p.y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
}

TEST_F(MatchSettlementTest, AFailedRequestLeavesOnlyTheDimLayer) {
    GameOverLayer* g = settle(1);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::failure());
    frames(2);
    EXPECT_EQ(g->getPanel(), nullptr);
    EXPECT_EQ(g->getParent(), scene);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->ScoreValue, 100000);
    EXPECT_EQ((*CDataManager::getInstance()->getPlayAnchorListData())[0].IntimacyValue, 5);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), 0u);
}

}  // namespace
