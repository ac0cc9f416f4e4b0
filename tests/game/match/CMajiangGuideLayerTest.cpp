// The guide before the first match.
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

class MajiangGuideTest : public MatchFixture {};

TEST_F(MajiangGuideTest, FiveTapsTurnThePagesAndTheLastStartsTheDeal) {
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    EXPECT_TRUE(ve::Settings::getInstance()->getBool(MatchLayer::kGuidedKey, false));
    CMajiangGuideLayer* guide = nullptr;
    for (ve::Node* c : match->getChildren())
        if (auto* g = dynamic_cast<CMajiangGuideLayer*>(c)) guide = g;
    ASSERT_NE(guide, nullptr);
    ve::RefPtr<CMajiangGuideLayer> keep(guide);
    EXPECT_EQ(guide->getLocalZOrder(), 10086);
    frame();
    for (int page = 1; page <= 5; ++page) {
        EXPECT_EQ(guide->getCurPage(), page);
        ASSERT_NE(guide->getPageGroup()->seekWidgetByName("Label_page"), nullptr);
        auto* label = guide->getPageGroup()->seekWidget<ve::LabelWidget>("Label_page");
        EXPECT_EQ(label->getStringValue(), std::to_string(page) + "/5");
        EXPECT_EQ(guide->getParent(), match);
        advance(1.0f);
        EXPECT_TRUE(match->getPlayerCards().empty()) << "no deal under the guide";
        tap(320, 175);  // on the hand line: the guide swallows it
    }
    EXPECT_EQ(guide->getParent(), nullptr);
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

TEST_F(MajiangGuideTest, ASecondMatchDealsWithoutTheGuide) {
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    ve::Director::getInstance()->reset();
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    for (ve::Node* c : match->getChildren()) EXPECT_EQ(dynamic_cast<CMajiangGuideLayer*>(c), nullptr);
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

}  // namespace
