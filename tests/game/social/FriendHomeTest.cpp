/*
 * Checks what a visited player's home shows and what the visitor can do there, from loading the
 * house list to taking coins and going back. visit() puts the visited player and the back flag in
 * the shared store, runs the scene and answers request 4 with JSON made by house(). The tests then
 * tap, drag or advance time, and answer request 50 for an add or 52 for a grab. The node and drag
 * helpers rely on the home pointer that visit() sets, so it has to come first.
 */
#include "SocialFixture.h"

#include "engine/ui/Button.h"
#include "social/CFriendHomeLayer.h"
#include "social/CFriendHourseNode.h"
#include "social/CRankLayer.h"

namespace {

using namespace socialtest;

constexpr int kFriend = 2002;

// Only the difference between ServerTime and BeginTime matters to the tests: elapsed 10 gives 1010
// against 1000, a house 10 seconds into its cycle. The defaults describe a ready pool with no
// operation running. The result is one object, so callers add the brackets and commas of the list.
std::string house(int roomId, int slot, int level, int type, int elapsed, int pool = 1, int op = 0) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  R"({"RoomId":%d,"RoomUnlockLevelId":%d,"RoomLevelNumber":%d,"RoomTypeNumber":%d,"BeginTime":1000,)"
                  R"("ServerTime":%d,"LimitMoney":500,"RoomProfit":7,"OperationType":%d,"OperationEndTime":0,)"
                  R"("OperMoney":0,"PoolOfMoneyState":%d,"IndexMagnification":1,"RoomName":"r"})",
                  roomId, slot, level, type, 1000 + elapsed, op, pool);
    return buf;
}

class FriendHomeTest : public SocialTest {
protected:
    // The store is filled before the scene starts, because the layer takes the visited player and
    // the back flag from there. An empty houses string leaves request 4 unanswered, which keeps
    // the home in its unbuilt state.
    CFriendHomeLayer* visit(int isFriend, const std::string& houses, int backFlag = 1) {
        stRadFriendInfoData* v = store()->getRadFriendInfoData();
        v->FUserId = kFriend;
        v->FNickName = "Bo";
        v->FCustomFaceVer = "faces/bo.png";
        v->IsFriend = isFriend;
        store()->setFlagBackRankAndFriend(backFlag);
        CSceneManager::getInstance()->runFriendHomeScene();
        frames(1);
        home = findInScene<CFriendHomeLayer>();
        if (home && !houses.empty()) answer(4, houses);
        return home;
    }
    // The nodes are collected anew at each call, so the index stays valid after a second visit.
    // at() throws when the house does not exist, which fails the test instead of reading past the
    // end.
    CFriendHourseNode* node(size_t i) { return allUnder<CFriendHourseNode>(home->getHousesLayer()).at(i); }
    // Taps the coin of house i where it is drawn on screen.
    void tapCoin(size_t i) {
        // getCoinPos() does not include the scroll, so the layer's y is added. After a drag of
        // -200 the tap lands 200 points lower, where the coin then is.
        const ve::Vec2 at = node(i)->getCoinPos() + ve::Vec2(0, home->getHousesLayer()->getPositionY());
        tap(at.x, at.y);
    }
    void dragMap(float dy) { drag(ve::Vec2(100, 600), ve::Vec2(100, 600 + dy)); }

    CFriendHomeLayer* home = nullptr;
};

TEST_F(FriendHomeTest, BuildsTheVisitedMapFromTheFriendsHouseList) {
    // One house for each case: 10 seconds into the cycle, one second past it, and a pool that is
    // not ready with operation 2 running. Only the second may show a coin.
    visit(1, "[" + house(7, 1, 1, 0, 10) + "," + house(8, 2, 2, 3, kCycle + 1) + "," + house(9, 3, 4, 1, 0, 0, 2) + "]");
    // Request 4 carries the visited player's id as a string, while requests 50 and 52 carry Krvos
    // as a number and mean the own player.
    EXPECT_EQ(lastValue(4)["Krvos"], std::to_string(kFriend));
    ASSERT_EQ(allUnder<CFriendHourseNode>(home->getHousesLayer()).size(), 3u);
    EXPECT_EQ(node(1)->getHoursePos(), ve::Vec2(485, 540));
    // The picture is an inert menu: "1.png" for type 0, level first then type otherwise.
    auto pictureOf = [&](size_t i) -> ve::Sprite* {
        ve::Node* menu = node(i)->getChildByTag(CFriendHourseNode::kHourseMenuTag);
        return menu ? findUnder<ve::Sprite>(menu) : nullptr;
    };
    ASSERT_NE(pictureOf(0), nullptr);
    EXPECT_TRUE(pictureOf(0)->isFrameDisplayed(ve::SpriteFrameCache::getInstance()->getSpriteFrameByName("1.png")));
    EXPECT_TRUE(pictureOf(1)->isFrameDisplayed(ve::SpriteFrameCache::getInstance()->getSpriteFrameByName("fangwu2_3.png")));
    EXPECT_EQ(pictureOf(2), nullptr) << "a house under an operation shows no picture";
    EXPECT_FALSE(node(0)->hasCoin());
    EXPECT_TRUE(node(1)->hasCoin());
    EXPECT_FALSE(node(2)->hasCoin());

    ve::TouchGroup* panel = home->getPanel();
    EXPECT_EQ(panel->seekWidget<ve::LabelWidget>("Label_5")->getStringValue(), "Bo");
    EXPECT_FALSE(panel->seekWidgetByName("Image_6")->isVisible());
    EXPECT_NE(findUnder<CHttpImage>(panel), nullptr);
    EXPECT_FALSE(panel->seekWidgetByName("Button_8")->isVisible()) << "already a friend";
}

// Not ready pools with no operation running, whose houses are shown and whose time has come.
TEST_F(FriendHomeTest, APoolThatIsNotReadyNeverShowsACoin) {
    // The first house is past its cycle at once. The second starts one second short and reaches
    // the full cycle through the advance between the two rounds, so the tick is covered as well as
    // the first build.
    visit(1, "[" + house(7, 1, 1, 1, kCycle + 5, 0) + "," + house(8, 2, 1, 1, kCycle - 1, 0) + "]");
    for (int step = 0; step < 2; ++step) {
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NE(node(i)->getChildByTag(CFriendHourseNode::kHourseMenuTag), nullptr) << i;
            EXPECT_FALSE(node(i)->hasCoin()) << i << " after " << step << " s";
        }
        advance(1.0f);
    }
}

TEST_F(FriendHomeTest, ALongDragStopsAtTheMapsEnd) {
    visit(1, "[" + house(7, 1, 1, 1, 0) + "]");
    // The lowest offset at which the map still fills the window: window height minus map height,
    // negative when the map is taller.
    const float end = director()->getWinSize().height - CFriendHomeLayer::kMapHeight;
    director()->touchBegin(ve::Vec2(100, 900));
    // Forty moves of 100 points ask for 4000 points in all. Small steps matter, since the map may
    // stop up to one step short of the end, hence the tolerance of 100 below.
    for (int i = 1; i <= 40; ++i) director()->touchMove(ve::Vec2(100, 900 - 100.0f * i));
    director()->touchEnd(ve::Vec2(100, 900 - 4000));
    frame();
    EXPECT_GE(home->getMapOffset().y, end);
    EXPECT_LT(home->getMapOffset().y, end + 100);
    EXPECT_EQ(home->getHousesLayer()->getPositionY(), home->getMapOffset().y);
}

TEST_F(FriendHomeTest, TheCoinAtExactlyOneCycleComesOneTickLater) {
    visit(1, "[" + house(7, 1, 1, 1, kCycle) + "]");
    EXPECT_FALSE(node(0)->hasCoin());
    // The build leaves the coin out when elapsed equals the cycle; the running timer then brings
    // it, and 0.12 s is enough for that tick.
    advance(0.12f);
    EXPECT_TRUE(node(0)->hasCoin());
    EXPECT_EQ(node(0)->getProfitWait(), CFriendHourseNode::kSpent);
}

TEST_F(FriendHomeTest, ANonFriendNeitherDragsNorGrabsUntilAdded) {
    visit(0, "[" + house(7, 1, 1, 1, kCycle + 5) + "]");
    ve::Widget* add = home->getPanel()->seekWidgetByName("Button_8");
    ASSERT_TRUE(add->isVisible());
    dragMap(-200);
    EXPECT_EQ(home->getMapOffset().y, 0);
    tapCoin(0);
    EXPECT_TRUE(requestsWithId(52).empty());

    tapWidget(home->getPanel(), "Button_8");
    // The refusal must leave the visitor a non-friend: the button stays usable and the map stays
    // locked, as the next drag shows.
    refuse(50);
    EXPECT_TRUE(add->isVisible() && add->isTouchEnabled()) << "a failed add can be tried again";
    dragMap(-200);
    EXPECT_EQ(home->getMapOffset().y, 0);

    tapWidget(home->getPanel(), "Button_8");
    EXPECT_EQ(lastValue(50)["FUID"], kFriend);
    EXPECT_EQ(lastValue(50)["Krvos"], kUser);
    answer(50, "{}");
    EXPECT_FALSE(add->isVisible());
    EXPECT_TRUE(boxShown(CommonFunction::getChineseStringByKey("friendtishi2")));
    // The message box is removed by hand so that it does not lie over the map during the drag and
    // tap that follow.
    findInScene<CMessageBox>()->removeFromParent();

    dragMap(-200);
    EXPECT_EQ(home->getMapOffset().y, -200);
    EXPECT_EQ(home->getHousesLayer()->getPositionY(), -200);
    // The map is scrolled by -200 here, so this also shows that a coin can be hit after scrolling.
    // FRMID is the RoomId 7 of the house.
    tapCoin(0);
    EXPECT_EQ(lastValue(52)["FRMID"], 7);
    EXPECT_EQ(lastValue(52)["Krvos"], kUser);
}

TEST_F(FriendHomeTest, AGrabAddsTheStealValueAndStartsAFullCycle) {
    const struct {
        int steal;
        // 3000000000 is above 2147483647, the largest signed 32-bit value, so a sum kept in an int
        // would fail. A steal of 0 must still take the coin and restart the cycle.
        int64_t startGold;
    } cases[] = {{120, 5000}, {0, 5000}, {7, int64_t{3000000000}}};
    for (const auto& c : cases) {
        store()->getUserInfoData()->ScoreValue = c.startGold;
        visit(1, "[" + house(7, 1, 1, 1, kCycle + 5) + "]");
        tapCoin(0);
        // Cleared between tap and answer, so that the count below covers just the sound played
        // when the grab succeeds.
        audio()->clear();
        char body[40];
        std::snprintf(body, sizeof body, R"({"StealValue":%d})", c.steal);
        answer(52, body);
        EXPECT_EQ(store()->getUserInfoData()->ScoreValue, c.startGold + c.steal);
        EXPECT_FALSE(node(0)->hasCoin());
        EXPECT_EQ(node(0)->getProfitWait(), static_cast<float>(kCycle));
        EXPECT_EQ(audio()->count("playEffect", "effect_goldencoin.ogg"), 1u);
        // The flying coins are children of the houses layer and not of the house, so the house's
        // own sprites are subtracted. This works because there is one house, and it has to be read
        // before time advances.
        EXPECT_EQ(allUnder<ve::Sprite>(home->getHousesLayer()).size() -
                      allUnder<ve::Sprite>(node(0)).size(),
                  static_cast<size_t>(CFriendHourseNode::kFlyingCoins));
        const auto labels = allUnder<ve::Label>(home->getHousesLayer());
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->getString(), "+" + std::to_string(c.steal));
        advance(1.0f);
        EXPECT_TRUE(allUnder<ve::Label>(home->getHousesLayer()).empty()) << "the gain text leaves";
    }
}

TEST_F(FriendHomeTest, ADragOverFifteenPointsNeverGrabsAndAFailedGrabKeepsTheCoin) {
    visit(1, "[" + house(7, 1, 1, 1, kCycle + 5) + "]");
    const ve::Vec2 coin = node(0)->getCoinPos();
    // The touch starts 16 points below the coin and ends right on it, one point over the limit, so
    // the distance alone must stop the grab.
    director()->touchBegin(coin + ve::Vec2(0, -16));
    director()->touchEnd(coin);
    frame();
    EXPECT_TRUE(requestsWithId(52).empty());
    tapCoin(0);
    refuse(52);
    EXPECT_TRUE(node(0)->hasCoin());
}

// A double tap once sent two grabs, the second refused with a box over the win.
TEST_F(FriendHomeTest, OneGrabPerCoinUntilItsAnswer) {
    visit(1, "[" + house(7, 1, 1, 1, kCycle + 5) + "]");
    tapCoin(0);
    tapCoin(0);
    frames(1);
    ASSERT_EQ(requestsWithId(52).size(), 1u);
    refuse(52);  // a refusal or a lost answer lets the coin be tapped again
    // The refusal puts up an error box, which would otherwise be in the way of the next taps.
    director()->getRunningScene()->removeChildByTag(CHttpManager::kErrorBoxTag);
    tapCoin(0);
    tapCoin(0);
    ASSERT_EQ(requestsWithId(52).size(), 2u);
    answer(52, R"({"StealValue":5})");
    EXPECT_FALSE(node(0)->hasCoin());
    // The coin is gone after the win, so a third tap finds nothing to grab and the count stays at
    // 2.
    tapCoin(0);
    EXPECT_EQ(requestsWithId(52).size(), 2u);
}

TEST_F(FriendHomeTest, BackLeadsWhereTheVisitStartedAndIsThereBeforeTheHouses) {
    const struct {
        int flag;
        enSceneId expected;
    } cases[] = {{1, SCENE_FRIEND}, {2, SCENE_RANK}, {0, SCENE_FRIEND_HOME}};
    for (const auto& c : cases) {
        // The empty list keeps request 4 open, so the back button is tried while the houses are
        // still awaited, as after a slow or lost answer.
        visit(1, "", c.flag);
        frames(1);
        ASSERT_FALSE(home->isBuilt());
        auto* back = home->getPanel()->seekWidget<ve::Button>("Button_7");
        ASSERT_TRUE(back && back->isVisible());
        tapWidget(home->getPanel(), "Button_7");
        frames(1);
        EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), c.expected) << c.flag;
    }
}

}  // namespace
