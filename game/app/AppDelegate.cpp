/*
 * Sets up the engine once at launch and carries the frame loop and the audio through the move to
 * the background and back. Launch runs in a fixed order: renderer and design size first, then
 * search paths and text style, and the login scene last, so that it starts on a configured engine.
 * The two background handlers mirror each other, so whatever one stops the other has to start
 * again.
 */
#include "app/AppDelegate.h"

#include "app/CSceneManager.h"
#include "engine/core/Director.h"
#include "engine/core/NotificationCenter.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/TextureCache.h"
#include "ui/CTextStyle.h"

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<std::string>& AppDelegate::searchPaths() {
    static const std::vector<std::string> paths = {"Resources", "LayoutRes", "GameAnimation", "GameConfig",
                                                   "GameFont",  "GameFrame", "GameSound",     "GameTexture",
                                                   "MaJiang",   "Video"};
    return paths;
}

bool AppDelegate::applicationDidFinishLaunching() {
    ve::Director* director = ve::Director::getInstance();
    // Without a surface the director keeps the renderer setting it already has.
    if (surface_) director->setRenderer(surface_);
    director->setDesignResolutionSize(640, 960);
    // The login and loading backgrounds, a screen's own pictures: decoded again on a later visit.
    director->setSceneChangedHandler([] { ve::TextureCache::getInstance()->removeUnusedTextures(); });
    ve::FileUtils::getInstance()->setSearchPaths(searchPaths());
    CTextStyle::install();
    CSceneManager::getInstance()->runLoginScene();
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    ve::Director::getInstance()->stopAnimation();
    ve::Audio::getInstance()->pauseBackgroundMusic();
    ve::Audio::getInstance()->pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground() {
    ve::Director::getInstance()->startAnimation();
    ve::Audio::getInstance()->resumeBackgroundMusic();
    ve::Audio::getInstance()->resumeAllEffects();
    ve::NotificationCenter::getInstance()->postNotification("activeAgain", nullptr);
}
