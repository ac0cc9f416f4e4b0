/*
 * Drives the main map with simulated touches and scripted server answers, then checks node
 * positions, label texts, scene ids and the requests sent. A typical test seeds the store, opens
 * the map with a list of houses, taps at points read from live nodes, answers requests by id and
 * reads the nodes again. Building takes two answers in order: the one to request 8 brings the new
 * house, the one to request 5 the next offer, and the construction appears after the second. Guide
 * steps are marked done beforehand so that no guide overlay takes the taps.
 */
#include <algorithm>

#include "HouseFixture.h"

#include "daily/CSignLayer.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "house/CCoinLabel.h"
#include "house/CHourseNode.h"
#include "house/CHourseOperationNode.h"
#include "house/HourseArt.h"
#include "profile/CHelpLayer.h"

namespace {

using namespace housetest;

class MainLayerTest : public HouseTest {
protected:
    void SetUp() override {
        HouseTest::SetUp();
        // Must follow the base SetUp: the flags are stored per user id, and the base puts that id
        // into the store.
        allGuidesDone();
    }
    std::string priceText() const {
        ve::Node* marker = main->getBuildMarker();
        auto* label = marker ? dynamic_cast<ve::Label*>(marker->getChildByTag(CMainLayer::kBuildPriceTag)) : nullptr;
        return label ? label->getString() : "<none>";
    }
    // The price sits in the marker's lower band, below the lettering at its
    // centre, on a plate that covers the whole figure.
    void expectPriceClearOfTheLettering() const {
        ve::Node* marker = main->getBuildMarker();
        ASSERT_NE(marker, nullptr);
        ve::Node* price = marker->getChildByTag(CMainLayer::kBuildPriceTag);
        ASSERT_NE(price, nullptr);
        const ve::Size m = marker->getContentSize();
        const ve::Rect text = price->getBoundingBox();
        EXPECT_GE(text.getMinX(), 0);
        EXPECT_LE(text.getMaxX(), m.width);
        EXPECT_GE(text.getMinY(), 0);
        // Strictly below the middle by more than 12 points: on a marker 100 high the text's top
        // edge must lie under 38.
        EXPECT_LT(text.getMaxY(), m.height / 2 - 12) << "on the lettering";
        ve::Node* plate = price->getChildByTag(CMainLayer::kBuildPricePlateTag);
        ASSERT_NE(plate, nullptr);
        // The plate is a child of the price, so its box is in the price's own coordinates, where
        // the text spans from (0, 0) to its content size. Holding these two opposite corners means
        // holding the whole text.
        const ve::Rect back = plate->getBoundingBox();
        EXPECT_TRUE(back.containsPoint(ve::Vec2(0, 0)) &&
                    back.containsPoint(ve::Vec2(price->getContentSize().width, price->getContentSize().height)));
    }
    // Call it once the map is open; the label found by its tag is used directly.
    int64_t goldShown() const {
        return dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kGoldLabelTag))->getValue();
    }
    // Fills slots 1 to n, so rows(2) gives rooms 101 and 102. Level 5 is the default because a
    // newest house below it makes the marker refuse the tap.
    static std::vector<HouseRow> rows(int n, int level = 5) {
        std::vector<HouseRow> out;
        for (int i = 1; i <= n; ++i) out.push_back({.roomId = 100 + i, .slot = i, .level = level, .pool = 0});
        return out;
    }
};

TEST_F(MainLayerTest, TopBarShowsTheStoreWithNegativePowerAsZero) {
    // Set before the map opens, so that the top bar is built from it. The -3 must come out as 0,
    // and the 30 beside it is the fixture's power cap.
    store()->getUserInfoData()->PerVitaltNumber = -3;
    store()->getUserInfoData()->Gender = 1;
    openMainMap({});
    ve::TouchGroup* ui = main->getTouchGroup();
    EXPECT_EQ(ui->seekWidget<ve::LabelWidget>("Label_power")->getString(), "0/30");
    EXPECT_EQ(ui->seekWidget<ve::LabelWidget>("Label_name")->getString(), "Mo");
    // The layout's own gold and diamond labels stay hidden; the amounts are read from the two
    // CCoinLabel children of the main layer instead.
    EXPECT_FALSE(ui->seekWidgetByName("Label_gold")->isVisible());
    EXPECT_FALSE(ui->seekWidgetByName("Label_diamonds")->isVisible());
    EXPECT_EQ(goldShown(), 100000);
    auto* diamonds = dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kDiamondLabelTag));
    ASSERT_NE(diamonds, nullptr);
    EXPECT_EQ(diamonds->getValue(), 50);
    EXPECT_EQ(ui->seekWidget<ve::Button>("Button_head")->getTextureNormalName(), "UI_ui_32.png");
    EXPECT_EQ(audio()->currentMusic(), "soundbg01.mp3");
}

TEST_F(MainLayerTest, MarkerSitsAfterTheLastHouseWithItsPriceAndIsAbsentWithTenHouses) {
    // The fraction is cut, not rounded: 12345.9 becomes 12345. Three houses put the marker on plot
    // 4.
    openMainMap(rows(3), 4, 12345.9);
    ASSERT_NE(main->getBuildMarker(), nullptr);
    EXPECT_EQ(main->getBuildMarker()->getPosition(), ve::Vec2(490, 860));
    EXPECT_EQ(main->getBuildPrice(), 12345);
    EXPECT_EQ(priceText(), CommonFunction::formateCoinValue(12345));
    expectPriceClearOfTheLettering();
    EXPECT_EQ(childrenOf<CHourseNode>(main->getMapLayer()).size(), 3u);
}

// Every plot past the build marker's carries a "for sale" sign; the marker's plot and the owned ones
// do not.
TEST_F(MainLayerTest, PlotsPastTheMarkerCarrySaleSigns) {
    // Collects the positions of all signs first, then walks the slots in ascending order and keeps
    // those whose position matches exactly. Comparing the two sizes catches a second sign on one
    // plot, or a sign that stands on no plot.
    auto signedSlots = [this] {
        std::vector<ve::Vec2> at;
        for (ve::Node* n : main->getMapLayer()->getChildren())
            if (n->getName() == CMainLayer::kSaleSignName) at.push_back(n->getPosition());
        std::vector<int> slots;
        for (int slot = 1; slot <= HourseArt::kSlotCount; ++slot)
            if (std::find(at.begin(), at.end(), HourseArt::slotPosition(slot)) != at.end()) slots.push_back(slot);
        EXPECT_EQ(slots.size(), at.size()) << "one sign per plot";
        return slots;
    };
    struct Case {
        int houses;
        std::vector<int> slots;
    };
    // The marker takes the plot after the last house: with 3 houses it is on 4 and the signs run
    // from 5 to 10. With 9 houses it takes plot 10, so no plot is left for a sign, and with 10
    // there is no marker either.
    for (const Case& c : {Case{0, {2, 3, 4, 5, 6, 7, 8, 9, 10}}, Case{3, {5, 6, 7, 8, 9, 10}}, Case{9, {}}, Case{10, {}}}) {
        SCOPED_TRACE(c.houses);
        openMainMap(rows(c.houses), c.houses + 1);
        EXPECT_EQ(signedSlots(), c.slots);
        director()->reset();
    }
    // Building moves the marker on: its new plot loses the sign.
    openMainMap(rows(2), 3, 3000);
    ve::Vec2 p = main->getBuildMarker()->getPosition();
    tap(p.x, p.y);
    answer(8, houseJson({.roomId = 103, .slot = 3, .serverTime = 1000, .operationType = 1, .operationEndTime = 1060}));
    // Names slot 4 as the next one. Signs stood on 4 to 10 while the marker was on 3, so now the
    // one on 4 has to go.
    answer(5, R"({"RoomUnlockLevelId":4,"UnlockMoneyType":1,"UnlockMoney":9000})");
    EXPECT_EQ(signedSlots(), (std::vector<int>{5, 6, 7, 8, 9, 10}));
}

TEST_F(MainLayerTest, TenHousesGiveNoMarkerAndEmptyTapsDoNothing) {
    // 81 lies past the ten plots, so the offer in the store has no place on the map.
    openMainMap(rows(10), 81);
    EXPECT_EQ(main->getBuildMarker(), nullptr);
    tap(320, 300);
    EXPECT_TRUE(requestsWithId(8).empty());
}

// A move that would take the map past an edge is refused whole, not shortened to fit, and the
// reference stays at the last accepted point. The steps below tell these two behaviours apart.
TEST_F(MainLayerTest, ScrollStaysInsideTheMapAndKeepsTheReferenceAtTheEdges) {
    openMainMap({});
    ve::Node* map = main->getMapLayer();
    ve::Node* back = main->getChildByTag(CMainLayer::kParallaxTag);
    director()->touchBegin({320, 500});
    director()->touchMove({320, 600});  // upward at offset 0
    EXPECT_EQ(main->getMapOffset().y, 0);
    director()->touchMove({320, 400});  // the reference stayed at 500
    EXPECT_EQ(main->getMapOffset().y, -100);
    EXPECT_EQ(map->getPositionY(), -100);
    EXPECT_EQ(back->getPositionY(), -100);
    // The reference is 400 and the offset -100, so this move adds -3036 and lands on -3136, the
    // lowest offset accepted.
    director()->touchMove({320, -2636});  // -3136: exactly window height - 4096
    EXPECT_EQ(main->getMapOffset().y, 960 - 4096);
    director()->touchMove({320, -2637});  // one point past the bottom edge
    EXPECT_EQ(main->getMapOffset().y, 960 - 4096);
    // Had the refused -2637 become the reference, this move would count 101 points instead of 100.
    director()->touchMove({320, -2536});  // back by 100 from the last accepted point
    EXPECT_EQ(main->getMapOffset().y, 960 - 4096 + 100);
    director()->touchEnd({320, -2536});
}

// Only the distance between the start and the end of the touch decides here: an end 15.01 points
// away is no tap, one exactly 15 away is. The map has no house, so the level rule for the newest
// house cannot refuse the tap, and one request in all is expected.
TEST_F(MainLayerTest, FifteenPointsIsStillATapButNotMore) {
    openMainMap({}, 1);
    const ve::Vec2 marker = main->getBuildMarker()->getPosition();
    for (float slop : {15.01f, 15.0f}) {
        director()->touchBegin(marker);
        director()->touchEnd(marker + ve::Vec2(0, slop));
    }
    EXPECT_EQ(requestsWithId(8).size(), 1u);
}

TEST_F(MainLayerTest, NewestHouseBelowLevelFiveRefusesTheMarker) {
    // Both houses are at level 4, one short of what the marker asks for. The tap must end in a
    // message box and send nothing.
    openMainMap(rows(2, 4));
    ve::Vec2 p = main->getBuildMarker()->getPosition();
    tap(p.x, p.y);
    EXPECT_TRUE(requestsWithId(8).empty());
    EXPECT_EQ(childrenOf<CMessageBox>(main).size(), 1u);
}

TEST_F(MainLayerTest, BuildingSendsEightThenFiveAndMovesTheMarker) {
    openMainMap(rows(2), 3, 3000.7);
    ve::Vec2 p = main->getBuildMarker()->getPosition();
    tap(p.x, p.y);
    // The request names the plot to build on, slot 3, which is where the marker stands.
    EXPECT_EQ(parseBody(transport->request(lastRequest(8)))["value"]["ULID"], 3);
    answer(8, houseJson({.roomId = 103, .slot = 3, .serverTime = 1000, .operationType = 1, .operationEndTime = 1060}));
    ASSERT_EQ(requestsWithId(5).size(), 1u);
    EXPECT_TRUE(childrenOf<CHourseOperationNode>(main->getMapLayer()).empty()) << "nothing before the offer";
    answer(5, R"({"RoomUnlockLevelId":4,"UnlockMoneyType":1,"UnlockMoney":9000.2})");

    auto ops = childrenOf<CHourseOperationNode>(main->getMapLayer());
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->getPosition(), ve::Vec2(240, 710));
    EXPECT_EQ(ops[0]->getHourseInfo().RoomId, 103);
    // The cost is the offer that was tapped, 3000.7 cut to 3000, and not the 9000.2 that came with
    // the later answer. The store and the label must agree on 97000.
    EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 100000 - 3000);
    EXPECT_EQ(goldShown(), 97000);
    EXPECT_EQ(main->getBuildMarker()->getPosition(), ve::Vec2(490, 860));
    EXPECT_EQ(priceText(), CommonFunction::formateCoinValue(9000));
    expectPriceClearOfTheLettering();

    // Construction lasts 60 seconds, from ServerTime 1000 to OperationEndTime 1060. Passing that
    // point makes the map ask for the house with request 30; its answer has operation type 0, so a
    // plain house node takes the place of the construction.
    director()->advance(62.5f, 0.5f);
    answer(30, houseJson({.roomId = 103, .slot = 3, .serverTime = 1062}));
    EXPECT_TRUE(childrenOf<CHourseOperationNode>(main->getMapLayer()).empty());
    EXPECT_EQ(childrenOf<CHourseNode>(main->getMapLayer()).size(), 3u);
}

TEST_F(MainLayerTest, LastHouseAnswerRemovesTheMarker) {
    openMainMap(rows(9), 10);
    ve::Vec2 p = main->getBuildMarker()->getPosition();
    tap(p.x, p.y - 0);
    answer(8, houseJson({.roomId = 110, .slot = 10, .operationType = 1, .operationEndTime = 5}));
    // Slot 81 lies past the ten plots, so the marker disappears although an offer did arrive. The
    // construction of house 10 goes on regardless.
    answer(5, R"({"RoomUnlockLevelId":81,"UnlockMoneyType":1,"UnlockMoney":0})");
    EXPECT_EQ(main->getBuildMarker(), nullptr);
    EXPECT_EQ(childrenOf<CHourseOperationNode>(main->getMapLayer()).size(), 1u);
}

TEST_F(MainLayerTest, FailedBuildChangesNothing) {
    openMainMap(rows(1), 2, 500);
    ve::Vec2 p = main->getBuildMarker()->getPosition();
    tap(p.x, p.y);
    // The server refuses the build here. The offer request 5 must not follow, no gold may be taken
    // and the marker keeps its plot.
    transport->answer(lastRequest(8), ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":10002,"ReturnKey":"k"})"));
    frames(2);
    EXPECT_TRUE(requestsWithId(5).empty());
    EXPECT_EQ(goldShown(), 100000);
    EXPECT_EQ(main->getBuildMarker()->getPosition(), p);
}

// The name is cut at its last dot, loses one more character, and then gets 1 to 4 and ".png"
// added. "plane.v2x.png" shows that the last dot counts, since "plane.v2" is kept; "a.png" shows
// that nothing may be left but the number.
TEST(PlaneFrames, NameCutBeforeTheCharacterAheadOfTheLastDot) {
    const struct {
        const char* img;
        std::vector<std::string> frames;
    } cases[] = {
        {"fj2_1.png", {"fj2_1.png", "fj2_2.png", "fj2_3.png", "fj2_4.png"}},
        {"plane.v2x.png", {"plane.v21.png", "plane.v22.png", "plane.v23.png", "plane.v24.png"}},
        {"a.png", {"1.png", "2.png", "3.png", "4.png"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CMainLayer::planeFrameNames(c.img), c.frames) << c.img;
}

TEST_F(MainLayerTest, PlaneHasTheArmatureOnlyForItsOneModel) {
    for (const char* img : {"fj2_1.png", "fj3_1.png"}) {
        // Must be set before the map opens, since the plane is built from it. The second image
        // checks that the plane still flies its one action but has no armature child.
        store()->getUserInfoData()->PlaneImg = img;
        openMainMap({});
        ve::Node* plane = main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(plane->getLocalZOrder(), 2);
        EXPECT_EQ(plane->getNumberOfRunningActions(), 1u);
        ve::Node* armature = plane->getChildByTag(CMainLayer::kPlaneArmatureTag);
        EXPECT_EQ(armature != nullptr, std::string(img) == "fj2_1.png") << img;
        if (armature) {
            EXPECT_EQ(armature->getPosition(), ve::Vec2(115, -85));
        }
    }
}

TEST_F(MainLayerTest, PlanePositionSurvivesLeavingAndComingBack) {
    openMainMap({{.roomId = 1, .slot = 1, .pool = 0}});
    ve::Node* plane = main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag);
    const float w = plane->getContentSize().width;
    // A plane without a saved position is parked with its right edge 10 points from the 640 wide
    // window: a width of 100 would give x = 580.
    EXPECT_EQ(plane->getPosition(), ve::Vec2(640 - w / 2 - 10, 220));
    tap(100, 150);  // the house node flies the plane there
    // Long enough for the flight to finish, so the exact target can be compared.
    director()->advance(1.1f);
    EXPECT_EQ(plane->getPosition(), ve::Vec2(100, 150));

    // Leaving the map is what stores the position. The frame lets the change of scene happen
    // before the setting is read.
    CSceneManager::getInstance()->runRankScene();
    frames(1);
    EXPECT_FLOAT_EQ(ve::Settings::getInstance()->getFloat("PlanePosX"), 100);
    // Opened with no houses this time: the plane's place comes from the settings and not from the
    // house list.
    openMainMap({});
    EXPECT_EQ(main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag)->getPosition(), ve::Vec2(100, 150));
}

TEST_F(MainLayerTest, ScreenButtonsPlayTheSoundAndOpenTheirScreen) {
    openMainMap({});
    // Clears the recorded sounds first, so the count of one belongs to this press alone. The
    // button's position is relative to its parent and has to be turned into a world point for the
    // tap. A failed ASSERT leaves just the lambda, and the test goes on.
    auto press = [&](const char* button) {
        audio()->clear();
        ve::Widget* w = main->getTouchGroup()->seekWidgetByName(button);
        ASSERT_NE(w, nullptr) << button;
        ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
        tap(p.x, p.y);
        EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u) << button;
    };
    press("Button_help");
    ASSERT_EQ(childrenOf<CHelpLayer>(main).size(), 1u);
    // The open book would take the next tap, so it has to go before the head button is pressed.
    childrenOf<CHelpLayer>(main)[0]->removeFromParent();
    press("Button_head");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_RANK);
    EXPECT_NE(director()->getRunningScene()->getChildByName("CUserInfoLayer"), nullptr);
}

// Taps on the open book reach neither the map (which would fly the plane) nor the buttons below it.
TEST_F(MainLayerTest, TheHelpBookTakesEveryTapOverTheMap) {
    // With a house on the map a tap at (100, 150) flies the plane there, as the position test
    // shows. That the plane stays parked here is therefore due to the book.
    openMainMap({{.roomId = 1, .slot = 1, .pool = 0}});
    ve::Widget* help = main->getTouchGroup()->seekWidgetByName("Button_help");
    const ve::Vec2 at = help->getParent()->convertToWorldSpace(help->getPosition());
    tap(at.x, at.y);
    ASSERT_EQ(childrenOf<CHelpLayer>(main).size(), 1u);
    ve::Node* plane = main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag);
    const ve::Vec2 parked = plane->getPosition();
    // Taken after the book has opened, so that whatever opening it caused does not count against
    // the taps that follow.
    const size_t asked = transport->requestCount();
    audio()->clear();
    for (const char* name : {"Button_shop", "Button_14", "Button_11", "Button_head", "Button_set"}) {
        ve::Widget* w = main->getTouchGroup()->seekWidgetByName(name);
        ASSERT_NE(w, nullptr) << name;
        const ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
        tap(p.x, p.y);
    }
    tap(100, 150);
    // The same time a full flight gets in the position test; a flight that had started would show
    // in the plane's position.
    director()->advance(1.1f);
    EXPECT_EQ(plane->getPosition(), parked);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
    EXPECT_EQ(transport->requestCount(), asked);
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 0u);
    EXPECT_EQ(childrenOf<CHelpLayer>(main).size(), 1u);
}

TEST_F(MainLayerTest, FriendRankAndShopButtonsOpenTheirScenes) {
    const struct {
        const char* button;
        enSceneId scene;
    } cases[] = {{"Button_14", SCENE_RANK}, {"Button_11", SCENE_FRIEND}, {"Button_shop", SCENE_SHOP}};
    for (const auto& c : cases) {
        // Each press leaves the main scene, so every case needs a newly opened map and looks its
        // button up again.
        openMainMap({});
        audio()->clear();
        ve::Widget* w = main->getTouchGroup()->seekWidgetByName(c.button);
        ASSERT_NE(w, nullptr) << c.button;
        ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
        tap(p.x, p.y);
        EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u) << c.button;
        EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), c.scene) << c.button;
    }
}

// The first tap sends request 26 and the layer waits for the answer. The data then stays in the
// store, so the second tap opens the layer at once and the count of requests remains one.
TEST_F(MainLayerTest, SignInRequestsItsDataOnlyWhenTheStoreHasNone) {
    openMainMap({});
    ve::Widget* w = main->getTouchGroup()->seekWidgetByName("Button_set");
    ve::Vec2 p = w->getParent()->convertToWorldSpace(w->getPosition());
    tap(p.x, p.y);
    ASSERT_EQ(requestsWithId(26).size(), 1u);
    EXPECT_TRUE(childrenOf<CSignLayer>(main).empty());
    answer(26, R"({"dayList":[{"DayId":1}],"SignNumber":0,"SignLastTime":0,"ServerTime":0})");
    ASSERT_EQ(childrenOf<CSignLayer>(main).size(), 1u);
    childrenOf<CSignLayer>(main)[0]->removeFromParent();
    tap(p.x, p.y);
    EXPECT_EQ(requestsWithId(26).size(), 1u);
    EXPECT_EQ(childrenOf<CSignLayer>(main).size(), 1u);
}

// The sign's reward reaches the store and the top bar at once, not at the next login.
TEST_F(MainLayerTest, SigningShowsTheRewardInTheTopBar) {
    struct Case {
        int type;
        int64_t gold, diamonds;
        const char* power;
        int bagCount;
    };
    // Each case pays 600 and the type decides where it goes: 1 to gold, 2 to diamonds (50 to 650),
    // 3 to the bag (2 to 602) and 4 to power. Power may exceed its cap: 12 becomes "612/30".
    for (const Case& c : {Case{1, 100600, 50, "12/30", 2}, Case{2, 100000, 650, "12/30", 2},
                          Case{3, 100000, 50, "12/30", 602}, Case{4, 100000, 50, "612/30", 2}}) {
        SCOPED_TRACE(c.type);
        // Seeded anew in every pass, or the reward of the case before would still be in the
        // totals.
        store()->getUserInfoData()->ScoreValue = 100000;
        store()->getUserInfoData()->DiamondsValue = 50;
        store()->getUserInfoData()->PerVitaltNumber = 12;
        stBagCellData bagItem;
        // The same MallId as the reward's, so the reward raises the count of this entry.
        bagItem.MallId = 7;
        bagItem.PropCount = 2;
        *store()->getBagData() = {bagItem};
        // With SignNumber 1 and two entries the index is min(1, 1) = 1, so the second entry is
        // paid out.
        stSignData first, second;  // the reward of day min(SignNumber, last day)
        first.RewardType = 9;
        second.RewardType = c.type;
        second.MallId = 7;
        second.RewardHowMach = 600;
        *store()->getSignData() = {first, second};
        *store()->getSignInfo() = {.SignNumber = 1, .bSignToday = false};
        // The sign data is already in the store, so the tap below opens the layer without request
        // 26.
        openMainMap({});
        ve::Widget* set = main->getTouchGroup()->seekWidgetByName("Button_set");
        ve::Vec2 p = set->getParent()->convertToWorldSpace(set->getPosition());
        tap(p.x, p.y);
        ASSERT_EQ(childrenOf<CSignLayer>(main).size(), 1u);
        ve::Node* today = childrenOf<CSignLayer>(main)[0]->getCurrentCell();
        tap(today->getPositionX(), today->getPositionY());
        // The answer holds nothing but the new SignNumber. The kind and amount of the reward come
        // from the sign data seeded above.
        answer(29, R"({"SignNumber":2})");
        EXPECT_EQ(store()->getUserInfoData()->ScoreValue, c.gold);
        EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, c.diamonds);
        EXPECT_EQ(store()->getBagData()->at(0).PropCount, c.bagCount);
        EXPECT_EQ(goldShown(), c.gold);
        EXPECT_EQ(dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kDiamondLabelTag))->getValue(), c.diamonds);
        EXPECT_EQ(main->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_power")->getString(), c.power);
    }
}

}  // namespace
