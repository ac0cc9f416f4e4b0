/*
 * Gives the screen shown after the dice, where each button leaves by its own path: back to the
 * gallery scene, on to a new MatchLayer scene, or out to the host's video player. The watch path
 * reads the drawn video from CDataManager at tap time, cuts the file name out of its URL and looks
 * for that file in the writable folder. When the file is missing, a message box naming the video
 * and its size comes up in place of the player. After init, m_bVideoStarting is the one member
 * that changes.
 */
#include "anchor/PunishAnchorLayer.h"

#include <cstdio>
#include <sys/stat.h>

#include "app/CSceneManager.h"
#include "app/PlatformBridge.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

PunishAnchorLayer* PunishAnchorLayer::create(unsigned anchorId) {
    return ve::createAutoreleased<PunishAnchorLayer>(anchorId);
}

ve::Scene* PunishAnchorLayer::scene(unsigned anchorId) {
    ve::Scene* s = ve::Scene::create();
    if (PunishAnchorLayer* layer = create(anchorId)) s->addChild(layer);
    return s;
}

bool PunishAnchorLayer::init(unsigned anchorId) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_nAnchorId = anchorId;

    m_pUi = CUiHelper::loadUi("LayoutRes/VesmoraProject_29.ExportJson");
    addChild(m_pUi);
    if (auto* img = m_pUi->seekWidget<ve::ImageView>("Image_5")) {
        // The longest 32-bit id has ten digits, which makes 21 bytes with the terminator. Anchor 7
        // gives "UI_rw_7.png".
        char frame[32];
        std::snprintf(frame, sizeof frame, "UI_rw_%u.png", anchorId);
        img->loadTexture(frame, ve::TextureType::Frame);
    }
    m_pUi->bindButtons(this, {
                               {"Button_2", &PunishAnchorLayer::onBackTouchCallback},
                               {"Button_3", &PunishAnchorLayer::onNextTouchCallback},
                               {"Button_6", &PunishAnchorLayer::onWatchTouchCallback},
                           });
    return true;
}

// For "a/b/clip.mp4" the last slash is at index 3, so the result is "clip.mp4". A text ending in a
// slash gives an empty name, which isVideoExist turns down.
std::string PunishAnchorLayer::videoFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool PunishAnchorLayer::isVideoExist(const std::string& fileName) {
    // The name comes from the server: it must stay a plain name inside the writable folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos)
        return false;
    const std::string path = ve::FileUtils::getInstance()->getWritablePath() + fileName;
    struct stat st {};
    // stat also succeeds for a folder, so the mode check is what limits the answer to regular
    // files.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void PunishAnchorLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runPalyScene();
}

// The anchor id goes along into the new match, so the next round is against the same anchor.
void PunishAnchorLayer::onNextTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    ve::Scene* s = ve::Scene::create();
    if (MatchLayer* match = MatchLayer::create(m_nAnchorId)) s->addChild(match);
    CSceneManager::getInstance()->setCurSceneAndReplace(s, SCENE_MATCH);
}

void PunishAnchorLayer::onWatchTouchCallback(ve::Ref*, ve::TouchEventType type) {
    // While the guard is up a tap is dropped before the button sound, so it has no effect at all.
    if (type != ve::TouchEventType::Ended || m_bVideoStarting) return;
    CommonFunction::playBttonMusic();
    const stRadVideoData& video = *CDataManager::getInstance()->getRadVideoData();
    if (isVideoExist(videoFileName(video.AnchorVideoUrl))) {
        // The guard goes up and its one-shot release is scheduled before the host is called, so it
        // already holds if the player takes the screen at once.
        m_bVideoStarting = true;
        scheduleOnce(&PunishAnchorLayer::endWatchGuard, kWatchGuardSeconds);
        // The player is given the full URL, not the local path that was just checked.
        Platform_PlayVideo(video.AnchorVideoUrl.c_str());
        return;
    }
    std::string text = CommonFunction::getChineseStringByKey("videoxiazaitishi2");
    text += video.AnchorVideoTitle;
    text += CommonFunction::getChineseStringByKey("videoxiazaitishi3");
    text += kVideoSize;
    CMessageBox* box = CMessageBox::create(CommonFunction::getChineseStringByKey("videoxiazaitishi1"), text, this,
                                           &PunishAnchorLayer::onBoxClosed, &PunishAnchorLayer::onBoxClosed, 1);
    if (box) addChild(box, kBoxZ);
}

void PunishAnchorLayer::endWatchGuard(float) { m_bVideoStarting = false; }
