/*
 * Turns QA calls into engine input through the director, the input method and the application
 * delegate. Inputs other than touches go to the tap before they are carried out, so a recorder has
 * them ahead of their effects. Touches are not tapped here: the player records those through the
 * director's touch observer.
 */
#include "GameQaHost.h"

#include "VideoOverlay.h"

#include "app/CSceneManager.h"
#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/InputMethod.h"

namespace vesmora_player {

// While a video plays the game sees no touches; a tap ends the video.
void GameQaHost::touchBegin(const ve::Vec2& p) {
    if (videoPlaying()) return;
    ve::Director::getInstance()->touchBegin(p);
}
void GameQaHost::touchMove(const ve::Vec2& p) {
    if (videoPlaying()) return;
    ve::Director::getInstance()->touchMove(p);
}
void GameQaHost::touchEnd(const ve::Vec2& p) {
    if (videoPlaying()) {
        // The release that ends a video is reported as VideoStop, because the director never
        // receives it.
        tap(Recording::Input::VideoStop);
        video_->stop();
        return;
    }
    ve::Director::getInstance()->touchEnd(p);
}

bool GameQaHost::videoPlaying() { return video_ && video_->isPlaying(); }
// Without an overlay nothing ever plays and the count stays 0.
int GameQaHost::videosFinished() { return video_ ? video_->finishedCount() : 0; }

void GameQaHost::typeText(const std::string& text) {
    tap(Recording::Input::Text, text);
    ve::InputMethod::getInstance()->dispatchInsertText(text.data(), text.size());
}

void GameQaHost::deleteBackward() {
    tap(Recording::Input::DeleteBackward);
    ve::InputMethod::getInstance()->dispatchDeleteBackward();
}

void GameQaHost::enterBackground() {
    tap(Recording::Input::Background);
    // Without a delegate the input is still tapped but has no further effect.
    if (auto* app = ve::ApplicationDelegate::getInstance()) app->applicationDidEnterBackground();
}

void GameQaHost::enterForeground() {
    tap(Recording::Input::Foreground);
    if (auto* app = ve::ApplicationDelegate::getInstance()) app->applicationWillEnterForeground();
}

bool GameQaHost::saveScreenshot(const std::string& path) {
    // An empty function makes the screenshot fail.
    return screenshot_ && screenshot_(path);
}

ve::Node* GameQaHost::runningScene() {
    return ve::Director::getInstance()->getRunningScene();
}

int GameQaHost::currentSceneId() {
    return CSceneManager::getInstance()->getCurSceneId();
}

}  // namespace vesmora_player
