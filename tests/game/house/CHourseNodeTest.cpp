/*
 * Drives house nodes on the main map with taps, server answers and an advanced clock, then checks
 * the map layer, the store and the request log. Each fixture test first builds the map with
 * openMainMap from a few HouseRow values, then acts by a tap or by calling a node's callback
 * directly. A timed operation runs in a fixed order: request, answer that starts it, enough time
 * for its count-down, then an answer to message 30 that brings the house back. Menus, pickers and
 * coins come and go under fixed tags, so tests look them up again after a step instead of keeping
 * old pointers.
 */
#include <algorithm>

#include "HouseFixture.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItem.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/LabelWidget.h"
#include "house/CCoinLabel.h"
#include "house/CHourseInfoLayer.h"
#include "house/CHourseNode.h"
#include "house/CHourseOperationNode.h"

namespace {

using namespace housetest;

// The guides are marked as done before a test opens its map, so each test here starts from the
// same finished-guide state.
class HourseNodeTest : public HouseTest {
protected:
    void SetUp() override {
        HouseTest::SetUp();
        allGuidesDone();
    }
    // The index is the place among the house nodes on the map layer, not a room id or slot: with
    // rooms 1 and 2 open, house(1) is the second row. It must be zero or more; past the end the
    // result is null.
    CHourseNode* house(int index) {
        auto all = childrenOf<CHourseNode>(main->getMapLayer());
        return index < static_cast<int>(all.size()) ? all[index] : nullptr;
    }
    // Null means that no menu is open, which is how the tests tell an opened house from a closed
    // one.
    ve::Node* menu() const { return main->getMapLayer()->getChildByTag(CHourseNode::kHourseMenuTag); }
    ve::Node* picker() const { return main->getMapLayer()->getChildByTag(CHourseNode::kDecoratePickerTag); }
    // World point of a child of the menu with this tag or index.
    ve::Vec2 itemPoint(ve::Node* m, size_t index) const {
        // The index counts children in menu order. For the house menu 0 is decorate, 1 is upgrade
        // and 2 is play, so reordering the items breaks the tests that tap them.
        ve::Node* item = m->getChildren().at(index);
        // An item's position is relative to the menu, so the menu, not the item, must do the
        // conversion to get a point that can be tapped.
        return m->convertToWorldSpace(item->getPosition());
    }
    // The picker keeps its cards one level down, in its first child, so a closed picker passes
    // through as null.
    static ve::Node* decorationMenu(ve::Node* holder) { return holder ? holder->getChildren().at(0) : nullptr; }
    // The amount stays 64 bits wide, because one test holds five billion.
    int64_t gold() const { return store()->getUserInfoData()->ScoreValue; }
};

TEST_F(HourseNodeTest, TypeZeroIsDrawnWithThePlainPicture) {
    // Pool 0 keeps a profit coin off the house, so the picture is all that this test has to deal
    // with.
    openMainMap({{.roomId = 1, .slot = 1, .type = 0, .pool = 0}});
    auto* sprite = dynamic_cast<ve::Sprite*>(house(0)->getChildByTag(CHourseNode::kHourseSpriteTag));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isFrameDisplayed(ve::SpriteFrameCache::getInstance()->getSpriteFrameByName("1.png")));
    EXPECT_EQ(sprite->getPosition(), ve::Vec2(215, 420));
}

// The extra sprite is a child of the house picture, so its position (85, 78) counts from the
// picture and not from the map.
TEST_F(HourseNodeTest, LevelNineCarriesTheTurningSprite) {
    openMainMap({{.roomId = 1, .slot = 2, .level = 9, .type = 3, .pool = 0}});
    ve::Node* sprite = house(0)->getChildByTag(CHourseNode::kHourseSpriteTag);
    ASSERT_EQ(sprite->getChildrenCount(), 1u);
    ve::Node* wheel = sprite->getChildren()[0];
    EXPECT_EQ(wheel->getPosition(), ve::Vec2(85, 78));
    EXPECT_EQ(wheel->getLocalZOrder(), 2);
    const float before = wheel->getRotation();
    // Half of a 3 s turn is 180 degrees. The tolerance of one degree leaves room for frame steps
    // that do not add up to exactly 1.5 s.
    director()->advance(1.5f);
    EXPECT_NEAR(wheel->getRotation() - before, 180, 1) << "a turn every 3 s";
}

// Pins the border between a coin that is there at once and one that must be waited for. Only more
// than a full interval gives it at once; exactly one interval still goes through a count-down of 0
// s and needs a tick.
TEST_F(HourseNodeTest, ProfitTimingEdges) {
    const struct {
        int elapsed;  // ServerTime - BeginTime
        bool atOnce;
        // Seconds after opening at which the coin must still be missing; shownBy is the later
        // moment by which it must be there. Both count from the opening, not from each other.
        float hiddenUntil;
        float shownBy;
    } cases[] = {
        {kInterval + 1, true, 0, 0},
        {kInterval, false, 0, 0.15f},  // a 0 s count-down: the first tick shows it
        {kInterval - 2, false, 1.8f, 2.25f},
    };
    for (const auto& c : cases) {
        // The elapsed time is made by moving the server time away from a fixed begin time of 1000.
        // Each pass opens a new map, so no count-down carries over.
        openMainMap({{.roomId = 1, .slot = 1, .beginTime = 1000, .serverTime = 1000 + c.elapsed}});
        CHourseNode* h = house(0);
        EXPECT_EQ(h->getChildByTag(CHourseNode::kCoinButtonTag) != nullptr, c.atOnce) << c.elapsed;
        if (!c.atOnce) {
            // Steps of 0.05 s keep the check near the border. For the last row the coin is missing
            // at 1.8 s, 0.2 s before the two remaining seconds are over.
            if (c.hiddenUntil > 0) director()->advance(c.hiddenUntil, 0.05f);
            EXPECT_EQ(h->getChildByTag(CHourseNode::kCoinButtonTag), nullptr) << c.elapsed;
            // Only the rest of the time is added: 2.25 - 1.8 = 0.45 s for the last row.
            director()->advance(c.shownBy - c.hiddenUntil, 0.05f);
            EXPECT_NE(h->getChildByTag(CHourseNode::kCoinButtonTag), nullptr) << c.elapsed;
        }
        // Once the coin is out the count-down rests, whether it ran first or was skipped. It
        // starts again when the coin is collected.
        EXPECT_EQ(h->getProfitCountDown(), CHourseNode::kNotCounting);
    }
}

TEST_F(HourseNodeTest, NoProfitWhileThePoolIsOff) {
    // The same times give a ready coin in the next test, where the pool keeps its default, so long
    // waiting alone is not enough for a profit.
    openMainMap({{.roomId = 1, .slot = 1, .beginTime = 0, .serverTime = 99999, .pool = 0}});
    director()->advance(1.0f);
    EXPECT_EQ(house(0)->getChildByTag(CHourseNode::kCoinButtonTag), nullptr);
}

TEST_F(HourseNodeTest, CollectingAddsLimitMoneyWhateverTheProfitSays) {
    // The two amounts are far apart on purpose: 750 must be added, and a sum of 100003 would show
    // that roomProfit was used.
    openMainMap({{.roomId = 4, .slot = 1, .beginTime = 0, .serverTime = 99999, .limitMoney = 750, .roomProfit = 3}});
    CHourseNode* h = house(0);
    ve::Node* coin = h->getChildByTag(CHourseNode::kCoinButtonTag);
    ASSERT_NE(coin, nullptr);
    const ve::Vec2 at = h->getCoinPos();
    tap(at.x, at.y);
    EXPECT_EQ(parseBody(transport->request(lastRequest(19))), parseBody(transport->request(lastRequest(19))));
    Json::Value sent = parseBody(transport->request(lastRequest(19)))["value"];
    EXPECT_EQ(sent["RMID"], 4);
    // Collecting sends no Krvos, unlike the decoration and upgrade requests, which carry it.
    EXPECT_FALSE(sent.isMember("Krvos"));
    EXPECT_NE(h->getChildByTag(CHourseNode::kCoinButtonTag), nullptr) << "kept until the server agrees";

    // Sounds played by the tap are dropped here, so the single coin sound counted below belongs to
    // the answer.
    audio()->clear();
    // The answer is an empty object, so the 750 has to come from the house data the client already
    // holds.
    answer(19, "{}");
    EXPECT_EQ(gold(), 100000 + 750);
    EXPECT_EQ(dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kGoldLabelTag))->getValue(), 100750);
    EXPECT_EQ(h->getChildByTag(CHourseNode::kCoinButtonTag), nullptr);
    // Collecting starts a new full interval, counted from the answer and not from the tap.
    EXPECT_EQ(h->getProfitCountDown(), static_cast<float>(kInterval));
    EXPECT_EQ(audio()->count("playEffect", "effect_goldencoin.ogg"), 1u);
    bool gain = false;
    // Any label on the map layer may be the gain text, so the result is gathered over all of them
    // and does not depend on child order.
    for (ve::Label* l : childrenOf<ve::Label>(main->getMapLayer())) gain |= l->getString() == "+750";
    EXPECT_TRUE(gain);
    director()->advance(1.5f);
    EXPECT_TRUE(childrenOf<ve::Label>(main->getMapLayer()).empty()) << "the +750 text and the coins leave";
}

// The first tap on another house is used up by closing the open menu. Only a second tap at the
// same point opens that house's own menu.
TEST_F(HourseNodeTest, TappingBWhileAsMenuIsOpenOnlyClosesIt) {
    openMainMap({{.roomId = 1, .slot = 1, .pool = 0}, {.roomId = 2, .slot = 2, .pool = 0}});
    tap(215, 420);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->getPosition(), ve::Vec2(215, 420 - house(0)->getContentSize().height * 0 -
                                                       house(0)->getChildByTag(CHourseNode::kHourseSpriteTag)->getContentSize().height));
    tap(485, 540);
    EXPECT_EQ(menu(), nullptr);
    tap(485, 540);
    ASSERT_NE(menu(), nullptr);
    // The x of 485 proves that the menu belongs to the second house, since the first one stands at
    // 215.
    EXPECT_EQ(menu()->getPositionX(), 485);
}

TEST_F(HourseNodeTest, ADragEndingOnAHouseOpensNothingAndFliesNothing) {
    openMainMap({{.roomId = 1, .slot = 1, .pool = 0}});
    ve::Node* plane = main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag);
    const ve::Vec2 before = plane->getPosition();
    // The touch moves 50 points and is released on the house's own position, so only the distance
    // travelled keeps it from counting as a tap.
    drag({215, 470}, {215, 420});
    EXPECT_EQ(menu(), nullptr);
    // A flight is over within about a second, so after 1.1 s a plane that had been sent off would
    // stand somewhere else.
    director()->advance(1.1f);
    EXPECT_EQ(plane->getPosition() + ve::Vec2(0, 0), before);
}

TEST_F(HourseNodeTest, PlaneFlipsWhenFlyingRightAndOneFlightAtATime) {
    openMainMap({{.roomId = 1, .slot = 1, .pool = 0}});
    auto* plane = dynamic_cast<ve::Sprite*>(main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag));
    ve::Node* trail = plane->getChildByTag(CMainLayer::kPlaneArmatureTag);
    tap(600, 300);  // to the right of the plane
    EXPECT_TRUE(plane->isFlipX());
    // The trail is a child of the plane and does not turn with the flipped picture, so its place
    // and angle are set for each direction: (345, 110) at -90 degrees to the right, (115, -85) at
    // 0 to the left.
    EXPECT_EQ(trail->getPosition(), ve::Vec2(345, 110));
    EXPECT_EQ(trail->getRotation(), -90);
    EXPECT_EQ(audio()->count("playEffect", "plane.mp3"), 1u);
    // Had this tap been taken or queued, the plane would not stand at (600, 300) after the next
    // 1.05 s.
    tap(50, 100);  // still flying: ignored
    director()->advance(1.05f);
    EXPECT_EQ(plane->getPosition(), ve::Vec2(600, 300));
    tap(50, 100);
    EXPECT_FALSE(plane->isFlipX());
    EXPECT_EQ(trail->getPosition(), ve::Vec2(115, -85));
    EXPECT_EQ(trail->getRotation(), 0);
    tap(50, 300);  // exactly at the plane's y after landing? no: it is still flying
    director()->advance(1.05f);
    tap(50, 700);  // same x as the plane: stays
    // The one action left is the plane's running frame animation, which it also has when nobody
    // has tapped yet. A flight would make it two.
    EXPECT_EQ(plane->getNumberOfRunningActions(), 1u);
}

// A tap on a house opens its menu and the plane comes, but parks beside the
// house instead of over it; a tap on open ground still takes it there.
TEST_F(HourseNodeTest, PlaneParksBesideTheTappedHouseNotOverIt) {
    // One flight: where the plane is put, where the tap lands and whether that point is on a
    // house. The name goes into the failure trace.
    struct Case {
        const char* what;
        ve::Vec2 planeStart, tap;
        bool onHouse;
    };
    const Case cases[] = {
        {"from the left onto the left house", {40, 300}, {215, 420}, true},
        {"from the right onto the left house", {600, 300}, {230, 400}, true},
        {"from the left onto the right house", {40, 700}, {485, 540}, true},
        {"from the right onto the right house, no room on the right", {630, 200}, {500, 560}, true},
        {"open ground", {40, 300}, {400, 250}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openMainMap({{.roomId = 1, .slot = 1, .pool = 0}, {.roomId = 2, .slot = 2, .pool = 0}});
        ve::Node* map = main->getMapLayer();
        auto* plane = dynamic_cast<ve::Sprite*>(map->getChildByTag(CMainLayer::kPlaneTag));
        ASSERT_NE(plane, nullptr);
        // Opening the map gives the plane a place of its own, so the start point can only be set
        // afterwards.
        plane->setPosition(c.planeStart);
        tap(c.tap.x, c.tap.y);
        if (ve::Node* m = map->getChildByTag(CHourseNode::kHourseMenuTag)) m->removeFromParent();
        director()->advance(1.05f);
        // Checked before the boxes are compared, because a plane still on its way could be clear
        // of the houses by chance.
        EXPECT_EQ(plane->getNumberOfRunningActions(), 1u) << "landed";
        const ve::Rect planeBox = plane->getBoundingBox();
        if (!c.onHouse) {
            EXPECT_EQ(plane->getPosition(), c.tap);
            continue;
        }
        EXPECT_NE(plane->getPosition(), c.planeStart) << "the plane came";
        // Both houses are checked, not just the tapped one, since a parking place beside one could
        // lie over the other. House pictures are placed in map coordinates, such as (215, 420), so
        // the boxes compare directly.
        for (CHourseNode* h : childrenOf<CHourseNode>(map)) {
            ve::Node* sprite = h->getChildByTag(CHourseNode::kHourseSpriteTag);
            ASSERT_NE(sprite, nullptr);
            EXPECT_FALSE(planeBox.intersectsRect(sprite->getBoundingBox())) << "the plane hides a house";
        }
        // Parking beside a house must not push the plane off the 640 point wide screen, which
        // matters for the right house, where there is little room.
        EXPECT_GE(planeBox.getMinX(), 0);
        EXPECT_LE(planeBox.getMaxX(), 640);
    }
}

TEST_F(HourseNodeTest, DecorationPickerShowsCostsAndDeductsTheChosenOne) {
    // Only type 2 at level 3 gets a price. Types 1 and 3 are left without a row, and the second
    // half of the test relies on that.
    store()->getDecorateCostList()->push_back({.RoomTypeId = 1, .RoomLevelNumber = 3, .RoomTypeNumber = 2,
                                               .RenovationMoney = 4200});
    openMainMap({{.roomId = 8, .slot = 1, .level = 3, .type = 1, .pool = 0}});
    tap(215, 420);
    ASSERT_NE(menu(), nullptr);
    ve::Vec2 decorate = itemPoint(menu(), 0);
    tap(decorate.x, decorate.y);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(menu(), nullptr);
    ve::Node* cards = decorationMenu(picker());
    ASSERT_EQ(cards->getChildrenCount(), 3u);
    EXPECT_EQ(cards->getPosition(), ve::Vec2(215, 420 - 150));
    std::vector<float> xs;
    for (ve::Node* c : cards->getChildren()) xs.push_back(c->getPositionX());
    // The cards stand 120 points apart, measured from the menu and not from the map: -145, -25,
    // 95.
    EXPECT_EQ(xs, (std::vector<float>{-145, -25, 95}));
    // Each price lies wholly on its bar: no band across the figure.
    for (ve::Node* item : cards->getChildren()) {
        // Each menu item wraps its card as first child, and the price bar and figure are children
        // of that card, so their boxes share one coordinate space.
        ve::Node* card = item->getChildren().empty() ? nullptr : item->getChildren()[0];
        ASSERT_NE(card, nullptr);
        ve::Node* bar = nullptr;
        ve::Label* cost = nullptr;
        for (ve::Node* c : card->getChildren()) {
            if (dynamic_cast<ve::Scale9Sprite*>(c)) bar = c;
            if (auto* l = dynamic_cast<ve::Label*>(c)) cost = l;
        }
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(cost, nullptr);
        const ve::Rect b = bar->getBoundingBox(), t = cost->getBoundingBox();
        // For two upright rectangles it is enough that two opposite corners of the text lie on the
        // bar; the rest of the text then does too.
        EXPECT_TRUE(b.containsPoint(t.origin) && b.containsPoint(ve::Vec2(t.getMaxX(), t.getMaxY())))
            << cost->getString();
    }

    // The current type is refused without a request; the picker stays.
    tap(itemPoint(cards, 0).x, itemPoint(cards, 0).y);
    EXPECT_TRUE(requestsWithId(9).empty());
    EXPECT_EQ(childrenOf<CMessageBox>(main).size(), 1u);
    // The box is taken away by hand, and the picker is then checked again because the refusal must
    // leave it open for another choice.
    childrenOf<CMessageBox>(main)[0]->removeFromParent();
    ASSERT_NE(picker(), nullptr);

    // Type 3 has no cost row: shows 0 and costs 0.
    tap(itemPoint(cards, 2).x, itemPoint(cards, 2).y);
    Json::Value sent = parseBody(transport->request(lastRequest(9)))["value"];
    // This request carries its ids as strings, "8" and "3", whereas the collect and upgrade
    // requests send the room id as a number.
    EXPECT_EQ(sent["RMID"], "8");
    EXPECT_EQ(sent["CTID"], "3");
    EXPECT_EQ(sent["Krvos"], "1001");
    // The answer describes an operation still running, from 10 to 40, so the house must switch to
    // its operating state and get one operation node.
    answer(9, houseJson({.roomId = 8, .slot = 1, .level = 3, .type = 3, .serverTime = 10, .operationType = 3,
                         .operationEndTime = 40}));
    EXPECT_EQ(gold(), 100000);
    EXPECT_EQ(picker(), nullptr);
    EXPECT_TRUE(house(0)->isOperating());
    EXPECT_EQ(childrenOf<CHourseOperationNode>(main->getMapLayer()).size(), 1u);
}

TEST_F(HourseNodeTest, DecorationCostRowIsDeductedAndTypeZeroMaySendAny) {
    store()->getDecorateCostList()->push_back({.RoomTypeId = 1, .RoomLevelNumber = 2, .RoomTypeNumber = 1,
                                               .RenovationMoney = 4200});
    // Type 0 matches none of the three cards, so even the first one is a real change and is not
    // refused as the current type.
    openMainMap({{.roomId = 8, .slot = 1, .level = 2, .type = 0, .pool = 0}});
    // Called directly to reach the picker without going through the menu, which the test before
    // already covers.
    house(0)->onTouchDecorateCallback(nullptr);
    ve::Node* cards = decorationMenu(picker());
    bool shown = false;
    // Walks from the first item to its card and then over the card's parts, looking for the
    // formatted price among the labels.
    for (ve::Node* c : cards->getChildren()[0]->getChildren()[0]->getChildren())
        if (auto* l = dynamic_cast<ve::Label*>(c)) shown |= l->getString() == CommonFunction::formateCoinValue(4200);
    EXPECT_TRUE(shown);
    tap(itemPoint(cards, 0).x, itemPoint(cards, 0).y);
    answer(9, houseJson({.roomId = 8, .slot = 1, .level = 2, .type = 1, .operationType = 3, .operationEndTime = 40}));
    EXPECT_EQ(gold(), 100000 - 4200);
}

TEST_F(HourseNodeTest, UpgradeGoesThroughTheInfoDialogAndHandsTheHouseOver) {
    store()->getUserInfoData()->ScoreValue = 10000;
    // Limit and profit differ, 900 and 450, so labels that were swapped would show. The profit is
    // also ready from the start, so that the upgrade has a coin to take away.
    openMainMap({{.roomId = 6, .slot = 1, .level = 2, .beginTime = 0, .serverTime = 99999, .limitMoney = 900,
                  .roomProfit = 450, .operMoney = 2500, .magnification = 3}});
    tap(215, 420);
    ve::Vec2 upgrade = itemPoint(menu(), 1);
    tap(upgrade.x, upgrade.y);
    EXPECT_EQ(menu(), nullptr);
    auto dialogs = childrenOf<CHourseInfoLayer>(main);
    ASSERT_EQ(dialogs.size(), 1u);
    ve::Widget* root = dialogs[0]->getRoot();
    // The bet shown is a hundred times the magnification: 3 gives 300, by the same rule that sets
    // 400 for a magnification of 4 when a game starts.
    EXPECT_EQ(root->seekWidget<ve::LabelWidget>("Label_23")->getString(), "300");
    EXPECT_EQ(root->seekWidget<ve::LabelWidget>("Label_4_2")->getString(), "900/小时");
    EXPECT_EQ(root->seekWidget<ve::LabelWidget>("Label_20")->getString(), "450/小时");
    EXPECT_EQ(root->seekWidget<ve::LabelWidget>("Label_18")->getString(), CommonFunction::formateCoinValue(2500));
    EXPECT_EQ(root->seekWidget<ve::LabelWidget>("Label_4_1")->getString(), "3");

    ve::Widget* button = dialogs[0]->getUpgradeButton();
    tap(button->getPositionX(), button->getPositionY());
    // The dialog closes on the tap itself, before the server has answered.
    EXPECT_TRUE(childrenOf<CHourseInfoLayer>(main).empty());
    Json::Value sent = parseBody(transport->request(lastRequest(7)))["value"];
    EXPECT_EQ(sent["RMID"], 6);
    EXPECT_EQ(sent["Krvos"], "1001");
    // The answer already carries the next price, 5000. What is taken must be the old 2500, so the
    // price has to be kept or deducted before the new house data replaces it.
    answer(7, houseJson({.roomId = 6, .slot = 1, .level = 3, .serverTime = 100, .operationType = 2,
                         .operationEndTime = 110, .operMoney = 5000}));
    EXPECT_EQ(gold(), 10000 - 2500);
    // The same node is used from here to the end: the upgrade changes the house in place, so the
    // pointer stays valid.
    CHourseNode* h = house(0);
    EXPECT_TRUE(h->isOperating());
    EXPECT_EQ(h->getChildByTag(CHourseNode::kCoinButtonTag), nullptr) << "the ready coin goes with the upgrade";
    EXPECT_EQ(h->getHourseInfo().RoomLevelNumber, 3);

    // The operation lasts 110 - 100 = 10 s and its count-down adds 2 s, so message 30 is due at
    // about 12 s. The last half second is margin; answering earlier would find no request.
    director()->advance(12.5f, 0.5f);
    answer(30, houseJson({.roomId = 6, .slot = 1, .level = 3}));
    EXPECT_FALSE(h->isOperating());
    EXPECT_EQ(h->getProfitCountDown(), static_cast<float>(kInterval));
}

TEST_F(HourseNodeTest, AnyTapClosesTheInfoDialogAndOnlyTheButtonUpgrades) {
    openMainMap({{.roomId = 6, .slot = 1, .pool = 0}});
    house(0)->onTouchEnterHourseCallback(nullptr);
    ASSERT_EQ(childrenOf<CHourseInfoLayer>(main).size(), 1u);
    // The point (20, 20) lies off the upgrade button, so the dialog has to close without sending
    // message 7.
    tap(20, 20);
    EXPECT_TRUE(childrenOf<CHourseInfoLayer>(main).empty());
    EXPECT_TRUE(requestsWithId(7).empty());
}

// Needs no map and no fixture, because the functions called are static and work from their
// arguments alone.
TEST(HourseTables, PerHourIsSinglePrecisionAndPreviewOffsetsFallBack) {
    EXPECT_EQ(CHourseInfoLayer::perHour(7, 3600), 7);
    // One per 7 s is 3600 / 7 = 514.28 per hour, and the fraction is cut off.
    EXPECT_EQ(CHourseInfoLayer::perHour(1, 7), 514);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so it becomes 16777216.
    // Computing in double would change the figure.
    EXPECT_EQ(CHourseInfoLayer::perHour(16777217, 3600), 16777216) << "float rounding, then truncation";
    // A zero interval gives 0 instead of a division by zero.
    EXPECT_EQ(CHourseInfoLayer::perHour(5, 0), 0);
    EXPECT_EQ(CHourseNode::getDecoratePreviewOffset(1, 1), 13);
    EXPECT_EQ(CHourseNode::getDecoratePreviewOffset(9, 3), -6);
    EXPECT_EQ(CHourseNode::getDecoratePreviewOffset(10, 2), -14);
    // Past the last entry the offset of the nearest one is kept: 11 gives the same -14 as 10.
    EXPECT_EQ(CHourseNode::getDecoratePreviewOffset(11, 2), -14);
    EXPECT_EQ(CHourseNode::getDecoratePreviewOffset(0, 1), -7);
}

TEST_F(HourseNodeTest, StartGameSetsTheBetAndOpensTheGallery) {
    openMainMap({{.roomId = 6, .slot = 1, .pool = 0, .magnification = 4}});
    tap(215, 420);
    ve::Vec2 play = itemPoint(menu(), 2);
    tap(play.x, play.y);
    // The bet is already in the store before the next frame runs, so it is set no later than the
    // tap that opens the game.
    EXPECT_EQ(*store()->getCurHourseBet(), 400);
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_PLAY);
}

}  // namespace

namespace {

// Prices past 2^31 leave the gold exactly, on screen too: no 32-bit step on the way.
TEST_F(HourseNodeTest, DebitsAbove32BitsAreTakenWhole) {
    constexpr int64_t kGold = 5'000'000'000;
    // Above 2^31 but below 2^32. Cut to a signed 32-bit number it would be -1294967296, and the
    // debit would raise the gold to 6294967296 instead of leaving 2000000000.
    constexpr int64_t kPrice = 3'000'000'000;
    const struct {
        const char* what;
        bool upgrade;
    } cases[] = {{"upgrade", true}, {"decoration", false}};
    for (const auto& c : cases) {
        // Emptied in each pass, so that the one row added next is the only price the decoration
        // can find.
        store()->getDecorateCostList()->clear();
        store()->getDecorateCostList()->push_back(
            {.RoomTypeId = 1, .RoomLevelNumber = 2, .RoomTypeNumber = 3, .RenovationMoney = kPrice});
        openMainMap({{.roomId = 6, .slot = 1, .level = 2, .type = 1, .operMoney = kPrice, .pool = 0}});
        // Set again in each pass, because the one before has already taken a price.
        store()->getUserInfoData()->ScoreValue = kGold;
        CHourseNode* h = house(0);
        ASSERT_NE(h, nullptr) << c.what;
        if (c.upgrade) {
            // The request is sent without the dialog, and below without the picker, so just the
            // debit on the answer is under test.
            h->onRequestHourseLevelUp();
            answer(7, houseJson(
                          {.roomId = 6, .slot = 1, .level = 3, .operationType = 2, .operationEndTime = 40}));
        } else {
            h->onRequestDecorateByType(3);
            answer(9, houseJson({.roomId = 6,
                                 .slot = 1,
                                 .level = 2,
                                 .type = 3,
                                 .operationType = 3,
                                 .operationEndTime = 40}));
        }
        EXPECT_EQ(gold(), kGold - kPrice) << c.what;
        // The top bar has its own copy of the amount, so a correct store alone does not prove that
        // the figure on screen is whole.
        EXPECT_EQ(dynamic_cast<CCoinLabel*>(main->getChildByTag(CMainLayer::kGoldLabelTag))->getValue(),
                  kGold - kPrice)
            << c.what;
    }
}

// The shade draws over the house picture, also over one that comes back after an operation,
// and stays where the height known before that picture puts it.
TEST_F(HourseNodeTest, TheShadeStaysOverTheHouseAfterAnUpgradeOrADecoration) {
    const struct {
        const char* what;
        bool upgrade;
        int level;  // after the operation
        int type;
    } cases[] = {{"upgrade", true, 3, 1}, {"decoration", false, 2, 3}};
    for (const auto& c : cases) {
        openMainMap({{.roomId = 6, .slot = 1, .level = 2, .type = 1, .operMoney = 10, .pool = 0}});
        CHourseNode* h = house(0);
        ASSERT_NE(h, nullptr) << c.what;
        // Taken before the operation, since the picture is replaced and the shade's place is
        // worked out from this old height.
        const float before = h->getChildByTag(CHourseNode::kHourseSpriteTag)->getContentSize().height;
        // One row serves both operations: 10 s long, with type 2 for the upgrade and 3 for the
        // decoration.
        const HouseRow after{.roomId = 6,
                             .slot = 1,
                             .level = c.level,
                             .type = c.type,
                             .serverTime = 100,
                             .operationType = c.upgrade ? 2 : 3,
                             .operationEndTime = 110};
        if (c.upgrade) {
            h->onRequestHourseLevelUp();
            answer(7, houseJson(after));
        } else {
            h->onRequestDecorateByType(c.type);
            answer(9, houseJson(after));
        }
        ASSERT_TRUE(h->isOperating()) << c.what;
        director()->advance(12.5f, 0.5f);
        // This answer names no operation, so the house becomes idle and gets its picture back, now
        // as a newly added child.
        answer(30, houseJson({.roomId = 6, .slot = 1, .level = c.level, .type = c.type}));
        ve::Node* sprite = h->getChildByTag(CHourseNode::kHourseSpriteTag);
        ASSERT_NE(sprite, nullptr) << c.what;
        ASSERT_NE(h->getShade(), nullptr) << c.what;
        // With equal z-orders the place in the child list decides what is drawn on top, which is
        // why the positions are compared next.
        EXPECT_EQ(h->getShade()->getLocalZOrder(), sprite->getLocalZOrder()) << c.what;
        const auto& kids = h->getChildren();
        const auto at = [&](const ve::Node* n) {
            return std::find(kids.begin(), kids.end(), n) - kids.begin();
        };
        EXPECT_GT(at(h->getShade()), at(sprite)) << c.what << ": drawn after the house";
        // The shade's centre is half the old height below the house point: a picture 200 high
        // would put it at 420 - 100 = 320.
        EXPECT_EQ(h->getShade()->getPosition(), ve::Vec2(215, 420 - before / 2)) << c.what;
        if (c.upgrade) {
            // Makes sure the upgrade row can tell the old height from the new one. For the
            // decoration nothing is said about the heights.
            EXPECT_NE(sprite->getContentSize().height, before) << "the new picture is taller";
        }
    }
}

}  // namespace
