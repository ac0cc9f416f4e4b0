#pragma once

#include <string>

#include "engine/core/Geometry.h"

namespace ve {
class Node;
}

namespace vesmora_player {

// What the QA runner needs of the running game.
class QaHost {
public:
    virtual ~QaHost() = default;
    virtual void touchBegin(const ve::Vec2& p) = 0;
    virtual void touchMove(const ve::Vec2& p) = 0;
    virtual void touchEnd(const ve::Vec2& p) = 0;
    virtual void typeText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    virtual bool saveScreenshot(const std::string& path) = 0;
    // The session so far and the current frame into the folder `dir` (docs/replays.md).
    virtual bool saveBugReport(const std::string& /*dir*/) { return false; }
    virtual ve::Node* runningScene() = 0;
    virtual int currentSceneId() = 0;
    // The in-window video player: one plays now / how many have ended (or failed) so far.
    virtual bool videoPlaying() { return false; }
    virtual int videosFinished() { return 0; }
};

}  // namespace vesmora_player
