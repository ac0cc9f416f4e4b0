#pragma once

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stGameConfigData.h"
#include "net/stRadVideoData.h"

namespace ve {
class Scene;
class TouchGroup;
}  // namespace ve

// The punishment dice after a match: the server draws one of the anchor's
// videos, a die rolls for show, then the player watches it or pays a re-roll.
// A locked draw brings the unlock offer (ShaiZiKLayer) on top.
class PunishLayer : public ve::Layer {
public:
    static constexpr int kWayOnBoxZ = 1000;
    static constexpr const char* kNodeName = "PunishLayer";
    static constexpr int kUiTag = 100;
    static constexpr int kDieTag = 111;
    static constexpr int kDieZ = 111;
    static constexpr int kOfferZ = 1000;
    static constexpr int kDieFrames = 14;
    static constexpr float kDieFrameSeconds = 0.25f;

    // Roll modes sent as "RMUL".
    static constexpr int kRollFirst = 2;
    static constexpr int kRollPaid = 0;
    static constexpr int kRollFree = 1;

    // The die's face, 0 to 5; shown only.
    static int punish;

    static PunishLayer* create(unsigned anchorId);
    // A new scene holding a PunishLayer.
    static ve::Scene* scene(unsigned anchorId);
    using ve::Layer::init;
    virtual bool init(unsigned anchorId);

    void onEnter() override;
    void onExit() override;

    void onRequestRadVideo();
    void onRequestRadVideoCallback();
    // The first draw failed: the screen has no button yet, so once the
    // channel's box is closed a box offers to draw again or to go back.
    void onRequestRadVideoFailed();
    ve::Node* getWayOnBox() const { return m_pWayOnBox; }
    void playShaiZiAnimation();
    void itemvisi();

    // The unlock offer was declined: a free draw.
    void onFreeReroll();

    unsigned getAnchorId() const { return m_nAnchorId; }
    int getRollMode() const { return m_nRollMode; }
    const stRadVideoData& getDrawnVideo() const { return m_RadVideo; }
    ve::TouchGroup* getUi() const { return m_pUi; }

private:
    void offerWayOn(float dt);
    void onDrawAgain();
    void onBackToGallery();
    ve::Node* m_pWayOnBox = nullptr;  // a child while up; cleared by its buttons
    bool m_bDrawn = false;
    void onGotoTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onReptTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void hideResult();

    unsigned m_nAnchorId = 0;
    int m_nRollMode = kRollFirst;
    stGameConfigData m_GameConfig;
    stRadVideoData m_RadVideo;

    ve::TouchGroup* m_pUi = nullptr;
};
