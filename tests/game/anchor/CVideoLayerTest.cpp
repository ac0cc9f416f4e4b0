/*
 * Runs the video list against scripted server answers and reads back what it draws. A test creates
 * the layer for an anchor, stages it, answers the list request it sends, and then looks at tiles,
 * texts, page numbers and the stored id of the first locked video. The helpers work through the
 * shared `list` pointer, so it has to be set before `tiles()` or `w()` is called. Paging replaces
 * the tiles on show, so they are fetched again after each tap or swipe.
 */
#include "AnchorFixture.h"
#include "anchor/CVideoLayer.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "mahjong/MatchLayer.h"
#include "ui/CMessageBox.h"

namespace {

using anchortest::AnchorFixture;

// n videos of an anchor; the first `unlocked` are open. Ids are anchor * 10 + place.
std::string videoList(int anchor, int n, int unlocked) {
    // `videoList(2, 5, 2)` gives ids 21 to 25 titled V1 to V5, the first two open, with intimacy
    // needs 0, 30, 60, 90 and 120. Keep n at ten or below: an eleventh video of anchor 1 would get
    // id 21, the first id of anchor 2.
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += "{\"AnchorId\":" + std::to_string(anchor) + ",\"AnchorVideoTitle\":\"V" + std::to_string(i + 1) +
             "\",\"AnchorVideoId\":" + std::to_string(anchor * 10 + i + 1) +
             ",\"UnlockSte\":" + (i < unlocked ? "1" : "0") + ",\"IntimacyValue\":" + std::to_string(30 * i) + "}";
    }
    return s + "]";
}

class CVideoLayerTest : public AnchorFixture {
protected:
    // Answers the newest request rather than request 0, so a test can open a second list after the
    // first. This relies on the list request being the last one sent by staging.
    CVideoLayer* open(int anchor, int n, int unlocked) {
        list = CVideoLayer::create(anchor);
        stage(list, SCENE_PLAY);
        answer(transport->requestCount() - 1, videoList(anchor, n, unlocked));
        return list;
    }
    // Gives the sprites directly under the page node in child order, which the tests read as place
    // order. Without a page node the result is empty, so a test can check the size first.
    std::vector<ve::Sprite*> tiles() {
        std::vector<ve::Sprite*> out;
        ve::Node* page = list->getChildByTag(CVideoLayer::kPageTag);
        if (!page) return out;
        for (ve::Node* c : page->getChildren())
            if (auto* s = dynamic_cast<ve::Sprite*>(c)) out.push_back(s);
        return out;
    }
    // Labels come in child order, so the title is at 0, the state text at 1 and, on the first
    // locked tile, the needed figure at 2.
    static std::vector<std::string> texts(ve::Node* tile) {
        std::vector<std::string> out;
        for (ve::Node* c : tile->getChildren())
            if (auto* l = dynamic_cast<ve::Label*>(c)) out.push_back(l->getString());
        return out;
    }
    ve::Widget* w(const char* name) { return list->getUi()->seekWidgetByName(name); }
    // The default -1 stands for "nothing stored" and cannot be mistaken for an id, since those
    // made by `videoList` are positive.
    int firstLock() { return ve::Settings::getInstance()->getInt(CVideoLayer::kFirstLockVideoKey, -1); }

    CVideoLayer* list = nullptr;
};

TEST_F(CVideoLayerTest, SevenVideosMakeTwoPagesAndPageTwoHoldsOneInPlaceZero) {
    open(1, 7, 7);
    Json::Value req = sent(0);
    EXPECT_EQ(req["key"].asString(), "KRV_00001113");
    EXPECT_EQ(req["value"]["ANID"].asString(), "1");
    EXPECT_EQ(list->getPageCount(), 2);
    ASSERT_EQ(tiles().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // The layout's Label_10 to Label_15 mark the six places of a page; tile i has to sit
        // exactly on marker i.
        ve::Widget* marker = w(("Label_1" + std::to_string(i)).c_str());
        EXPECT_EQ(tiles()[static_cast<size_t>(i)]->getPosition(), marker->getPosition()) << i;
        EXPECT_EQ(tiles()[static_cast<size_t>(i)]->getTag(), 11 + i);
    }
    tap(w("Button_next"));
    ASSERT_EQ(tiles().size(), 1u);
    // The tag is the video id: the seventh video of anchor 1 has 1 * 10 + 7 = 17, and it starts
    // again at the page's first marker.
    EXPECT_EQ(tiles()[0]->getTag(), 17);
    EXPECT_EQ(tiles()[0]->getPosition(), w("Label_10")->getPosition());
    tap(w("Button_next"));  // not beyond the last page
    EXPECT_EQ(list->getCurPage(), 2);
    tap(w("Button_pre"));
    tap(w("Button_pre"));  // not below the first
    EXPECT_EQ(list->getCurPage(), 1);
    EXPECT_EQ(tiles().size(), 6u);
}

TEST_F(CVideoLayerTest, UnlockedTilesShowTitleAndMarkOnlyTheFirstLockedShowsItsNeed) {
    open(2, 5, 2);
    auto t = tiles();
    ASSERT_EQ(t.size(), 5u);
    EXPECT_TRUE(showsFrame(t[0], "UI_shipin_1.png"));
    EXPECT_TRUE(showsFrame(t[1], "UI_shipin_1.png"));
    EXPECT_TRUE(showsFrame(t[2], "UI_shipin_2.png"));
    EXPECT_EQ(texts(t[0]), (std::vector<std::string>{"V1", CommonFunction::getChineseStringByKey("videounlock")}));
    // V3 has index 2, so its need is 30 * 2 = 60. It is the first locked video and its id 23 is
    // the one stored; the locked tiles after it carry no text.
    EXPECT_EQ(texts(t[2]), (std::vector<std::string>{"V3", CommonFunction::getChineseStringByKey("unlockrequest"), "60"}));
    EXPECT_TRUE(texts(t[3]).empty());
    EXPECT_TRUE(texts(t[4]).empty());
    EXPECT_EQ(firstLock(), 23);
}

// An open video shows its still inside the card's screen, under its texts; a locked one shows
// the card alone.
TEST_F(CVideoLayerTest, OpenVideosShowTheirStillUnderTheirTexts) {
    open(10, 3, 1);  // ids 101 (open, a still ships), 102 and 103 (locked)
    auto t = tiles();
    ASSERT_EQ(t.size(), 3u);
    auto stills = [](ve::Node* tile) {
        std::vector<ve::Sprite*> out;
        for (ve::Node* c : tile->getChildren())
            if (auto* s = dynamic_cast<ve::Sprite*>(c)) out.push_back(s);
        return out;
    };
    ASSERT_EQ(stills(t[0]).size(), 1u);
    ve::Sprite* still = stills(t[0])[0];
    const ve::Rect card(0, 0, t[0]->getContentSize().width, t[0]->getContentSize().height);
    const ve::Rect box = still->getBoundingBox();
    // Both boxes are upright rectangles in the tile's own space, so checking two opposite corners
    // proves that the still lies inside the card.
    EXPECT_TRUE(card.containsPoint(box.origin) && card.containsPoint({box.getMaxX(), box.getMaxY()}));
    EXPECT_GT(box.size.width, card.size.width * 0.8f);
    EXPECT_EQ(t[0]->getChildren().front(), still) << "drawn before the texts";
    EXPECT_EQ(texts(t[0]).size(), 2u);
    EXPECT_TRUE(stills(t[1]).empty());
    EXPECT_TRUE(stills(t[2]).empty());
}

// Long server titles and big requirements stay inside their tiles, and the
// requirement's figure follows its text instead of covering it.
TEST_F(CVideoLayerTest, TileTextsStayInsideTheTileWithoutOverlapping) {
    list = CVideoLayer::create(3);
    stage(list, SCENE_PLAY);
    const std::string title = "一个很长很长很长很长很长很长的视频标题 with words";
    answer(transport->requestCount() - 1,
           "[{\"AnchorId\":3,\"AnchorVideoTitle\":\"" + title +
               "\",\"AnchorVideoId\":31,\"UnlockSte\":1,\"IntimacyValue\":0},"
               "{\"AnchorId\":3,\"AnchorVideoTitle\":\"" + title +
               "\",\"AnchorVideoId\":32,\"UnlockSte\":0,\"IntimacyValue\":30},"
               "{\"AnchorId\":3,\"AnchorVideoTitle\":\"V\",\"AnchorVideoId\":33,\"UnlockSte\":0,"
               "\"IntimacyValue\":1234567}]");
    auto t = tiles();
    ASSERT_EQ(t.size(), 3u);
    for (ve::Sprite* tile : {t[0], t[1]}) {
        const float w = tile->getContentSize().width;
        std::vector<ve::Rect> boxes;
        for (ve::Node* c : tile->getChildren())
            if (auto* l = dynamic_cast<ve::Label*>(c)) boxes.push_back(l->getBoundingBox());
        ASSERT_GE(boxes.size(), 2u);
        for (const ve::Rect& b : boxes) {
            EXPECT_GE(b.getMinX(), 0);
            EXPECT_LE(b.getMaxX(), w);
        }
        if (tile == t[1]) {
            ASSERT_EQ(boxes.size(), 3u);
            // Boxes follow the label order: title, requirement, figure.
            EXPECT_FALSE(boxes[1].intersectsRect(boxes[2])) << "the figure covers the requirement";
            // Centred means equal margins: left edge = w - right edge, so the two edges add up to
            // w. In a tile 200 wide, a pair from 40 to 160 gives 200.
            EXPECT_NEAR(boxes[1].getMinX() + boxes[2].getMaxX(), w, 1.0f) << "the pair is centred";
        }
    }
    EXPECT_EQ(texts(t[1])[2], "30");
}

TEST_F(CVideoLayerTest, FirstLockVideoIsSetByTheFirstLockedVideoOnALaterPage) {
    open(1, 8, 6);
    // Page one holds only open videos, so nothing has been stored yet; the id is written when the
    // page with the first locked video is shown.
    EXPECT_EQ(firstLock(), -1);
    swipe(ve::Vec2(500, 500), ve::Vec2(300, 480));  // to the left: forward
    EXPECT_EQ(list->getCurPage(), 2);
    EXPECT_EQ(firstLock(), 17);
    EXPECT_EQ(texts(tiles()[0]).size(), 3u);
    EXPECT_TRUE(texts(tiles()[1]).empty());
    swipe(ve::Vec2(300, 500), ve::Vec2(500, 480));  // to the right: back
    EXPECT_EQ(list->getCurPage(), 1);
}

TEST_F(CVideoLayerTest, FirstLockVideoIsOneValueForAllAnchors) {
    open(1, 3, 1);
    EXPECT_EQ(firstLock(), 12);
    list->removeFromParent();
    open(4, 3, 0);
    // Anchor 4's first locked video replaces the 12 stored for anchor 1, because both lists write
    // the same key.
    EXPECT_EQ(firstLock(), 41);
    ve::Settings::getInstance()->reload();  // flushed, so it survives a restart
    EXPECT_EQ(firstLock(), 41);
}

TEST_F(CVideoLayerTest, AFailedListLeavesAnEmptyListThatStillPages) {
    list = CVideoLayer::create(1);
    stage(list, SCENE_PLAY);
    answerError(0, "KRV_ERROR_2810");
    EXPECT_EQ(list->getPageCount(), 0);
    tap(w("Button_next"));
    // With zero pages the current page still stays at 1, so the upper limit must hold for an empty
    // list too.
    EXPECT_EQ(list->getCurPage(), 1);
    EXPECT_TRUE(tiles().empty());
}

// The list covers the whole screen: the page it opened over is not drawn under it (its texts would be
// measured, unseen, under the list's own) and comes back when the list closes; what stands above stays.
TEST_F(CVideoLayerTest, ThePageUnderTheListIsHiddenWhileItIsOpen) {
    ve::Node* page = ve::Node::create();
    ve::Scene* scene = stage(page, SCENE_PLAY);
    ve::Node* above = ve::Node::create();
    // The z-orders decide the outcome: the list goes in at 10, above the staged page and below
    // this node at 100.
    scene->addChild(above, 100);
    list = CVideoLayer::create(1);
    scene->addChild(list, 10);
    answer(transport->requestCount() - 1, videoList(1, 2, 2));
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(above->isVisible());
    // Closing takes the list out of its parent, which may drop the last reference; this one keeps
    // it alive for the check that follows.
    ve::RefPtr<CVideoLayer> keep(list);
    tap(w("Button_back"));
    EXPECT_EQ(list->getParent(), nullptr);
    EXPECT_TRUE(page->isVisible());
}

TEST_F(CVideoLayerTest, BackRemovesTheList) {
    open(1, 2, 2);
    ve::RefPtr<CVideoLayer> keep(list);
    tap(w("Button_back"));
    EXPECT_EQ(list->getParent(), nullptr);
    EXPECT_TRUE(playedEffect("effect_button.ogg"));
}

}  // namespace
