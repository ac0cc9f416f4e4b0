#pragma once

#include <functional>
#include <string>

#include "QaHost.h"

namespace vesmora_player {

// The QA host over the real engine: touches through the director, text through
// the input method, background and foreground through the application delegate.
class GameQaHost : public QaHost {
public:
    // `screenshot` saves the current frame (null: screenshots fail).
    explicit GameQaHost(std::function<bool(const std::string&)> screenshot = {})
        : screenshot_(std::move(screenshot)) {}

    void touchBegin(const ve::Vec2& p) override;
    void touchMove(const ve::Vec2& p) override;
    void touchEnd(const ve::Vec2& p) override;
    void typeText(const std::string& text) override;
    void deleteBackward() override;
    void enterBackground() override;
    void enterForeground() override;
    bool saveScreenshot(const std::string& path) override;
    ve::Node* runningScene() override;
    int currentSceneId() override;

private:
    std::function<bool(const std::string&)> screenshot_;
};

}  // namespace vesmora_player
