#pragma once

#include <string>

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"

namespace ve {
class Scene;
class TouchGroup;
}  // namespace ve

// After the dice: the anchor, her drawn video (played when its file is already
// on the device), the next match against her, or back to the gallery.
class PunishAnchorLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "PunishAnchorLayer";
    static constexpr int kBoxZ = 1000;
    static constexpr const char* kVideoSize = "2.3M";
    // After a video is handed to the host's player, further watch taps wait this
    // long (frames stop while the host's player has the screen), so a double tap
    // starts one player.
    static constexpr float kWatchGuardSeconds = 1.5f;

    static PunishAnchorLayer* create(unsigned anchorId);
    static ve::Scene* scene(unsigned anchorId);
    using ve::Layer::init;
    virtual bool init(unsigned anchorId);

    // A file of that name lies in the writable folder. Names that are empty,
    // "." or ".." (or hold a '/') name no file there.
    static bool isVideoExist(const std::string& fileName);
    // The part after the last '/', or the whole text without one.
    static std::string videoFileName(const std::string& url);

    unsigned getAnchorId() const { return m_nAnchorId; }
    ve::TouchGroup* getUi() const { return m_pUi; }

private:
    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onNextTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onWatchTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onBoxClosed() {}
    void endWatchGuard(float dt);

    unsigned m_nAnchorId = 0;
    ve::TouchGroup* m_pUi = nullptr;
    bool m_bVideoStarting = false;
};
