#pragma once

#include <string>

#include "engine/render/LayerColor.h"
#include "engine/ui/Widget.h"

namespace ve {
class TouchGroup;
}

// The dialog over a new match before the deal: the house's stake multiplier
// and stake; "start" pays the match's power and lets the match begin, "back"
// returns to the anchor gallery.
class SetMultiplerLayer : public ve::LayerColor {
public:
    static constexpr int kMessageBoxZ = 1000;

    static SetMultiplerLayer* create(unsigned anchorNumber);
    using ve::LayerColor::init;
    virtual bool init(unsigned anchorNumber);

    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onStartTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onRequestSubPower();
    void onRequestSubPowerCallback();

    // "Label_6": its designer text used as a format with the bet. One integer conversion (flags
    // and width allowed) or none, "%%" printing "%"; any other text is shown as it stands.
    static std::string stakeText(const std::string& format, int bet);
    // House bet / bet unit; 0 while the bet unit is not configured.
    static int multiplierOf(int houseBet, int betUnit) { return betUnit > 0 ? houseBet / betUnit : 0; }

    unsigned getAnchorNumber() const { return m_anchorNumber; }
    ve::TouchGroup* getTouchGroup() const { return m_ui; }

private:
    unsigned m_anchorNumber = 0;
    ve::TouchGroup* m_ui = nullptr;
};
