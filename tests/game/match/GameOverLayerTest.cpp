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
using gametest::Answer;

// Checks how a finished match is settled: GameOverLayer posts the outcome, and only a good answer
// changes the score and intimacy and brings up the result panel. A test calls settle(), reads the
// request from the scripted transport, answers it, runs two frames and then looks at the panel,
// the player's record, the anchor list and the sounds. The order matters, because getPanel() stays
// null until the answer has been handled. Taps on the panel or on the box shown after a failure
// lead on to the next scene or request.
class MatchSettlementTest : public MatchFixture {
protected:
    // The base SetUp runs first because it supplies the figures used below: score 100000, bet 500,
    // and intimacy gains of 30 for a win and 10 for a loss.
    void SetUp() override {
        MatchFixture::SetUp();
        auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
        // Anchor 1 is listed twice with different values, 5 and 7, so an update that stops at the
        // first match shows up. Anchor 2 must stay at 5.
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
    // The outcome (1 win, 2 loss) and the anchor travel through MatchLayer's statics, since
    // create() takes no arguments. They must be set before the layer is made.
    GameOverLayer* settle(int result) {
        MatchLayer::matchResult = result;
        MatchLayer::curpage_index = 1;
        GameOverLayer* g = GameOverLayer::create();
        scene->addChild(g, 4);
        return g;
    }
    // Reads request 0 only, so it suits tests whose settlement is the first request sent.
    std::string body() {
        auto transfer = transport->request(0);
        return std::string(transfer.body.begin(), transfer.body.end());
    }
    // Needs the panel, so call it only after a successful answer has been handled.
    std::string label(GameOverLayer* g, const char* name) {
        return g->getPanel()->seekWidget<ve::LabelWidget>(name)->getStringValue();
    }
    // The scene settle() adds the layer to. The retry test puts a new one here for each case.
    ve::Scene* scene = nullptr;
};

TEST_F(MatchSettlementTest, AWinAddsTheBetAndTheIntimacyToEveryEntryOfTheAnchor) {
    GameOverLayer* g = settle(1);
    ASSERT_EQ(transport->requestCount(), 1u);
    // The stake is sent signed, 500 for a win, and ANID is the 1 that settle() put in
    // curpage_index.
    EXPECT_EQ(body(), "jsonstr={\"key\":\"KRV_00001133\",\"value\":{\"ANID\":1,\"Krvos\":\"1001\",\"SOVL\":500}}\n");
    EXPECT_EQ(g->getPanel(), nullptr);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
    // Both entries of anchor 1 gain 30: 5 becomes 35 and 7 becomes 37.
    EXPECT_EQ((*anchors)[0].IntimacyValue, 35);
    EXPECT_EQ((*anchors)[1].IntimacyValue, 5);
    EXPECT_EQ((*anchors)[2].IntimacyValue, 37);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->ScoreValue, 100500);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), 1u);
    ASSERT_NE(g->getPanel(), nullptr);
    EXPECT_EQ(label(g, "Label_10"), "+500");
    EXPECT_EQ(label(g, "Label_9"), "+30");
    EXPECT_TRUE(g->getPanel()->seekWidgetByName("Image_1")->isVisible());
    EXPECT_FALSE(g->getPanel()->seekWidgetByName("Image_2")->isVisible());  // one main word
    EXPECT_EQ(g->getPanel()->seekWidget<ve::ImageView>("Image_face")->getTextureName(), "rw1_4.png");

    ve::Widget* b = g->getPanel()->seekWidgetByName("Button_12");
    // A widget's position is relative to its parent, while tap() wants world coordinates.
    ve::Vec2 p = b->getParent()->convertToWorldSpace(b->getPosition());
    tap(p.x, p.y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
    EXPECT_NE(CSceneManager::getInstance()->getRunningScene()->getChildByName("PunishLayer"), nullptr);
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
}

// The bet is subtracted, 100000 - 500 = 99500, but intimacy still rises, by the loss amount: 7 +
// 10 = 17.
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
    // Visibility alone would also hold for an image that has no picture loaded.
    EXPECT_TRUE(g->getPanel()->seekWidget<ve::ImageView>("Image_2")->hasTexture());
    EXPECT_TRUE(g->getPanel()->seekWidgetByName("Image_2")->isVisible());
    EXPECT_EQ(g->getPanel()->seekWidget<ve::ImageView>("Image_face")->getTextureName(), "rw1_3.png");
    auto* b = g->getPanel()->seekWidget<ve::Button>("Button_12");
    EXPECT_EQ(b->getTitleText(), CommonFunction::getChineseStringByKey("jieshouchengfa"));
    // Two empty strings would pass the comparison above, so the title must also have text.
    EXPECT_FALSE(b->getTitleText().empty());
    ve::Vec2 p = b->getParent()->convertToWorldSpace(b->getPosition());
    tap(p.x, p.y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
}

TEST_F(MatchSettlementTest, WithTheEffectFlagOffNoJinglePlaysButTheButtonStillClicks) {
    useMatchSettings("0", "1");
    GameOverLayer* g = nullptr;
    // Both outcomes are settled in the same scene, and g is left on the loss layer, whose button
    // is tapped afterwards.
    for (int result : {1, 2}) {
        g = settle(result);
        // The second pass sends a second request, so the newest one is answered rather than
        // request 0.
        transport->answer(transport->requestCount() - 1, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
        frames(2);
        ASSERT_NE(g->getPanel(), nullptr) << result;
    }
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), 0u);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_fail.ogg"), 0u);

    ve::Widget* b = g->getPanel()->seekWidgetByName("Button_12");
    ve::Vec2 p = b->getParent()->convertToWorldSpace(b->getPosition());
    tap(p.x, p.y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PUNISH);
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
}

// A failed settlement keeps the channel's box; once it is closed the dim layer offers to settle
// again (the server answers a repeat of the same settlement as the first time) or to go back to
// the gallery with the user record read again. Nothing is applied before an answer.
TEST_F(MatchSettlementTest, AFailedSettlementOffersARetryOrTheWayBack) {
    // One way for the settlement to fail, and the button the player then picks.
    struct Case {
        const char* name;
        Answer failure;
        bool retry;  // else back
    };
    const Case cases[] = {
        {"network failure, retry", Answer::failure(), true},
        {"refused, retry", Answer::ok(errorAnswer("KRV_ERROR_1004")), true},
        {"not JSON, retry", Answer::ok("<html>502</html>"), true},
        {"network failure, back", Answer::failure(), false},
    };
    // The cases share one fixture, so each pass restores the score, the intimacy and the scene
    // that the previous one changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store()->getUserInfoData()->ScoreValue = 100000;
        (*store()->getPlayAnchorListData())[0].IntimacyValue = 5;
        scene = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
        frame();
        // Requests pile up across the cases, so indices are counted from here: the settlement is
        // first, the follow-up first + 1.
        const size_t first = transport->requestCount();
        // An earlier case whose retry succeeded has already played the jingle, so only the
        // difference counts.
        const size_t wins = audio()->count("playEffect", "sound/effect_win.ogg");
        GameOverLayer* g = settle(1);
        transport->answer(first, c.failure);
        frames(2);
        EXPECT_EQ(g->getPanel(), nullptr);
        EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 100000);
        EXPECT_EQ((*store()->getPlayAnchorListData())[0].IntimacyValue, 5);
        EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), wins);
        // The channel's box (or the mask, until it times out) comes first; the way on waits for it.
        ve::Node* channelBox = scene->getChildByTag(CHttpManager::kErrorBoxTag);
        ve::Node* mask = scene->getChildByTag(CHttpManager::kWaitMaskTag);
        EXPECT_TRUE(channelBox || mask);
        EXPECT_EQ(g->getWayOnBox(), nullptr);
        // Removing the box or the mask stands in for the player closing it or for its timeout. The
        // layer then needs frames to notice and open its own box.
        if (channelBox) scene->removeChild(channelBox, true);
        if (mask) scene->removeChild(mask, true);
        frames(2);
        auto* box = dynamic_cast<CMessageBox*>(g->getWayOnBox());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->hasTwoButtons());
        EXPECT_EQ(box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_con")->getStringValue(),
                  CommonFunction::getChineseStringByKey("jiesuanshibai"));
        // The buttons say what they do; the text no longer explains 确定 and 取消.
        EXPECT_EQ(box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_que")->getStringValue(), "再次结算");
        EXPECT_EQ(box->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_fou")->getStringValue(), "返回图库");

        ve::Widget* button = box->getTouchGroup()->seekWidgetByName(c.retry ? "Image_que" : "Image_fou");
        ve::Vec2 p = button->getParent()->convertToWorldSpace(button->getPosition());
        tap(p.x, p.y);
        tap(p.x, p.y);  // a second tap lands on the mask, not on a second request
        // Settlement plus one follow-up. If the second tap had also counted, there would be a
        // third request.
        ASSERT_EQ(transport->requestCount(), first + 2);
        EXPECT_EQ(g->getWayOnBox(), nullptr);
        EXPECT_NE(scene->getChildByTag(CHttpManager::kWaitMaskTag), nullptr);
        if (c.retry) {
            // The retry repeats the same content, and its answer is applied once: 100500, not
            // 101000.
            EXPECT_EQ(sent(first + 1), sent(first));
            transport->answer(first + 1, Answer::ok(okAnswer()));
            frames(2);
            ASSERT_NE(g->getPanel(), nullptr);
            EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 100500);
            EXPECT_EQ((*store()->getPlayAnchorListData())[0].IntimacyValue, 35);
        } else {
            // The way back asks for the user record instead of settling again. The local score is
            // still 100000, so the 100500 below can only come from this answer.
            EXPECT_EQ(sent(first + 1)["key"].asString(), "KRV_00001103");
            transport->answer(first + 1, Answer::ok(okAnswer(R"({"Krvos":1001,"ScoreValue":100500})")));
            frames(2);
            EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
            EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 100500);
        }
    }
}

}  // namespace
