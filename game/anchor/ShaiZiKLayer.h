#pragma once

#include <cstdint>

#include "engine/core/Layer.h"
#include "net/stRadVideoData.h"

namespace ve {
class Touch;
class Widget;
}  // namespace ve

// The offer over the dice when the drawn video is still locked: unlock it now
// for diamonds, or decline and roll again for free.
class ShaiZiKLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "ShaiZiKLayer";
    static constexpr int kUiTag = 123;
    static constexpr int kUiZ = 100;
    // Widest title or requirement line on the unlock panel.
    static constexpr float kTextWidth = 500;
    static constexpr int kTouchPriority = -100;

    static ShaiZiKLayer* create(const stRadVideoData& video);
    using ve::Layer::init;
    virtual bool init(const stRadVideoData& video);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestSubDiamonds();
    void onRequestSubDiamondsCallback();

    int64_t getUnlockPrice() const { return m_nUnlockPrice; }
    ve::Widget* getUi() const { return m_pUi; }

private:
    void onUnlockNow();
    void onDecline();

    stRadVideoData m_RadVideo;
    int64_t m_nUnlockPrice = 0;

    ve::Widget* m_pUi = nullptr;
};
