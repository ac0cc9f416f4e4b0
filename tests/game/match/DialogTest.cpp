// The action dialog, the guide, the entry dialog and the settlement.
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

// Puts up the dialogs of a match, taps them at screen positions and checks what is shown, sent and
// stored. The action dialog runs on a bare scene, with a delegate that appends each reported
// choice to a list, so silence can be told from a reported 0. The guide and entry dialog run
// inside a match built by the shared fixture; the settlement layer gets a scene of its own. Where
// a server answer matters, the test triggers the request first, then scripts the answer and runs
// two frames before looking at the results.
class RecordingDelegate : public ve::Ref, public PlayerOperateDelegate {
public:
    void operateCallback(PlayerOperateLayer* layer) override { choices.push_back(layer->getChoice()); }
    std::vector<int> choices;
};

class PlayerOperateLayerTest : public MatchFixture {
protected:
    // Each call replaces the running scene, so a test may call it in a loop. The delegate belongs
    // to the fixture and keeps its list across calls, which is why looping tests look at the last
    // entry.
    PlayerOperateLayer* show(bool eat, bool touch, bool hu, unsigned tile = 4) {
        scene = ve::Scene::create();
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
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
        // Hidden buttons get no entry, so comparing the whole map checks visibility and position
        // together.
        for (int tag = 1; tag <= 4; ++tag)
            if (d->getButton(tag)->isVisible()) out[tag] = d->getButton(tag)->getPositionX();
        return out;
    }
    // The position is passed on without conversion to world space, which works as long as the
    // button's parents sit at the origin. It is read at the moment of the press, so a button that
    // has moved since the last press is still hit.
    void press(PlayerOperateLayer* d, int tag) { ve::Director::getInstance()->tap(d->getButton(tag)->getPosition()); }

    ve::Scene* scene = nullptr;
    RecordingDelegate delegate;
};

TEST_F(PlayerOperateLayerTest, ButtonLayoutsForEveryOffer) {
    const float w = 640;
    struct Case {
        bool eat, touch, hu;
        std::map<int, float> buttons;
        bool tileShown;
    };
    // On a width of 640 one claim puts its button at 213.3 and cancel at 426.7; two claims give
    // 160, 320 and 480. An offer with a win hides the claims even when they are available, and
    // shows no tile. Win and cancel then share x = 320 and differ in height alone.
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
        EXPECT_EQ(shown(d), c.buttons);
        // That is 258, well below the win button at 480, so the two do not coincide when both are
        // centred.
        EXPECT_EQ(d->getButton(4)->getPositionY(), 960 - 702);
        EXPECT_EQ(d->getButton(3)->getPositionY(), 480);
        EXPECT_FLOAT_EQ(d->getButton(3)->getScale(), 1.5f);
        EXPECT_EQ(d->getMenu()->getTag(), 0);
        // 0 is also what a cancel reports, so the choice by itself does not tell whether a button
        // has been pressed.
        EXPECT_EQ(d->getChoice(), 0);
        // An assertion rather than an expectation, because the lines below dereference the card.
        ASSERT_EQ(d->getShownCard() != nullptr, c.tileShown);
        if (c.tileShown) {
            EXPECT_EQ(d->getShownCard()->getIndex(), 4u);
            EXPECT_EQ(d->getShownCard()->getPosition(), ve::Vec2(320, 540));
        }
        d->removeFromParent();
    }
}

TEST_F(PlayerOperateLayerTest, ButtonsAnswerTheirChoice) {
    // Button tags and choices are numbered differently: the chow button 1 reports 2, the pung
    // button 2 reports 3 and the win button 3 reports 1.
    const std::pair<int, int> presses[] = {{1, 2}, {2, 3}, {3, 1}};
    for (auto [tag, choice] : presses) {
        PlayerOperateLayer* d = show(tag == 1, tag == 2, tag == 3);
        press(d, tag);
        ASSERT_FALSE(delegate.choices.empty());
        // Consecutive cases expect different choices, so a press that reported nothing would leave
        // the previous value here and fail.
        EXPECT_EQ(delegate.choices.back(), choice);
        d->removeFromParent();
    }
}

// With neither claim on offer there is nothing to fall back to, so the first cancel already
// reaches the delegate as 0.
TEST_F(PlayerOperateLayerTest, ASelfDrawnWinAloneCancelsAtOnce) {
    PlayerOperateLayer* d = show(false, false, true);
    press(d, 4);
    EXPECT_EQ(delegate.choices, (std::vector<int>{0}));
}

TEST_F(PlayerOperateLayerTest, AWinWithAChowCancelsInTwoSteps) {
    PlayerOperateLayer* d = show(true, false, true, 7);
    press(d, 4);
    EXPECT_TRUE(delegate.choices.empty()) << "the first cancel only withdraws the win";
    EXPECT_FALSE(d->isHu());
    // Withdrawing the win lays the dialog out again as a plain one-claim offer, with the chow at a
    // third of the width and cancel at two thirds.
    EXPECT_EQ(shown(d), (std::map<int, float>{{1, 640.0f / 3}, {4, 2 * 640.0f / 3}}));
    ASSERT_NE(d->getShownCard(), nullptr);
    EXPECT_EQ(d->getShownCard()->getIndex(), 7u);
    EXPECT_FLOAT_EQ(d->getShownCard()->getScale(), 1.0f);
    // After the fallback the tile stands at y = 480, not at the 540 used when a dialog opens
    // without a win.
    EXPECT_EQ(d->getShownCard()->getPosition(), ve::Vec2(320, 480));
    // Cancel has moved from x = 320 to 426.7 by now; the second press follows it and ends the
    // dialog's offer with a 0.
    press(d, 4);
    EXPECT_EQ(delegate.choices, (std::vector<int>{0}));
}

TEST_F(PlayerOperateLayerTest, AWinWithBothClaimsFallsBackToThreeButtons) {
    PlayerOperateLayer* d = show(true, true, true);
    press(d, 4);
    EXPECT_EQ(shown(d), (std::map<int, float>{{1, 160}, {2, 320}, {4, 480}}));
    // The claims uncovered by the first cancel must work as usual: button 2 still reports 3.
    press(d, 2);
    EXPECT_EQ(delegate.choices, (std::vector<int>{3}));
}

TEST_F(PlayerOperateLayerTest, HuValueLine) {
    // The first number is padded with zeros to three digits and the second to two, so 15 and 0
    // read "015 x 00".
    const std::tuple<int, int, const char*> cases[] = {{15, 0, "015 x 00"}, {120, 2, "120 x 02"}, {10, 12, "010 x 12"}};
    for (auto [fan, mult, text] : cases) {
        PlayerOperateLayer* d = show(false, false, true);
        d->setHuData(fan, mult);
        auto* label = dynamic_cast<ve::Label*>(d->getChildByTag(PlayerOperateLayer::kHuLabelTag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), text);
        // This is the place of the tile in an offer without a win. An offer with a win shows no
        // tile at first, so the line can stand there.
        EXPECT_EQ(label->getPosition(), ve::Vec2(320, 540));
        d->removeFromParent();
    }
}

TEST_F(PlayerOperateLayerTest, TheDialogKeepsTouchesFromTheHandBelow) {
    PlayerOperateLayer* d = show(true, false, false);
    (void)d;
    // Stands in for the hand: it lies at z-order 0 under the dialog's 3 and counts the touches
    // that get through to it.
    struct Counter : ve::Layer {
        bool onTouchBegan(ve::Touch*) override {
            ++n;
            return true;
        }
        int n = 0;
    };
    auto* below = ve::createAutoreleased<Counter>();
    below->setTouchEnabled(true);
    scene->addChild(below, 0);
    frame();
    // The point hits none of the dialog's buttons, so the touch must be swallowed without a choice
    // being reported.
    tap(82, 175);
    EXPECT_EQ(below->n, 0);
    EXPECT_TRUE(delegate.choices.empty());
}

// --- the guide

class MajiangGuideTest : public MatchFixture {};

TEST_F(MajiangGuideTest, FiveTapsTurnThePagesAndTheLastStartsTheDeal) {
    // The fixture marks the guide as already seen; clearing the flag makes gameStart() open it.
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    // The flag is set as soon as the match starts, not after the last page, so leaving the guide
    // halfway does not bring it back.
    EXPECT_TRUE(ve::Settings::getInstance()->getBool(MatchLayer::kGuidedKey, false));
    CMajiangGuideLayer* guide = nullptr;
    for (ve::Node* c : match->getChildren())
        if (auto* g = dynamic_cast<CMajiangGuideLayer*>(c)) guide = g;
    ASSERT_NE(guide, nullptr);
    // The fifth tap takes the guide out of the match. This reference keeps the object alive so
    // that its parent can still be read afterwards.
    ve::RefPtr<CMajiangGuideLayer> keep(guide);
    EXPECT_EQ(guide->getLocalZOrder(), 10086);
    frame();
    for (int page = 1; page <= 5; ++page) {
        EXPECT_EQ(guide->getCurPage(), page);
        ASSERT_NE(guide->getPageGroup()->seekWidgetByName("Label_page"), nullptr);
        auto* label = guide->getPageGroup()->seekWidget<ve::LabelWidget>("Label_page");
        EXPECT_EQ(label->getStringValue(), std::to_string(page) + "/5");
        EXPECT_EQ(guide->getParent(), match);
        // Five pages add up to five seconds, more than the 2.05 a deal needs, so a deal running
        // unseen under the guide would have shown its tiles here.
        advance(1.0f);
        EXPECT_TRUE(match->getPlayerCards().empty()) << "no deal under the guide";
        tap(320, 175);  // on the hand line: the guide swallows it
    }
    EXPECT_EQ(guide->getParent(), nullptr);
    // The time counts from the last tap, which is what lets the deal begin; by then the player
    // holds seven tiles.
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

TEST_F(MajiangGuideTest, ASecondMatchDealsWithoutTheGuide) {
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    // The stored flag has to outlive this reset, because the second match relies on it to skip the
    // guide.
    ve::Director::getInstance()->reset();
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    for (ve::Node* c : match->getChildren()) EXPECT_EQ(dynamic_cast<CMajiangGuideLayer*>(c), nullptr);
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

// --- the entry dialog

class MatchEntryTest : public MatchFixture {
protected:
    // A widget's position is relative to its parent, so the parent does the conversion to the
    // coordinates that tap() expects.
    ve::Vec2 worldOf(const char* name) {
        ve::Widget* w = entryDialog()->getTouchGroup()->seekWidgetByName(name);
        return w->getParent()->convertToWorldSpace(w->getPosition());
    }
    std::string body(size_t k) {
        auto transfer = transport->request(k);
        return std::string(transfer.body.begin(), transfer.body.end());
    }
};

TEST_F(MatchEntryTest, ShowsTheTruncatedMultiplierTheStakeAndTheAnchor) {
    *CDataManager::getInstance()->getCurHourseBet() = 1250;
    // Replaces the fixture's bet unit of 250 before the dialog is built. 1250 / 500 is 2.5, shown
    // as 2; with the old unit the label would read 5.
    CDataManager::getInstance()->getGameConfigData()->set(12, 500);
    enterMatch(2);
    SetMultiplerLayer* e = entryDialog();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getLocalZOrder(), 3);
    EXPECT_EQ(e->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_5")->getStringValue(), "2");
    EXPECT_EQ(e->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_6")->getStringValue(), "底注：1250");
    EXPECT_TRUE(e->getTouchGroup()->seekWidget<ve::ImageView>("Image_8")->hasTexture());
    // A unit of 0 yields 0 instead of a division by zero.
    EXPECT_EQ(SetMultiplerLayer::multiplierOf(1250, 0), 0) << "no bet unit configured yet";
}

// The format is filled with a single int. A second conversion, a "*" width or a string would ask
// for an argument that is not there, "%ld" and "%.2f" expect another type, and "%n" writes through
// a pointer. Such texts, and one ending in a lone percent sign, come back unchanged. "%%" takes no
// argument and is accepted, so "100%%" becomes "100%".
TEST(MatchEntryStake, OneIntegerConversionOrNoneIsFilledAnythingElseShownAsItStands) {
    const struct {
        const char* format;
        const char* shown;
    } cases[] = {
        {"底注：%d", "底注：1250"},
        {"%5d", " 1250"},
        {"%i", "1250"},
        {"%-6d|", "1250  |"},
        {"%+d", "+1250"},
        {"%06d", "001250"},
        {"%d%%", "1250%"},
        {"100%%", "100%"},
        {"plain", "plain"},
        {"", ""},
        // refused
        {"%d/%d", "%d/%d"},
        {"%s", "%s"},
        {"%ld", "%ld"},
        {"%*d", "%*d"},
        {"%.2f", "%.2f"},
        {"%n", "%n"},
        {"100%", "100%"},
        {"%%%s", "%%%s"},
    };
    for (const auto& c : cases) EXPECT_EQ(SetMultiplerLayer::stakeText(c.format, 1250), c.shown) << c.format;
}

TEST_F(MatchEntryTest, EqualGoldStartsTheMatchOnceThePowerIsPaid) {
    // Exactly the bet set by the fixture: the comparison must let equal gold through.
    CDataManager::getInstance()->getUserInfoData()->ScoreValue = 500;
    enterMatch(1);
    tap(worldOf("Button_7").x, worldOf("Button_7").y);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(body(0), "jsonstr={\"key\":\"KRV_00001126\",\"value\":{\"Krvos\":\"1001\"}}\n");
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    EXPECT_EQ(entryDialog(), nullptr);
    // The cost of 2 comes off the 10 set by the fixture.
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->PerVitaltNumber, 8);
    // The bet of 500 over the unit of 250 gives 2.
    EXPECT_EQ(match->getMultiplier(), 2u) << "the hu display shows the entry dialog's multiplier";
    // The test does not call gameStart() itself; the paid answer alone has to set the deal going.
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

TEST_F(MatchEntryTest, TooLittleGoldShowsTheBoxAndSendsNothing) {
    // One less than the bet of 500, the highest amount that must be turned down.
    CDataManager::getInstance()->getUserInfoData()->ScoreValue = 499;
    enterMatch(1);
    tap(worldOf("Button_7").x, worldOf("Button_7").y);
    EXPECT_EQ(transport->requestCount(), 0u);
    CMessageBox* box = nullptr;
    for (ve::Node* c : entryDialog()->getChildren())
        if (auto* b = dynamic_cast<CMessageBox*>(c)) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getLocalZOrder(), 1000);
    EXPECT_FALSE(box->hasTwoButtons());
}

TEST_F(MatchEntryTest, ARefusedPowerRequestKeepsTheDialog) {
    enterMatch(1);
    tap(worldOf("Button_7").x, worldOf("Button_7").y);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(errorAnswer("KRV_ERROR_1")));
    frames(2);
    EXPECT_NE(entryDialog(), nullptr);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->PerVitaltNumber, 10);
    // Long enough for a full deal, so an empty hand proves that the refusal did not start the
    // match.
    advance(2.05f);
    EXPECT_TRUE(match->getPlayerCards().empty());
}

TEST_F(MatchEntryTest, BackLeavesForTheGallery) {
    enterMatch(1);
    tap(worldOf("Button_2").x, worldOf("Button_2").y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
    EXPECT_EQ(transport->requestCount(), 0u);
}

// --- settlement

class MatchSettlementTest : public MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
        // Anchor 1 is listed twice with different values, so the tests can see that each copy is
        // raised from its own value. Anchor 2 lies between them to show that others stay
        // untouched.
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
    // create() takes no arguments, so the result and the anchor travel through the static members
    // of MatchLayer and must be set first. The request has gone out by the time this returns.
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
    // Usable only once a successful answer has built the panel; before that getPanel() is null.
    std::string label(GameOverLayer* g, const char* name) {
        return g->getPanel()->seekWidget<ve::LabelWidget>(name)->getStringValue();
    }
    ve::Scene* scene = nullptr;
};

TEST_F(MatchSettlementTest, AWinAddsTheBetAndTheIntimacyToEveryEntryOfTheAnchor) {
    GameOverLayer* g = settle(1);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(body(), "jsonstr={\"key\":\"KRV_00001133\",\"value\":{\"ANID\":1,\"Krvos\":\"1001\",\"SOVL\":500}}\n");
    // Nothing is shown until the server has answered.
    EXPECT_EQ(g->getPanel(), nullptr);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    auto* anchors = CDataManager::getInstance()->getPlayAnchorListData();
    // 5 + 30 and 7 + 30 for the two copies of anchor 1.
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
    // A loss still raises the intimacy, by the smaller amount: 7 + 10.
    EXPECT_EQ((*CDataManager::getInstance()->getPlayAnchorListData())[2].IntimacyValue, 17);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_fail.ogg"), 1u);
    EXPECT_EQ(label(g, "Label_10"), "-500");
    EXPECT_EQ(label(g, "Label_9"), "+10");
    EXPECT_FALSE(g->getPanel()->seekWidgetByName("Image_1")->isVisible());
    EXPECT_TRUE(g->getPanel()->seekWidget<ve::ImageView>("Image_2")->hasTexture());
    auto* b = g->getPanel()->seekWidget<ve::Button>("Button_12");
    EXPECT_EQ(b->getTitleText(), CommonFunction::getChineseStringByKey("jieshouchengfa"));
    // Without this the comparison above would also pass if the key had no text and both sides were
    // empty.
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
    // The layer stays in the scene although it has no panel, and gold and intimacy keep their old
    // values.
    EXPECT_EQ(g->getParent(), scene);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->ScoreValue, 100000);
    EXPECT_EQ((*CDataManager::getInstance()->getPlayAnchorListData())[0].IntimacyValue, 5);
    EXPECT_EQ(audio()->count("playEffect", "sound/effect_win.ogg"), 0u);
}

}  // namespace
