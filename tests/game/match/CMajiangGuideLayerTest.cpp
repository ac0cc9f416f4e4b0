// The guide before the first match.
#include <algorithm>

#include "MatchFixture.h"
#include "engine/core/Menu.h"
#include "engine/render/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/CMajiangGuideLayer.h"
#include "mahjong/Card.h"
#include "ui/CMessageBox.h"

namespace {

using namespace matchtest;

class MajiangGuideTest : public MatchFixture {};

TEST_F(MajiangGuideTest, FiveTapsTurnThePagesAndTheLastStartsTheDeal) {
    // With the flag cleared, gameStart puts up the guide instead of dealing.
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    // The flag is set as soon as the guide appears, not when its last page is done.
    EXPECT_TRUE(ve::Settings::getInstance()->getBool(MatchLayer::kGuidedKey, false));
    CMajiangGuideLayer* guide = nullptr;
    for (ve::Node* c : match->getChildren())
        if (auto* g = dynamic_cast<CMajiangGuideLayer*>(c)) guide = g;
    ASSERT_NE(guide, nullptr);
    // The last tap takes the guide off the match; this reference keeps it alive so that its parent
    // can still be read afterwards.
    ve::RefPtr<CMajiangGuideLayer> keep(guide);
    EXPECT_EQ(guide->getLocalZOrder(), 10086);
    frame();
    for (int page = 1; page <= 5; ++page) {
        EXPECT_EQ(guide->getCurPage(), page);
        // This stops the test on a missing label before the typed pointer below is used.
        ASSERT_NE(guide->getPageGroup()->seekWidgetByName("Label_page"), nullptr);
        auto* label = guide->getPageGroup()->seekWidget<ve::LabelWidget>("Label_page");
        EXPECT_EQ(label->getStringValue(), std::to_string(page) + "/5");
        EXPECT_EQ(guide->getParent(), match);
        // Five pages of one second each outlast the 2.05 s in which the deal comes once the guide
        // is gone, so an empty hand here shows that the guide holds the deal back.
        advance(1.0f);
        EXPECT_TRUE(match->getPlayerCards().empty()) << "no deal under the guide";
        tap(320, 175);  // on the hand line: the guide swallows it
    }
    EXPECT_EQ(guide->getParent(), nullptr);
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

// World rectangle of a node's content, whatever its rotation.
ve::Rect worldBox(const ve::Node* n) {
    const ve::Size s = n->getContentSize();
    // The limits start inside out, so the first corner replaces all four of them.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    // Under rotation any corner can be the outermost, so all four are converted. A 40 by 60 node
    // turned by 90 degrees gives a box 60 wide and 40 high.
    for (ve::Vec2 c : {ve::Vec2(0, 0), ve::Vec2(s.width, 0), ve::Vec2(0, s.height), ve::Vec2(s.width, s.height)}) {
        const ve::Vec2 p = n->convertToWorldSpace(c);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return ve::Rect(minX, minY, maxX - minX, maxY - minY);
}

// Walks the tree depth first, the start node included, and goes on below a card as well. It
// appends to out without clearing it, and the pointers hold no reference, so they are good only
// while the nodes live.
void collectCards(ve::Node* n, std::vector<Card*>& out) {
    if (auto* c = dynamic_cast<Card*>(n)) out.push_back(c);
    for (ve::Node* child : n->getChildren()) collectCards(child, out);
}

// Before the deal the table is empty, so every page draws its own tiles from
// the tile sheet; the arrow and the tiles keep clear of the page's text.
TEST_F(MajiangGuideTest, EveryPageShowsItsOwnTilesClearOfTheText) {
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    CMajiangGuideLayer* guide = nullptr;
    for (ve::Node* c : match->getChildren())
        if (auto* g = dynamic_cast<CMajiangGuideLayer*>(c)) guide = g;
    ASSERT_NE(guide, nullptr);
    ve::RefPtr<CMajiangGuideLayer> keep(guide);
    frame();
    for (int page = 1; page <= CMajiangGuideLayer::kPageCount; ++page) {
        SCOPED_TRACE(page);
        // Fetched anew on each pass, so no widget or card from one page is used after the tap that
        // turns it.
        ve::TouchGroup* group = guide->getPageGroup();
        std::vector<Card*> cards;
        // Only the page's own group is searched, so cards elsewhere in the match cannot make up
        // the count.
        collectCards(group, cards);
        EXPECT_GE(cards.size(), 4u);
        ve::Widget* text = group->seekWidgetByName("Label_text");
        ve::Widget* arrow = group->seekWidgetByName("Image_arrow");
        ASSERT_NE(text, nullptr);
        ASSERT_NE(arrow, nullptr);
        const ve::Rect textBox = worldBox(text);
        EXPECT_FALSE(worldBox(arrow).intersectsRect(textBox)) << "the arrow covers the text";
        // The text speaks from its bubble, which keeps clear of the anchor's portrait.
        ve::Widget* bubble = group->seekWidgetByName("Image_bubble");
        ASSERT_NE(bubble, nullptr);
        const ve::Rect bubbleBox = worldBox(bubble);
        // Both boxes are upright rectangles, so holding two opposite corners of the text means
        // holding all of it.
        EXPECT_TRUE(bubbleBox.containsPoint(textBox.origin) &&
                    bubbleBox.containsPoint(ve::Vec2(textBox.getMaxX(), textBox.getMaxY())));
        ASSERT_NE(match->getPortrait(), nullptr);
        EXPECT_FALSE(bubbleBox.intersectsRect(worldBox(match->getPortrait()))) << "over the anchor's face";
        EXPECT_TRUE(bubbleBox.getMaxX() <= 640 && bubbleBox.getMaxY() <= 960);
        for (Card* c : cards) {
            // Tiles are compared with the text and the arrow but not with each other, so they may
            // overlap among themselves.
            EXPECT_FALSE(worldBox(c).intersectsRect(textBox));
            EXPECT_FALSE(worldBox(c).intersectsRect(worldBox(arrow))) << "the arrow covers a tile";
        }
        tap(320, 480);
    }
}

TEST_F(MajiangGuideTest, ASecondMatchDealsWithoutTheGuide) {
    // Cleared only before the first match, whose gameStart sets it. The second match must find it
    // set, although no page of the first guide was ever tapped.
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, false);
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    // Drops the first match; the stored flag has to outlast this for the second one to skip the
    // guide.
    ve::Director::getInstance()->reset();
    enterMatch(1);
    entryDialog()->removeFromParent();
    match->gameStart();
    for (ve::Node* c : match->getChildren()) EXPECT_EQ(dynamic_cast<CMajiangGuideLayer*>(c), nullptr);
    // The same wait as after the last guide page, so the deal starts directly from gameStart here.
    advance(2.05f);
    EXPECT_EQ(match->getPlayerCards().size(), 7u);
}

}  // namespace
