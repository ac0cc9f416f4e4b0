/*
 * Checks the bag's use panel: which items can be used there, the limits of the quantity, and what
 * a use does to gold, power and the bag. A test opens the bag from a list of items, sets the
 * quantity with the buttons and sends request 18. An answered use takes effect after its box is
 * confirmed; the bag is then rebuilt with a new panel, so a test that still needs the old one
 * holds a reference to it. A refused use must leave the store, the layer and the panel alone.
 */
#include "ShopFixture.h"

namespace {

using namespace shoptest;

class CUseLayerTest : public ShopFixture {
protected:
    // After a confirmed use this returns a different object than before, because the rebuild puts
    // a new panel in place.
    CUseLayer* usePanel() {
        return dynamic_cast<CUseLayer*>(shop()->getChildByTag(CShopLayer::kUseLayerTag));
    }
    // The quantity starts at 1, so one press fewer than times is needed: for 3 uses, two presses
    // on the plus button. More than the owned count would be cut to that count.
    void useTimes(int times) {
        for (int i = 1; i < times; ++i) press(usePanel()->getTouchGroup(), "Button_add");
        press(usePanel()->getTouchGroup(), "Button_use");
    }
};

TEST_F(CUseLayerTest, ItemsUsedElsewhereShowNoUseControls) {
    // Item 1 stands first, so its panel opens without a touch, and the panel of item 5 can be
    // compared with it afterwards.
    openBag({{1, 2, 1}, {5}});
    CUseLayer* use = usePanel();
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->getTouchGroup()->seekWidgetByName("Panel_use")->isVisible());
    EXPECT_EQ(text(use->getTouchGroup(), "Label_name"), "item 1");
    touch(shop()->getChildByTag(CShopLayer::kBagMenuTag)->getChildByTag(5));
    EXPECT_TRUE(usePanel()->getTouchGroup()->seekWidgetByName("Panel_use")->isVisible());
    EXPECT_EQ(shop()->getChildByTag(CShopLayer::kMarkerTag)->getPosition(), slot(2) - ve::Vec2(12, 10));
}

TEST_F(CUseLayerTest, TheQuantityStaysWithinOneAndTheCountOwned) {
    openBag({{5, 3}});
    CUseLayer* use = usePanel();
    press(use->getTouchGroup(), "Button_sub");
    EXPECT_EQ(use->getQuantity(), 1);
    // Four presses from 1 would reach 5, but only 3 are owned, so the quantity stops there.
    for (int i = 0; i < 4; ++i) press(use->getTouchGroup(), "Button_add");
    EXPECT_EQ(use->getQuantity(), 3);
    EXPECT_EQ(text(use->getTouchGroup(), "Label_num"), "3");
    press(use->getTouchGroup(), "Button_sub");
    EXPECT_EQ(text(use->getTouchGroup(), "Label_num"), "2");
}

TEST_F(CUseLayerTest, AConfirmedUseAppliesTheEffectAndRebuildsTheBag) {
    struct Case {
        BagItem item;
        int uses;
        int64_t gold;
        int power;
        int left;  // 0: the entry is gone
    };
    // The fourth value of an item is its gold and the fifth its power, each multiplied by the
    // uses: 5000 + 2 * 100 = 5200 gold, and 20 + 3 * 10 = 50 power. The count left is what was
    // owned less the uses, 3 - 2 = 1.
    const Case cases[] = {
        {{5, 3, 0, 100}, 2, 5200, 20, 1},
        {{5, 3, 0, 100}, 3, 5300, 20, 0},
        {{7, 1, 0, 25000}, 1, 30000, 20, 0},
        {{8, 2, 0, 70000}, 1, 75000, 20, 1},
        {{3, 4, 0, 0, 10}, 3, 5000, 50, 1},
        {{2, 2}, 1, 5000, 20, 1},  // no balance shown here changes; the item is spent all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item.mallId) + " x" + std::to_string(c.uses));
        // The store is shared by the rounds of the loop, so both balances are set back before
        // each.
        store()->getUserInfoData()->ScoreValue = 5000;
        store()->getUserInfoData()->PerVitaltNumber = 20;
        // Item 4 is never used. It keeps the bag from running empty when the first item is spent,
        // so the rebuild always has an entry to open.
        CShopLayer* s = openBag({c.item, {4, 9}});
        ve::RefPtr<CUseLayer> use(usePanel());
        useTimes(c.uses);
        Json::Value v = lastValue(18);
        EXPECT_EQ(sent(lastRequest(18))["key"], "KRV_00001118");
        EXPECT_EQ(v["MLID"], std::to_string(c.item.mallId));
        EXPECT_EQ(v["USCT"], std::to_string(c.uses));
        answer(18);
        ASSERT_NE(boxOn(use.get()), nullptr);
        confirmBox(use.get());

        EXPECT_EQ(store()->getUserInfoData()->ScoreValue, c.gold);
        EXPECT_EQ(store()->getUserInfoData()->PerVitaltNumber, c.power);
        EXPECT_EQ(text(s->getTouchGroup(), "Label_gold"), std::to_string(c.gold));
        const std::vector<stBagCellData>& bag = *store()->getBagData();
        // An item used up disappears from the list; it does not stay with a count of 0.
        ASSERT_EQ(bag.size(), c.left ? 2u : 1u);
        if (c.left) {
            EXPECT_EQ(bag[0].PropCount, c.left);
        }
        // The layer's list and the store's must agree after the rebuild, or the panel would offer
        // items already spent.
        EXPECT_EQ(s->getBagItems(), bag);
        EXPECT_EQ(use->getParent(), nullptr) << "the rebuild replaced the panel";
        ASSERT_NE(usePanel(), nullptr);
        // The new panel shows the first entry: the same item while some are left, item 4 once it
        // is gone.
        EXPECT_EQ(usePanel()->getItem().MallId, bag[0].MallId);
    }
}

TEST_F(CUseLayerTest, ARefusedUseLeavesTheBagGoldAndPowerAsTheyWere) {
    struct Case {
        BagItem item;
        int uses;
    };
    // One item gives gold and the other power. The first case asks for all 3 pieces, so an entry
    // removed too early would show up.
    for (const Case& c : {Case{{5, 3, 0, 100}, 3}, Case{{3, 4, 0, 0, 10}, 2}}) {
        SCOPED_TRACE(c.item.mallId);
        store()->getUserInfoData()->ScoreValue = 5000;
        store()->getUserInfoData()->PerVitaltNumber = 20;
        CShopLayer* s = openBag({c.item, {4, 9}});
        // A copy and not a reference, so later changes to the store cannot alter the state
        // compared against.
        const std::vector<stBagCellData> before = *store()->getBagData();
        ve::RefPtr<CUseLayer> use(usePanel());
        const size_t bagLoads = requestsWithId(17).size();
        useTimes(c.uses);
        refuse(18, "KRV_ERROR_2804");
        EXPECT_EQ(*store()->getBagData(), before);
        EXPECT_EQ(s->getBagItems(), before);
        EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 5000);
        EXPECT_EQ(store()->getUserInfoData()->PerVitaltNumber, 20);
        EXPECT_EQ(text(s->getTouchGroup(), "Label_gold"), "5000");
        EXPECT_EQ(usePanel(), use.get()) << "no rebuild";
        EXPECT_EQ(boxOn(use.get()), nullptr);
        EXPECT_EQ(requestsWithId(17).size(), bagLoads) << "the bag is not fetched again";
    }
}

}  // namespace
