#pragma once

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"

namespace ve {
class Scene;
}

// The first scene: a logo with a sweeping glare, the background, then the
// start screen whose one button signs the player in. A device without a saved
// login first asks the server for an account (fast registration).
class CLoginLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "CLoginLayer";
    static constexpr int kBackgroundTag = 103;
    static constexpr int kLogoTag = 104;
    static constexpr float kLogoSeconds = 2.0f;
    static constexpr float kBackgroundSeconds = 1.0f;
    // The server's refusal of an account and password it does not know.
    static constexpr const char* kWrongLoginKey = "KRV_ERROR_2001";

    static ve::Scene* scene();
    static CLoginLayer* create();
    bool init() override;
    void onEnter() override;

    void logoLost1();
    void logoLost2();

    void onKKLoginTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onRequestLogin();
    void onRequestLoginCallback();
    void onRequestLoginFailed();
    void onRequestFastRegister();
    void onRequestFastRegisterCallback();

private:
    void sendQueuedLogin(float dt);

    // Owned by the background group (tag 103); cleared when it goes.
    ve::Widget* m_pImage2 = nullptr;
    ve::Widget* m_pImage4 = nullptr;
    // Between a registration's answer and the login it leads to, a press must
    // not start a second chain.
    bool m_bLoginQueued = false;
};
