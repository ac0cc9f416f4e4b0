#pragma once

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stBagCellData.h"

namespace ve {
class TouchGroup;
}

// The detail panel of one bag item: the quantity to use and the use itself,
// whose effect the panel applies to the store once confirmed.
class CUseLayer : public ve::Layer {
public:
    static constexpr int kMessageBoxZ = 1000;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_10.ExportJson";

    static CUseLayer* create(stBagCellData item);
    using ve::Layer::init;
    bool init(stBagCellData item);

    void onSubNumTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onAddNumTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onUseTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    void onRequestUse();
    void onRequestUseCallback();
    void onConfirmCalBack();
    void useItemNum();

    const stBagCellData& getItem() const { return m_Item; }
    int getQuantity() const { return m_nQuantity; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    void showQuantity();

    stBagCellData m_Item;
    int m_nQuantity = 1;
    ve::TouchGroup* m_pUi = nullptr;
};
