/*
 * Drives the shop's buy panel through its own widgets and checks what it shows, what it sends as
 * request 16 and what a purchase does to the balances. A test opens a shop from pairs of good id
 * and price, finds the panel among the shop layer's children, and presses its buttons or the keys
 * of the number pad. The purchase tests then answer or refuse the request, because the diamonds
 * move only after an answer and a confirmed message box. The rectangle helpers further down serve
 * the last test, which measures the open pad's layout.
 */
#include "ShopFixture.h"

namespace {

using namespace shoptest;

class CBuyLayerTest : public ShopFixture {
protected:
    // Looks the panel up anew on each call and gives nullptr if the shop has none. Tests rely on
    // this to tell whether the panel they hold is still the one on show.
    CBuyLayer* buyPanel() {
        return dynamic_cast<CBuyLayer*>(shop()->getChildByTag(CShopLayer::kBuyLayerTag));
    }
};

TEST_F(CBuyLayerTest, PlusAndMinusStayWithinOneAndNinetyNine) {
    // One good with id 5 at price 7, so the panel opens on it with quantity 1 and a total of 7.
    openShop({{5, 7}});
    CBuyLayer* buy = buyPanel();
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_name"), "good 5");
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_desc"), "about 5");
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_num"), "1");
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_pric"), "7");

    // The quantity is already at its lower limit, so this press must change nothing.
    press(buy->getTouchGroup(), "Button_sub");
    EXPECT_EQ(buy->getQuantity(), 1);
    // From 1, a hundred presses would reach 101 without the limit; the count stops at 99 and the
    // price label at 99 * 7 = 693.
    for (int i = 0; i < 100; ++i) press(buy->getTouchGroup(), "Button_add");
    EXPECT_EQ(buy->getQuantity(), 99);
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_num"), "99");
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_pric"), "693");
    // One press down gives 98 at once, which shows that the presses beyond 99 were dropped and not
    // stored up.
    press(buy->getTouchGroup(), "Button_sub");
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_num"), "98");
    EXPECT_EQ(buy->getTotalPrice(), 98 * 7);
}

TEST_F(CBuyLayerTest, ThePadTypesTheQuantity) {
    // The keys are pressed in order on a panel that starts at "1". The label and the number are
    // checked apart because an emptied label still counts as quantity 0.
    struct Case {
        std::vector<int> keys;  // 10 backspace, 11 confirm
        const char* shown;
        int quantity;
    };
    // For {10, 1, 2, 3} the backspace clears the "1", the digits build 1 and then 12, and 123 is
    // cut to 99. In {10, 10, 5, 10} the second backspace meets an empty label and does no harm,
    // then the 5 is typed and erased again.
    const Case cases[] = {
        {{1}, "11", 11},  // after the "1" already shown
        {{10, 1}, "1", 1},        {{10, 1, 2}, "12", 12}, {{10, 1, 2, 3}, "99", 99},
        {{10, 10, 5, 10}, "", 0}, {{10, 0}, "0", 0},      {{10, 0, 7}, "7", 7},
        {{10, 0, 0}, "0", 0},  // shown as the number, not as typed
    };
    openShop({{5, 3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        touch(shop()->getChildByTag(CShopLayer::kShopMenuTag)->getChildByTag(5));  // a fresh panel
        // Fetched after the touch, since a pointer from the previous round would name the panel
        // that has been replaced.
        CBuyLayer* buy = buyPanel();
        press(buy->getTouchGroup(), "Button_12");
        auto* pad = buy->getChildByTag(CBuyLayer::kNumberInputTag);
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->getPosition(), ve::Vec2(100, 300));
        for (int key : c.keys) pressKey(buy, key);
        EXPECT_EQ(text(buy->getTouchGroup(), "Label_num"), c.shown);
        EXPECT_EQ(buy->getQuantity(), c.quantity);
        // The total follows each key without waiting for the confirm key: 12 pieces show "36", and
        // an empty label shows "0".
        EXPECT_EQ(text(buy->getTouchGroup(), "Label_pric"), std::to_string(3 * c.quantity));
        EXPECT_NE(buy->getChildByTag(CBuyLayer::kNumberInputTag), nullptr)
            << "digits and backspace keep it open";
        // Nothing to buy at 0: the button is off and a press sends nothing.
        EXPECT_EQ(buy->getTouchGroup()->seekWidget<ve::Button>("Button_buy")->isEnabled(), c.quantity > 0);
        // The disabled button is only the first guard. Calling onRequestBuy() directly shows that
        // the method itself also sends nothing at quantity 0.
        if (c.quantity == 0) {
            press(buy->getTouchGroup(), "Button_buy");
            buy->onRequestBuy();
            EXPECT_TRUE(requestsWithId(16).empty());
        }
    }
}

TEST_F(CBuyLayerTest, ConfirmRestoresAnEmptyQuantityAndClosesThePadWhichTheButtonAlsoCloses) {
    openShop({{5, 3}});
    CBuyLayer* buy = buyPanel();
    press(buy->getTouchGroup(), "Button_12");
    auto* pad = buy->getChildByTag(CBuyLayer::kNumberInputTag);
    // The pad's children include its border picture, which the cast passes over; each key must
    // carry the pad's own touch priority.
    for (ve::Node* key : pad->getChildren()) {
        if (auto* b = dynamic_cast<ve::ControlButton*>(key)) {
            EXPECT_EQ(b->getTouchPriority(), CNumberInput::kTouchPriority);
        }
    }
    // Backspace empties the "1", and confirming the empty label puts 1 back, so the total is 3
    // again and not 0.
    pressKey(buy, 10);
    pressKey(buy, 11);
    EXPECT_EQ(text(buy->getTouchGroup(), "Label_num"), "1");
    EXPECT_EQ(buy->getTotalPrice(), 3);
    EXPECT_EQ(buy->getChildByTag(CBuyLayer::kNumberInputTag), nullptr);

    // The same button opens the pad and, pressed while the pad is open, closes it without the
    // confirm key.
    press(buy->getTouchGroup(), "Button_12");
    EXPECT_NE(buy->getChildByTag(CBuyLayer::kNumberInputTag), nullptr);
    press(buy->getTouchGroup(), "Button_12");
    EXPECT_EQ(buy->getChildByTag(CBuyLayer::kNumberInputTag), nullptr);
}

TEST_F(CBuyLayerTest, APurchaseTakesItsDiamondsOnConfirm) {
    CShopLayer* s = openShop({{5, 5}});
    CBuyLayer* buy = buyPanel();
    // Confirming the box takes the panel off the shop. This reference keeps it alive so that
    // getParent() can still be asked afterwards.
    ve::RefPtr<CBuyLayer> keep(buy);
    // Two presses raise the quantity from 1 to 3, so the purchase costs 3 * 5 = 15 of the 100
    // diamonds and leaves 85.
    press(buy->getTouchGroup(), "Button_add");
    press(buy->getTouchGroup(), "Button_add");
    press(buy->getTouchGroup(), "Button_buy");
    Json::Value v = lastValue(16);
    EXPECT_EQ(sent(lastRequest(16))["key"], "KRV_00001117");
    // The user id, the good's id and the count all travel as strings, not as numbers.
    EXPECT_EQ(v["Krvos"], "1001");
    EXPECT_EQ(v["MLID"], "5");
    EXPECT_EQ(v["PRCT"], "3");
    answer(16);
    CMessageBox* box = boxOn(buy);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getLocalZOrder(), CBuyLayer::kMessageBoxZ);
    EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 100) << "nothing taken before the confirm";

    confirmBox(buy);
    EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 85);
    EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "85");
    // The price is in diamonds, so the gold stays as it was.
    EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 5000);
    EXPECT_EQ(buy->getParent(), nullptr);
    // The marker on the chosen good stays although the panel is gone.
    EXPECT_NE(s->getChildByTag(CShopLayer::kMarkerTag), nullptr);
}

TEST_F(CBuyLayerTest, ARefusedPurchaseLeavesGoldAndDiamondsAsTheyWere) {
    CShopLayer* s = openShop({{5, 5}});
    CBuyLayer* buy = buyPanel();
    press(buy->getTouchGroup(), "Button_add");
    press(buy->getTouchGroup(), "Button_buy");
    // After a refusal the same panel object must still be there with its quantity of 2, so the
    // player can try again without choosing anew.
    refuse(16, "KRV_ERROR_2804");
    EXPECT_EQ(boxOn(buy), nullptr);
    EXPECT_EQ(store()->getUserInfoData()->DiamondsValue, 100);
    EXPECT_EQ(store()->getUserInfoData()->ScoreValue, 5000);
    EXPECT_EQ(text(s->getTouchGroup(), "Label_diamonds"), "100");
    EXPECT_EQ(text(s->getTouchGroup(), "Label_gold"), "5000");
    EXPECT_EQ(buyPanel(), buy);
    EXPECT_EQ(buy->getQuantity(), 2);
}

// The go-to-shop box in the shop itself reloaded the shop and lost the choice: there the refusal only
// says what is short, with one button, and the panel keeps its quantity.
TEST_F(CBuyLayerTest, TooLittleMoneyInTheShopSaysSoWithOneButton) {
    // Each refusal code is paired with the key of the text that the box has to show.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"KRV_ERROR_2804", "shopzuanshibuzu"}, {"KRV_ERROR_2803", "shopjinbibuzu"}};
    useFeedback(nullptr);  // the shell's own boxes, whose confirm closes them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        openShop({{5, 5}});
        CBuyLayer* buy = buyPanel();
        press(buy->getTouchGroup(), "Button_add");
        press(buy->getTouchGroup(), "Button_buy");
        refuse(16, c.key);
        // This box hangs on the running scene and not on the buy panel, where the box after a
        // purchase is found.
        auto* box = dynamic_cast<CMessageBox*>(director()->getRunningScene()->getChildByTag(CHttpManager::kErrorBoxTag));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(text(box->getTouchGroup(), "Label_con"), CommonFunction::getChineseStringByKey(c.text));
        EXPECT_FALSE(box->getTouchGroup()->seekWidgetByName("Image_fou")->isVisible());
        // The tap goes to the picture's position on the screen, so it takes the way of a real
        // touch and would miss if the button were placed elsewhere.
        const ve::Vec2 confirm = box->getTouchGroup()->seekWidgetByName("Image_que")->getPosition();
        tap(confirm.x, confirm.y);
        frames(1);
        EXPECT_EQ(CSceneManager::getInstance()->getCurSceneId(), SCENE_SHOP);
        EXPECT_EQ(buyPanel(), buy);
        EXPECT_EQ(buy->getQuantity(), 2);
        EXPECT_EQ(director()->getRunningScene()->getChildByTag(CHttpManager::kErrorBoxTag), nullptr);
    }
}

}  // namespace

namespace {

// Converts two opposite corners to world space and takes their difference, so the scale of the
// parents counts: a node of 10 by 20 under a parent scaled by 2 measures 20 by 40. It holds for
// nodes that are neither rotated nor mirrored.
ve::Rect worldBox(const ve::Node* n) {
    const ve::Vec2 lo = n->convertToWorldSpace(ve::Vec2(0, 0));
    const ve::Vec2 hi = n->convertToWorldSpace(ve::Vec2(n->getContentSize().width, n->getContentSize().height));
    return ve::Rect(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

// The margin must be kept on all four sides, and exact equality passes. With a margin of 6, an
// outer span of 0 to 100 admits 6 to 94.
bool inside(const ve::Rect& in, const ve::Rect& out, float margin) {
    return in.origin.x >= out.origin.x + margin && in.origin.y >= out.origin.y + margin &&
           in.origin.x + in.size.width <= out.origin.x + out.size.width - margin &&
           in.origin.y + in.size.height <= out.origin.y + out.size.height - margin;
}

// A gap on one side is enough. If a ends at x = 50 and the gap is 2, b may start at 52; with a gap
// of 0 the edges may touch.
bool apart(const ve::Rect& a, const ve::Rect& b, float gap) {
    return a.origin.x + a.size.width + gap <= b.origin.x || b.origin.x + b.size.width + gap <= a.origin.x ||
           a.origin.y + a.size.height + gap <= b.origin.y || b.origin.y + b.size.height + gap <= a.origin.y;
}

}  // namespace

// The pad's twelve keys are real keys: each its own picture, apart from its neighbours, inside the
// pad's border, its title inside it; and the open pad leaves the good's description readable.
TEST_F(CBuyLayerTest, ThePadsKeysStandApartInsideItsBorderAndClearOfTheDescription) {
    openShop({{5, 3}});
    CBuyLayer* buy = buyPanel();
    ASSERT_NE(buy, nullptr);
    press(buy->getTouchGroup(), "Button_12");
    ve::Node* pad = buy->getChildByTag(CBuyLayer::kNumberInputTag);
    ASSERT_NE(pad, nullptr);
    const ve::Node* border = nullptr;
    std::vector<const ve::ControlButton*> keys;
    // Whatever is not a button is taken for the border, so a further child without a key's type
    // would replace it here.
    for (ve::Node* c : pad->getChildren()) {
        if (auto* key = dynamic_cast<ve::ControlButton*>(c)) keys.push_back(key);
        else border = c;
    }
    ASSERT_EQ(keys.size(), 12u);
    ASSERT_NE(border, nullptr);
    const ve::Rect panel = worldBox(border);
    constexpr float kBorderBand = 6;  // the panel picture's edge
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]->getName());
        const ve::Rect box = worldBox(keys[i]);
        EXPECT_TRUE(inside(box, panel, kBorderBand));
        bool hasPicture = false;
        // Within a key, the part at z-order 0 is the picture and the others are titles. Their
        // boxes are in the key's own coordinates, hence the outer rectangle that starts at (0, 0).
        for (ve::Node* part : keys[i]->getChildren()) {
            if (part->getLocalZOrder() == 0) hasPicture = part->getContentSize().width > 0;
            else EXPECT_TRUE(inside(part->getBoundingBox(), ve::Rect(ve::Vec2(0, 0), keys[i]->getContentSize()), 0))
                << "the title fits its key";
        }
        EXPECT_TRUE(hasPicture);
        // Starting at i + 1 compares each pair of keys once.
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_TRUE(apart(box, worldBox(keys[j]), 2)) << "touches " << keys[j]->getName();
    }
    ve::Widget* desc = buy->getTouchGroup()->seekWidgetByName("Label_desc");
    ASSERT_NE(desc, nullptr);
    EXPECT_TRUE(apart(worldBox(desc), panel, 0));
}
