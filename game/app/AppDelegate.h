#pragma once

#include <string>
#include <vector>

#include "engine/core/ApplicationDelegate.h"

namespace ve {
class Renderer;
}

// The game's application delegate: configures the engine once at launch and
// pauses / resumes the frame loop and the audio around the background.
class AppDelegate : public ve::ApplicationDelegate {
public:
    // `surface` is the host's drawing surface (null: headless).
    explicit AppDelegate(ve::Renderer* surface = nullptr) : surface_(surface) {}

    static const std::vector<std::string>& searchPaths();

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    // Posts "activeAgain" (no object) once the loop and the audio run again.
    void applicationWillEnterForeground() override;

private:
    ve::Renderer* surface_;
};
