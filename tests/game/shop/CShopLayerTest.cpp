/*
 * Checks the shop layer, which shows goods, the bag or the airport under three tabs and opens a
 * side panel for the chosen entry. The goods are requested on entry with request 14 and kept,
 * while the bag (17) and the airport (43) are requested when their tab is pressed. The title
 * changes with the press, but the old entries give way only when the list arrives, so most tests
 * press a tab, answer the request and then look at the children by tag. Other tests cover slots,
 * lookups, the ways in and out, and the retry box after a failed list.
 */
#include "ShopFixture.h"

#include "engine/core/MenuItem.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "house/CMainLayer.h"
#include "house/CNbGuideLayer.h"

namespace {

using namespace shoptest;

class CShopLayerTest : public ShopFixture {
protected:
    // The title names the tab, whose button alone is disabled.
    static void expectHeader(const char* titleKey, const char* tab) {
        ve::TouchGroup* ui = shop()->getTouchGroup();
        EXPECT_EQ(text(ui, "Label_name"), CommonFunction::getChineseStringByKey(titleKey));
        // Exactly the button named by tab must be disabled; the other two stay enabled.
        for (const char* b : {"Button_shop", "Button_bag", "Button_13"})
            EXPECT_EQ(ui->seekWidget<ve::Button>(b)->isEnabled(), std::string(b) != tab) << b;
    }
};

TEST_F(CShopLayerTest, EntryFetchesGoodsOnceAndOpensTheFirstGoodWithTheMarker) {
    CShopLayer* s = openShop({{5, 5}, {7, 20}, {8, 50}});
    ASSERT_NE(s, nullptr);
    // One request on entry is the base for the later check that going back to the shop tab sends
    // no second one.
    EXPECT_EQ(requestsWithId(14).size(), 1u);
    EXPECT_EQ(lastValue(14)["Krvos"], "1001");
    EXPECT_EQ(text(s->getTouchGroup(), "Label_gold"), "5000");
    EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "100");
    EXPECT_FALSE(s->getTouchGroup()->seekWidget<ve::Button>("Button_shop")->isEnabled());
    EXPECT_TRUE(s->getTouchGroup()->seekWidget<ve::Button>("Button_bag")->isEnabled());

    ve::Node* menu = s->getChildByTag(CShopLayer::kShopMenuTag);
    ASSERT_NE(menu, nullptr);
    // Menu entries are tagged with the good's id but placed by list order, so the goods at indexes
    // 0 to 2 sit on slots 1 to 3.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(menu->getChildByTag(s->getGoods()[k].MallId)->getPosition(), slot(k + 1)) << k;
    auto* buy = dynamic_cast<CBuyLayer*>(s->getChildByTag(CShopLayer::kBuyLayerTag));
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->getGood().MallId, 5);
    EXPECT_EQ(buy->getLocalZOrder(), 2);
    // The marker sits 12 to the left of and 10 below the corner of the chosen entry's slot.
    EXPECT_EQ(s->getChildByTag(CShopLayer::kMarkerTag)->getPosition(), slot(1) - ve::Vec2(12, 10));

    // Forgets the sounds made while the shop opened, so that only the touch on good 8 is counted.
    audio()->clear();
    touch(menu->getChildByTag(8));
    EXPECT_EQ(audio()->count("playEffect", "effect_button.ogg"), 1u);
    EXPECT_EQ(dynamic_cast<CBuyLayer*>(s->getChildByTag(CShopLayer::kBuyLayerTag))->getGood().MallId, 8);
    EXPECT_EQ(s->getChildByTag(CShopLayer::kMarkerTag)->getPosition(), slot(3) - ve::Vec2(12, 10));

    // Back to the shop tab from the bag: the goods held are shown again, nothing is fetched.
    pressTab("Button_bag");
    // The bag has to be answered first, for only then does its panel exist and have something to
    // be cleared away.
    answer(17, bagJson({{5}}));
    pressTab("Button_shop");
    EXPECT_EQ(requestsWithId(14).size(), 1u);
    // Good 8 was the last one chosen, yet the tab starts again at the first good.
    EXPECT_EQ(dynamic_cast<CBuyLayer*>(s->getChildByTag(CShopLayer::kBuyLayerTag))->getGood().MallId, 5);
    EXPECT_EQ(s->getChildByTag(CShopLayer::kUseLayerTag), nullptr);
}

// Each good shows its name and diamond price under its picture; the bag tab takes them away.
TEST_F(CShopLayerTest, GoodsShowTheirNameAndPriceUnderThePicture) {
    CShopLayer* s = openShop({{5, 5}, {7, 20}});
    // The captions live in a node of their own beside the menu, so they have to be removed
    // separately when the tab changes.
    ve::Node* captions = s->getChildByTag(CShopLayer::kGoodsCaptionTag);
    ASSERT_NE(captions, nullptr);
    ve::Node* menu = s->getChildByTag(CShopLayer::kShopMenuTag);
    struct Case {
        int mallId;
        const char* name;
        const char* price;
    };
    for (const Case& c : {Case{5, "good 5", "5"}, Case{7, "good 7", "20"}}) {
        SCOPED_TRACE(c.mallId);
        ve::Node* item = menu->getChildByTag(c.mallId);
        // Captions are found by name, built from a prefix and the good's id, for example
        // "CShopLayer_name5".
        auto* name = dynamic_cast<ve::Label*>(captions->getChildByName("CShopLayer_name" + std::to_string(c.mallId)));
        auto* price = dynamic_cast<ve::Label*>(captions->getChildByName("CShopLayer_price" + std::to_string(c.mallId)));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(name->getString(), c.name);
        EXPECT_EQ(price->getString(), c.price);
        // Under the picture (anchored at its bottom left), centred on it.
        EXPECT_LT(name->getBoundingBox().getMaxY(), item->getPositionY());
        // The price stands below the name; the 1 added lets the two boxes overlap by less than one
        // unit.
        EXPECT_LT(price->getBoundingBox().getMaxY(), name->getBoundingBox().getMinY() + 1);
        // The item's x is its left edge, so half its width is added to reach the centre that the
        // name must share.
        EXPECT_FLOAT_EQ(name->getPositionX(), item->getPositionX() + item->getContentSize().width / 2);
    }
    pressTab("Button_bag");
    answer(17, bagJson({{5}}));
    EXPECT_EQ(s->getChildByTag(CShopLayer::kGoodsCaptionTag), nullptr);
}

TEST_F(CShopLayerTest, EmptyListsOpenNoPanelAndPlaceNoMarker) {
    struct Case {
        const char* tab;
        int id;
        int panelTag;
    };
    // The first case has no tab and tests an empty goods list on entry; the others switch to a tab
    // whose list comes back empty.
    for (const Case& c :
         {Case{nullptr, 14, CShopLayer::kBuyLayerTag}, Case{"Button_bag", 17, CShopLayer::kUseLayerTag},
          Case{"Button_13", 43, CShopLayer::kPlaneLayerTag}}) {
        SCOPED_TRACE(c.id);
        // The tab cases start with one good, which puts up a buy panel and a marker. The missing
        // marker below therefore also proves that the old one was taken down.
        CShopLayer* s = openShop(c.tab ? std::vector<Good>{{5}} : std::vector<Good>{});
        if (c.tab) {
            pressTab(c.tab);
            answer(c.id, "[]");
        }
        EXPECT_EQ(s->getChildByTag(c.panelTag), nullptr);
        EXPECT_EQ(s->getChildByTag(CShopLayer::kMarkerTag), nullptr);
        EXPECT_TRUE(overlays().empty());
    }
}

TEST_F(CShopLayerTest, PlanesSitOnTheirAnchorsWithBadgesAndTheOneInUseFlies) {
    store()->getUserInfoData()->PlaneImg = "fj3_1.png";
    // Plane 4 is marked as in use without being bought, which must still count as in use. Two
    // planes fly at once here, so the flag of each entry decides and not its place in the list.
    CShopLayer* s = openAirport({{1, 1, 0}, {2, 0, 0}, {3, 1, 1}, {4, 0, 1, 90, "fj4_1.png"}});
    ve::Node* menu = s->getChildByTag(CShopLayer::kPlaneMenuTag);
    ASSERT_NE(menu, nullptr);
    struct Case {
        int id;
        int label;
        const char* status;
        bool flying;
    };
    for (const Case& c : {Case{1, 1, "feijisatus04", false}, Case{2, 3, "feijisatus03", false},
                          Case{3, 6, "feijisatus05", true}, Case{4, 8, "feijisatus05", true}}) {
        SCOPED_TRACE(c.id);
        ve::Node* item = menu->getChildByTag(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getPosition(), slot(c.label));
        // Each plane has a menu entry and an overlay at the same place, and exactly one of the two
        // is visible: the overlay if the plane is in use, the entry if not.
        EXPECT_EQ(item->isVisible(), !c.flying);
        // Overlay tags follow the list index. The ids here run from 1 in list order, so id - 1 is
        // that index.
        ve::Node* overlay = s->getChildByTag(CShopLayer::kPlaneOverlayTag + c.id - 1);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->getPosition(), item->getPosition());
        EXPECT_EQ(overlay->getLocalZOrder(), CShopLayer::kPlaneOverlayZ);
        EXPECT_EQ(overlay->isVisible(), c.flying);
        // The overlay's action runs even while the overlay is hidden.
        EXPECT_EQ(overlay->getNumberOfRunningActions(), 1u);

        // Badges are reached by child order, so they have to be added in the order of the plane
        // list.
        ve::Node* badge = s->getChildByTag(CShopLayer::kPlaneBadgeTag)->getChildren()[c.id - 1];
        EXPECT_EQ(badge->getPosition(), slot(c.label) + ve::Vec2(89, -15));
        auto* badgeSprite = dynamic_cast<ve::Sprite*>(badge);
        ASSERT_NE(badgeSprite, nullptr);
        ve::SpriteFrame* want = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(
            c.flying ? CShopLayer::kBadgeInUseFrame : CShopLayer::kBadgeFrame);
        ASSERT_NE(want, nullptr);
        ASSERT_NE(badgeSprite->getDisplayFrame(), nullptr);
        // Frames are compared by their rectangle in the texture, which tells the two badge
        // pictures apart.
        EXPECT_EQ(badgeSprite->getDisplayFrame()->getRect(), want->getRect()) << "the plane in use stands out";
        auto* label = dynamic_cast<ve::Label*>(badge->getChildren().at(0));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), CommonFunction::getChineseStringByKey(c.status));
    }
    auto* panel = dynamic_cast<CPlaneLayer*>(s->getChildByTag(CShopLayer::kPlaneLayerTag));
    ASSERT_NE(panel, nullptr);
    // The panel opens on the first plane in the list and not on plane 3, which is in use.
    EXPECT_EQ(panel->getPlane().PlaneId, 1);
    EXPECT_EQ(panel->getLocalZOrder(), CShopLayer::kPlaneLayerZ);
    // The airport has no marker, unlike the other two tabs.
    EXPECT_EQ(s->getChildByTag(CShopLayer::kMarkerTag), nullptr);

    touch(menu->getChildByTag(2));
    EXPECT_EQ(dynamic_cast<CPlaneLayer*>(s->getChildByTag(CShopLayer::kPlaneLayerTag))->getPlane().PlaneId,
              2);
}

TEST_F(CShopLayerTest, StatusRulesAreTestedInOrderWithTheLaterWinning) {
    struct Case {
        int isBuy, inUse;
        const char* key;
    };
    // With both flags at 1 the owned rule matches first and the in-use rule then replaces its
    // result, giving "feijisatus05". A bought value of 2 matches no rule and gives an empty
    // string, not a null pointer.
    for (const Case& c : {Case{0, 0, "feijisatus03"}, Case{1, 0, "feijisatus04"}, Case{1, 1, "feijisatus05"},
                          Case{0, 1, "feijisatus05"}, Case{2, 0, ""}}) {
        stPlaneData p;
        p.IsBuy = c.isBuy;
        p.InUse = c.inUse;
        EXPECT_STREQ(CShopLayer::planeStatusKey(p), c.key) << c.isBuy << "/" << c.inUse;
    }
    // The argument is the index in the list, counted from 0, while slot numbers count from 1 and
    // leave gaps.
    for (auto [i, n] : {std::pair{0, 1}, {1, 3}, {2, 6}, {3, 8}, {4, 10}})
        EXPECT_EQ(CShopLayer::planeSlotNumber(i), n);
}

TEST_F(CShopLayerTest, LeavingTheAirportClearsThePlanePanelAndEveryOverlay) {
    CShopLayer* s = openAirport({{1, 1, 1}, {2}, {3}, {4, 0, 0, 90, "fj4_1.png"}});
    // Every plane has an overlay, not just the one in use, so all four must go when the tab
    // changes.
    ASSERT_EQ(overlays().size(), 4u);
    expectHeader("jichang", "Button_13");
    pressTab("Button_shop");
    expectHeader("shopName1", "Button_shop");
    EXPECT_EQ(s->getChildByTag(CShopLayer::kPlaneLayerTag), nullptr);
    EXPECT_EQ(s->getChildByTag(CShopLayer::kPlaneMenuTag), nullptr);
    EXPECT_EQ(s->getChildByTag(CShopLayer::kPlaneBadgeTag), nullptr);
    EXPECT_TRUE(overlays().empty());
    // The buy panel is back without an answer, because the goods are still held from the entry.
    EXPECT_NE(s->getChildByTag(CShopLayer::kBuyLayerTag), nullptr);

    // The bag's rebuild clears them as well.
    pressTab("Button_13");
    answer(43, planesJson({{1, 1, 1}, {2}, {3}, {4}}));
    pressTab("Button_bag");
    // The overlays are looked at after the list has arrived, since it is the rebuild that clears
    // them.
    answer(17, bagJson({{5}}));
    EXPECT_TRUE(overlays().empty());
    EXPECT_EQ(s->getChildByTag(CShopLayer::kPlaneLayerTag), nullptr);
}

TEST_F(CShopLayerTest, AnEntryPastThePanelsSlotsIsSkippedWithALogLine) {
    std::vector<Good> goods;
    for (int id = 1; id <= 9; ++id) goods.push_back({id});
    CShopLayer* s = openShop(goods);
    // Nine goods meet eight slots: the ninth is left out with a log line and the first eight stay.
    EXPECT_EQ(s->getChildByTag(CShopLayer::kShopMenuTag)->getChildren().size(), 8u);
    EXPECT_TRUE(logged("no slot Label_9; the entry is not shown"));

    pressTab("Button_13");
    answer(43, planesJson({{1}, {2}, {3}, {4}, {5}}));  // the fifth plane would sit on slot 10
    // Planes use slots 1, 3, 6, 8 and 10, so the panel runs out at the fifth plane although it has
    // eight slots.
    EXPECT_EQ(s->getChildByTag(CShopLayer::kPlaneMenuTag)->getChildren().size(), 4u);
    EXPECT_TRUE(logged("no slot Label_10; the entry is not shown"));
}

TEST_F(CShopLayerTest, LookupsFallBackToTheFirstEntry) {
    CShopLayer* s = openShop({{5}, {7}});
    // The argument is the id, not the index. The second entry is looked up on purpose, since a hit
    // on the first could not be told from the fallback; 99 is in no list and gives the first
    // entry.
    EXPECT_EQ(s->getClickedShopDataByTag(7).MallId, 7);
    EXPECT_EQ(s->getClickedShopDataByTag(99).MallId, 5);
    pressTab("Button_bag");
    answer(17, bagJson({{3}, {8}}));
    EXPECT_EQ(s->getClickedBagDataByTag(8).MallId, 8);
    EXPECT_EQ(s->getClickedBagDataByTag(99).MallId, 3);
    pressTab("Button_13");
    answer(43, planesJson({{1}, {2}}));
    EXPECT_EQ(s->getClickedPlaneDataByTag(2).PlaneId, 2);
    EXPECT_EQ(s->getClickedPlaneDataByTag(99).PlaneId, 1);
}

TEST_F(CShopLayerTest, AFailedTabRequestLeavesTheEntriesUnderTheNewTitle) {
    CShopLayer* s = openShop({{5}});
    pressTab("Button_bag");
    EXPECT_EQ(lastValue(17)["Krvos"], "1001");
    // Title and buttons changed with the press, whereas the goods would be replaced only by an
    // answered list. After the refusal the shop therefore still holds its goods menu under the
    // bag's title.
    refuse(17, "KRV_ERROR_1");
    EXPECT_NE(s->getChildByTag(CShopLayer::kShopMenuTag), nullptr);
    EXPECT_EQ(text(s->getTouchGroup(), "Label_name"), CommonFunction::getChineseStringByKey("shopName2"));
    EXPECT_FALSE(s->getTouchGroup()->seekWidget<ve::Button>("Button_bag")->isEnabled());
}

TEST_F(CShopLayerTest, ReachedFromTheMainMapAndTheGoToShopBoxAndBackToTheMap) {
    // The guide steps are marked before the main scene is run, so the map starts with them already
    // done.
    for (GuideStep step :
         {GUIDE_STEP_BUILD_HOURSE, GUIDE_STEP_OPEN_MENU, GUIDE_STEP_START_GAME, GUIDE_STEP_START_MATCH})
        CNbGuideLayer::setStepGuided(step);
    CSceneManager::getInstance()->runMainScene();
    frames(1);
    press(dynamic_cast<CMainLayer*>(director()->getRunningScene()->getChildren()[0])->getTouchGroup(),
          "Button_shop");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_SHOP);
    ASSERT_NE(shop(), nullptr);

    press(shop()->getTouchGroup(), "Button_back");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);

    // Called from the main map, so that the arrival in the shop below is a real change of scene.
    CHttpManager::getInstance()->goShoping();
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_SHOP);
    EXPECT_NE(shop(), nullptr);
}

// A shop opened while the server is away: the balances are the store's from the start, and once the
// channel's box is closed the shop offers to ask for the goods again.
TEST_F(CShopLayerTest, AFailedGoodsListShowsTheBalancesAndOffersToAskAgain) {
    // The scene is started directly and request 14 is left open, so the balances are checked
    // before any list has come.
    CSceneManager::getInstance()->runShopScene();
    frames(1);
    CShopLayer* s = shop();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text(s->getTouchGroup(), "Label_gold"), "5000");
    EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "100");

    transport->answer(lastRequest(14), gametest::Answer::failure());
    frames(2);
    ve::Node* channelBox = director()->getRunningScene()->getChildByTag(CHttpManager::kErrorBoxTag);
    ASSERT_NE(channelBox, nullptr);
    EXPECT_EQ(s->getChildByTag(CShopLayer::kRetryBoxTag), nullptr) << "one box at a time";
    // Closing the channel's box is what lets the shop put up its own retry box, which the frames
    // below give it time to do.
    channelBox->removeFromParent();
    frames(2);
    auto* retry = dynamic_cast<CMessageBox*>(s->getChildByTag(CShopLayer::kRetryBoxTag));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(text(retry->getTouchGroup(), "Label_con"), CommonFunction::getChineseStringByKey("shangchengshibai"));

    press(retry->getTouchGroup(), "Image_que");
    // The second request must exist before it is answered, hence the assertion that ends the test
    // otherwise.
    ASSERT_EQ(requestsWithId(14).size(), 2u);
    answer(14, goodsJson({{5}, {7}}));
    EXPECT_EQ(s->getGoods().size(), 2u);
    EXPECT_NE(s->getChildByTag(CShopLayer::kBuyLayerTag), nullptr);
    // The retry box must not remain on top of the goods it has just fetched.
    EXPECT_EQ(s->getChildByTag(CShopLayer::kRetryBoxTag), nullptr);

    // Refused again, the other way leads back to the map.
    s->onRequestShop();
    // This time the server refuses with a code where the first failure was in the transport; both
    // must end in the same retry offer, even with goods already on show.
    refuse(14, "KRV_ERROR_1");
    director()->getRunningScene()->getChildByTag(CHttpManager::kErrorBoxTag)->removeFromParent();
    frames(2);
    retry = dynamic_cast<CMessageBox*>(s->getChildByTag(CShopLayer::kRetryBoxTag));
    ASSERT_NE(retry, nullptr);
    press(retry->getTouchGroup(), "Image_fou");
    frames(1);
    EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_MAIN);
}

}  // namespace
