// The entry dialog.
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

// Adds two helpers to the match fixture, for tests that tap the entry dialog by screen position
// and read the requests it sends.
class MatchEntryTest : public MatchFixture {
protected:
    // A widget's position is in its parent's space, so it is converted through the parent to get a
    // point to tap. The dialog must be open and its layout must contain the name.
    ve::Vec2 worldOf(const char* name) {
        ve::Widget* w = entryDialog()->getTouchGroup()->seekWidgetByName(name);
        return w->getParent()->convertToWorldSpace(w->getPosition());
    }
    // Request k must already have been sent.
    std::string body(size_t k) {
        auto transfer = transport->request(k);
        return std::string(transfer.body.begin(), transfer.body.end());
    }
};

// The multiplier label shows the stake over the bet unit with the fraction dropped: 1250 / 500 =
// 2.5 gives "2".
TEST_F(MatchEntryTest, ShowsTheTruncatedMultiplierTheStakeAndTheAnchor) {
    *CDataManager::getInstance()->getCurHourseBet() = 1250;
    CDataManager::getInstance()->getGameConfigData()->set(CONFIG_BET_UNIT, 500);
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

// A format is either filled or returned whole, never in part: "%%%s" keeps both leading percent
// signs because %s refuses the string, while "%d%%" is accepted and its pair becomes one sign.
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

// The gold limit is inclusive: 500 passes here and 499 is refused in the next test. The tap only
// sends the request; the dialog closes and PerVitaltNumber drops after the answer.
TEST_F(MatchEntryTest, EqualGoldStartsTheMatchOnceThePowerIsPaid) {
    CDataManager::getInstance()->getUserInfoData()->ScoreValue = 500;
    enterMatch(1);
    tap(worldOf("Button_7").x, worldOf("Button_7").y);
    ASSERT_EQ(transport->requestCount(), 1u);
    EXPECT_EQ(body(0), "jsonstr={\"key\":\"KRV_00001126\",\"value\":{\"Krvos\":\"1001\"}}\n");
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(okAnswer()));
    frames(2);
    EXPECT_EQ(entryDialog(), nullptr);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->PerVitaltNumber, 8);
    EXPECT_EQ(match->getMultiplier(), 2u) << "the hu display shows the entry dialog's multiplier";
    // The cards are dealt after a delay, so the clock moves on before they are counted.
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

TEST_F(MatchEntryTest, TooLittleGoldShowsTheBoxAndSendsNothing) {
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

// Waiting the same 2.05 seconds as the paid case shows that the refusal started no deal.
TEST_F(MatchEntryTest, ARefusedPowerRequestKeepsTheDialog) {
    enterMatch(1);
    tap(worldOf("Button_7").x, worldOf("Button_7").y);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(errorAnswer("KRV_ERROR_1")));
    frames(2);
    EXPECT_NE(entryDialog(), nullptr);
    EXPECT_EQ(CDataManager::getInstance()->getUserInfoData()->PerVitaltNumber, 10);
    advance(2.05f);
    EXPECT_TRUE(match->getPlayerCards().empty());
}

TEST_F(MatchEntryTest, BackLeavesForTheGallery) {
    enterMatch(1);
    tap(worldOf("Button_2").x, worldOf("Button_2").y);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
    EXPECT_EQ(transport->requestCount(), 0u);
}

}  // namespace
