/*
 * Checks the three rankings: money, presents and knight value, asked for with requests 11, 12 and
 * 13. Unlike the friends list, a ranking arrives whole and is paged on the client, eight rows at a
 * time, so turning a page sends nothing. Fetched lists stay in the shared store and are shown
 * again from there. open() therefore does not answer a request, and a test that needs a fresh one
 * clears the store first.
 */
#include "SocialFixture.h"

#include "engine/render/LabelBMFont.h"
#include "engine/ui/Button.h"
#include "net/CHttpImage.h"
#include "social/CRankCellNode.h"
#include "social/CRankLayer.h"

namespace {

using namespace socialtest;

// member is the field that holds the ranked value, which differs between the three lists. Row i
// has id 3000 + i and place i + 1, so place 2 is player 3001. Values fall with the place; in a
// list of 20 the first is 2469135780, too large for a signed 32-bit int, hence the long long.
std::string rankList(int rows, const char* member, int myPlace = 4) {
    std::string list = "[";
    for (int i = 0; i < rows; ++i) {
        char buf[220];
        std::snprintf(buf, sizeof buf,
                      R"({"UserID":%d,"Nober":%d,"%s":%lld,"NickName":"P%d","CustomFaceVer":"","Icon":"qs_1"})",
                      3000 + i, i + 1, member, 123456789LL * (rows - i), i + 1);
        list += (i ? "," : "") + std::string(buf);
    }
    return R"({"UserNober":)" + std::to_string(myPlace) + R"(,"list":)" + list + "]}";
}

class RankLayerTest : public SocialTest {
protected:
    CRankLayer* open() {
        CSceneManager::getInstance()->runRankScene();
        frames(1);
        layer = findInScene<CRankLayer>();
        return layer;
    }
    // Searches only below the child tagged kRowsTag, where the current page's rows are.
    std::vector<CRankCellNode*> cells() { return allUnder<CRankCellNode>(layer->getChildByTag(CRankLayer::kRowsTag)); }
    void press(const char* name) { tapWidget(layer->getTouchGroup(), name); }
    void swipe(float dx) { drag(ve::Vec2(300, 400), ve::Vec2(300 + dx, 400)); }
    std::string myRank() { return layer->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_18")->getStringValue(); }
    // The localized string is itself the format, with one place for an int, so the expected text
    // follows the language data.
    static std::string placeText(int place) {
        char buf[64];
        std::snprintf(buf, sizeof buf, CommonFunction::getChineseStringByKey("rank_myrank"), place);
        return buf;
    }
    // 0 stands for a page without rows, as real places start at 1.
    int firstShownPlace() { return cells().empty() ? 0 : cells().front()->getRow().Nober; }

    CRankLayer* layer = nullptr;
};

TEST_F(RankLayerTest, LocalPagingOfEight) {
    const struct {
        int rows, pages, lastPageRows;
    } cases[] = {{16, 2, 8}, {17, 3, 1}, {5, 1, 5}, {0, 0, 0}};
    for (const auto& c : cases) {
        // A list left by the case before would be shown from the store, and request 11 would not
        // be sent.
        store()->getMoneyRankListData()->clear();
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(lastValue(11)["DTPE"], 1);
        answer(11, rankList(c.rows, "ScoreValue"));
        EXPECT_EQ(layer->getPageCount(), c.pages) << c.rows;
        EXPECT_EQ(cells().size(), static_cast<size_t>(std::min(c.rows, 8))) << c.rows;
        // Two presses more than there are pages, to prove that the page stops at the end instead
        // of running on. The loop for the previous button does the same at the start.
        for (int i = 0; i < c.pages + 2; ++i) press("Button_next");
        EXPECT_EQ(layer->getCurPage(), c.pages) << c.rows;
        EXPECT_EQ(cells().size(), static_cast<size_t>(c.lastPageRows)) << c.rows;
        if (c.lastPageRows > 0) {
            EXPECT_EQ(cells().front()->getRow().Nober, 8 * (c.pages - 1) + 1);
            // Rows start at y 295 and step down by 91: a single row is at 295, the eighth at 295 -
            // 637 = -342.
            EXPECT_EQ(cells().back()->getPosition(), ve::Vec2(0, 295 - 91 * (c.lastPageRows - 1)));
        }
        for (int i = 0; i < c.pages + 2; ++i) press("Button_pre");
        EXPECT_EQ(layer->getCurPage(), 1) << c.rows;
        EXPECT_EQ(firstShownPlace(), c.rows > 0 ? 1 : 0) << c.rows;
    }
}

TEST_F(RankLayerTest, SwipesPageAfterFortyPoints) {
    open();
    answer(11, rankList(17, "ScoreValue"));
    const struct {
        float dx;
        int page;
    } cases[] = {{-40, 1}, {-41, 2}, {-300, 3}, {-41, 3}, {40, 3}, {41, 2}, {41, 1}, {41, 1}};
    for (const auto& c : cases) {
        swipe(c.dx);
        EXPECT_EQ(layer->getCurPage(), c.page) << c.dx;
        EXPECT_EQ(firstShownPlace(), 8 * (c.page - 1) + 1) << c.dx;
    }
}

TEST_F(RankLayerTest, RowsShowMedalsPlacesAndFormattedValues) {
    open();
    // The own place 7 lies outside the five rows, so the label must come from UserNober and not
    // from a row.
    answer(11, rankList(5, "ScoreValue", 7));
    EXPECT_EQ(myRank(), placeText(7));
    auto rows = cells();
    ASSERT_EQ(rows.size(), 5u);
    for (int place = 1; place <= 4; ++place) {
        CRankCellNode* cell = rows[static_cast<size_t>(place - 1)];
        ve::Sprite* medal = nullptr;
        for (ve::Sprite* s : allUnder<ve::Sprite>(cell))
            if (s->getName() == "CRankCellNode_medal") medal = s;
        auto* number = findUnder<ve::LabelBMFont>(cell);
        // Places 1 to 3 show a medal and no number; from 4 on it is the other way round.
        if (place <= 3) {
            ASSERT_NE(medal, nullptr) << place;
            EXPECT_TRUE(medal->isFrameDisplayed(
                ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(CRankCellNode::medalFrame(place))));
            EXPECT_EQ(number, nullptr);
        } else {
            EXPECT_EQ(medal, nullptr);
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->getString(), "4");
        }
    }
    bool formatted = false;
    // The first of five rows holds 5 * 123456789 = 617283945. Any label of the row may carry it,
    // so the test does not depend on their order.
    for (ve::Label* l : allUnder<ve::Label>(rows[0]))
        formatted |= l->getString() == CommonFunction::formateCoinValue(123456789LL * 5);
    EXPECT_TRUE(formatted);

    tapWidget(rows[1]->getTouchGroup(), "Button_46");
    EXPECT_EQ(lastValue(51)["FNID"], 3001);
    answer(51, R"({"FUserId":3001,"FNickName":"P2","FCustomFaceVer":"","IsFriend":0})");
    // Flag 2 sends the back button of the visited home to the ranking instead of the friends list.
    EXPECT_EQ(store()->getFlagBackRankAndFriend(), 2);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_FRIEND_HOME);
}

// Rows carry the player's portrait like the friends rows; a row without one shows the default face
// and downloads nothing.
TEST_F(RankLayerTest, RowsShowThePlayersPortrait) {
    open();
    answer(11, R"({"UserNober":1,"list":[)"
               R"({"UserID":3000,"Nober":1,"ScoreValue":9,"NickName":"P1","CustomFaceVer":"faces/p1.png","Icon":"qs_1"},)"
               R"({"UserID":3001,"Nober":2,"ScoreValue":8,"NickName":"P2","CustomFaceVer":"","Icon":"qs_1"}]})");
    auto rows = cells();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(findUnder<CHttpImage>(rows[0]), nullptr);
    EXPECT_EQ(findUnder<CHttpImage>(rows[1]), nullptr);
    bool fallback = false;
    for (ve::Sprite* sp : allUnder<ve::Sprite>(rows[1])) fallback |= sp->getName() == "CRankCellNode_face";
    EXPECT_TRUE(fallback);
    // One frame runs before the requests are scanned.
    frames(1);
    size_t downloads = 0, bareBase = 0;
    for (size_t k = 0; k < transport->requestCount(); ++k) {
        const std::string url = transport->request(k).url;
        downloads += url.find("faces/p1.png") != std::string::npos;
        // A URL ending in a slash is what an empty portrait name added to a base address would
        // give.
        bareBase += !url.empty() && url.back() == '/';
    }
    EXPECT_EQ(downloads, 1u);
    EXPECT_EQ(bareBase, 0u) << "no download for a row without a portrait";
}

TEST_F(RankLayerTest, TabsRequestOnceAndReuseTheStore) {
    open();
    // Nine rows make two pages, so the failed tab change below can be seen to keep page 2 as well.
    answer(11, rankList(9, "ScoreValue"));
    press("Button_next");
    press("Button_16");
    EXPECT_EQ(lastValue(12)["DTPE"], 2);
    refuse(12);
    EXPECT_EQ(layer->getRankType(), 1) << "a failed request leaves the money tab";
    // The button of the tab on show is disabled, so it also tells which list is current.
    EXPECT_FALSE(layer->getTouchGroup()->seekWidget<ve::Button>("Button_15")->isEnabled());
    EXPECT_EQ(layer->getCurPage(), 2);

    // The refusal stored nothing, so the same press asks again. The good answer changes the tab
    // and starts it on page 1.
    press("Button_16");
    answer(12, rankList(3, "PresentNumber", 2));
    EXPECT_EQ(layer->getRankType(), 2);
    EXPECT_EQ(layer->getCurPage(), 1);
    EXPECT_EQ(myRank(), placeText(2));
    EXPECT_FALSE(layer->getTouchGroup()->seekWidget<ve::Button>("Button_16")->isEnabled());
    EXPECT_TRUE(layer->getTouchGroup()->seekWidget<ve::Button>("Button_15")->isEnabled());
    press("Button_17");
    answer(13, rankList(20, "KnightValueNumber", 9));
    EXPECT_EQ(layer->getPageCount(), 3);
    EXPECT_EQ(myRank(), placeText(9));

    // All requests are counted, whatever their id, so a reload by any route would show.
    const size_t asked = transport->requestCount();
    press("Button_16");
    press("Button_15");
    EXPECT_EQ(transport->requestCount(), asked) << "fetched lists are shown again without a request";
    EXPECT_EQ(layer->getPageCount(), 2);
    // Each list keeps its own place: 4 for money, the default of rankList, not the 9 that came
    // last.
    EXPECT_EQ(myRank(), placeText(4));

    // Back from a visited home: the money tab again, from the store.
    store()->setFlagBackRankAndFriend(2);
    CSceneManager::getInstance()->runRankScene();
    frames(1);
    layer = findInScene<CRankLayer>();
    EXPECT_EQ(transport->requestCount(), asked);
    EXPECT_EQ(layer->getRankType(), 1);
    EXPECT_EQ(layer->getCurPage(), 1);
    EXPECT_EQ(cells().size(), 8u);
}

}  // namespace
