/*
 * Declares a panel that holds its own copy of one plane and runs two parallel flows, buying and
 * using, each with a touch handler, a request, a request callback and a confirm callback.
 */
#pragma once

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stPlaneData.h"

namespace ve {
class TouchGroup;
}

// The detail panel of one plane: buy it, or make an owned plane the one in use.
class CPlaneLayer : public ve::Layer {
public:
    static constexpr int kPanelTag = 100;
    static constexpr int kMessageBoxZ = 1000;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_9_0.ExportJson";

    static CPlaneLayer* create(stPlaneData plane);
    using ve::Layer::init;
    // An init with a parameter would hide the base init(), so the using declaration above keeps
    // both callable.
    bool init(stPlaneData plane);

    void onBuyTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onUseTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    void onRequestBuy();
    void onRequestBuyCallback();
    void onBuyConfirmCalBack();
    void onRequestUse();
    void onRequestUseCallback();
    void onUseConfirmCalBack();

    const stPlaneData& getPlane() const { return m_Plane; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    stPlaneData m_Plane;
    ve::TouchGroup* m_pUi = nullptr;
};
