#pragma once

#include <functional>
#include <string>

#include "QaHost.h"
#include "Recording.h"

namespace vesmora_player {

class VideoOverlay;

// The QA host over the real engine: touches through the director, text through
// the input method, background and foreground through the application delegate.
class GameQaHost : public QaHost {
public:
    // `screenshot` saves the current frame (null: screenshots fail).
    // `video`: the player's in-window video (null: none); a tap while it plays ends it.
    explicit GameQaHost(std::function<bool(const std::string&)> screenshot = {}, VideoOverlay* video = nullptr)
        : screenshot_(std::move(screenshot)), video_(video) {}

    void touchBegin(const ve::Vec2& p) override;
    void touchMove(const ve::Vec2& p) override;
    void touchEnd(const ve::Vec2& p) override;
    void typeText(const std::string& text) override;
    void deleteBackward() override;
    void enterBackground() override;
    void enterForeground() override;
    bool saveScreenshot(const std::string& path) override;
    bool saveBugReport(const std::string& dir) override { return bugReport_ && bugReport_(dir); }
    void setBugReport(std::function<bool(const std::string&)> write) { bugReport_ = std::move(write); }
    ve::Node* runningScene() override;
    int currentSceneId() override;
    bool videoPlaying() override;
    int videosFinished() override;

    // Sees every input before it is handled (the session recorder).
    void setInputTap(Recording::InputTap tap) { tap_ = std::move(tap); }

private:
    void tap(Recording::Input kind, const std::string& text = {}) {
        if (tap_) tap_(kind, 0, 0, 0, text);
    }
    Recording::InputTap tap_;
    std::function<bool(const std::string&)> bugReport_;
    std::function<bool(const std::string&)> screenshot_;
    VideoOverlay* video_;
};

}  // namespace vesmora_player
