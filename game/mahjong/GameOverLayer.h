#pragma once

#include "engine/render/LayerColor.h"
#include "engine/ui/Widget.h"

namespace ve {
class TouchGroup;
}

// The settlement after a match: reports the result (message 34), applies the
// coins and intimacy the server agreed to, shows the win or loss panel and
// leads on to the punishment scene.
class GameOverLayer : public ve::LayerColor {
public:
    static GameOverLayer* create();
    bool init() override;
    void onEnter() override;

    void onRequestGameOvercalc();
    void onRequestGameOvercalcBack();
    void funwin();
    void funfailed();
    void onWinTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onFaiTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    int getAnchorId() const { return m_anchorId; }
    int getResult() const { return m_result; }
    int getBet() const { return m_bet; }
    // The panel, once the server has answered.
    ve::TouchGroup* getPanel() const { return m_panel; }

private:
    ve::TouchGroup* loadPanel();
    void goPunish();

    int m_anchorId = 0;
    int m_result = 2;
    int m_bet = 0;
    int m_winIntimacy = 0;
    int m_lossIntimacy = 0;
    bool m_requested = false;
    ve::TouchGroup* m_panel = nullptr;
};
