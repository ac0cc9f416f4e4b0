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
    // A settlement (or the reload before going back) that failed: once the
    // channel's box is closed, a box offers to settle again or to go back.
    void onRequestGameOvercalcFailed();
    void onRetryTouchCallback();
    void onBackTouchCallback();
    void onRequestBackUserInfoBack();
    void funwin();
    void funfailed();
    void onWinTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onFaiTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    int getAnchorId() const { return m_anchorId; }
    int getResult() const { return m_result; }
    int getBet() const { return m_bet; }
    // The panel, once the server has answered.
    ve::TouchGroup* getPanel() const { return m_panel; }
    // The retry-or-back box, while it is up.
    ve::Node* getWayOnBox() const { return m_wayOnBox; }
    static constexpr int kWayOnBoxZOrder = 10;

private:
    ve::TouchGroup* loadPanel();
    void goPunish();
    void offerWayOn(float dt);

    int m_anchorId = 0;
    int m_result = 2;
    int m_bet = 0;
    int m_winIntimacy = 0;
    int m_lossIntimacy = 0;
    bool m_requested = false;
    ve::TouchGroup* m_panel = nullptr;
    ve::Node* m_wayOnBox = nullptr;  // a child while up; cleared by its buttons
};
