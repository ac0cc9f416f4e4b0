/*
 * A panel that holds its own copy of a good together with quantity, unit price and total. Create
 * it with the good, add it to a CShopLayer so the shop is refreshed after a purchase, and let it
 * remove itself when the success box is confirmed.
 */
#pragma once

#include <string>

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stShopCellData.h"

namespace ve {
class TouchGroup;
}

// The detail panel of one good: the quantity (buttons or the number pad), the
// total price and the purchase.
class CBuyLayer : public ve::Layer {
public:
    static constexpr int kNumberInputTag = 1000;
    static constexpr int kMessageBoxZ = 1000;
    static constexpr int kMaxQuantity = 99;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_9.ExportJson";

    static CBuyLayer* create(stShopCellData good);
    using ve::Layer::init;
    bool init(stShopCellData good);

    void onSubNumTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onAddNumTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onBuyTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onInputNumberCallback(ve::Ref* sender, ve::TouchEventType type);
    // A key of the number pad: 0..9 digits, 10 backspace, 11 confirm.
    void onInputCallback(int key);

    void onRequestBuy();
    void onRequestBuyCallback();
    void onConfirmCalBack();

    const stShopCellData& getGood() const { return m_Good; }
    int getQuantity() const { return m_nQuantity; }
    int getTotalPrice() const { return m_nTotalPrice; }
    // The text as shown, which may be empty or carry a leading zero; getQuantity gives the number.
    std::string getQuantityText() const;
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    void showQuantity(const std::string& text);

    stShopCellData m_Good;
    int m_nUnitPrice = 0;
    int m_nQuantity = 1;
    // Derived from quantity and unit price in showQuantity, so a new quantity needs that call.
    int m_nTotalPrice = 0;
    ve::TouchGroup* m_pUi = nullptr;
};
