/*
 * Draws a video for the anchor after a match and presents it as a roll of a die. Entering the
 * stage sends the request with the current roll mode; a successful answer is stored, hides any
 * earlier result and starts the die, and the end of that animation reveals the result and the
 * buttons. A re-roll, free or paid, only changes the mode and goes through the same request again.
 * If the first draw fails, a box offers another try or the way back to the gallery, so the player
 * is not left on a screen without buttons.
 */
#include "anchor/PunishLayer.h"

#include <cstdio>

#include "anchor/PunishAnchorLayer.h"
#include "anchor/ShaiZiKLayer.h"
#include "app/CSceneManager.h"
#include "engine/core/CallFunc.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Sequence.h"
#include "engine/platform/Audio.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/Controller.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "ui/CMessageBox.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

// Face of the last roll, counted from 0 to 5, while the image files count from 1. Being static, it
// outlives the layer.
int PunishLayer::punish = 0;

namespace {
// Image_10 shows the die's face and Label_9 the re-roll price. Everything listed here is hidden
// until a roll ends, so a widget added to the result belongs in this list and in itemvisi.
constexpr const char* kResultWidgets[] = {"Image_10", "Image_8", "Label_9", "Label_10"};
constexpr const char* kButtons[] = {"Button_goto", "Button_rept"};
}  // namespace

PunishLayer* PunishLayer::create(unsigned anchorId) { return ve::createAutoreleased<PunishLayer>(anchorId); }

ve::Scene* PunishLayer::scene(unsigned anchorId) {
    ve::Scene* s = ve::Scene::create();
    if (PunishLayer* layer = create(anchorId)) s->addChild(layer);
    return s;
}

bool PunishLayer::init(unsigned anchorId) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_nAnchorId = anchorId;
    m_nRollMode = kRollFirst;
    // The layer keeps its own copy of the configuration, so the price it shows and the amount it
    // later deducts come from the same values.
    m_GameConfig = *CDataManager::getInstance()->getGameConfigData();

    m_pUi = CUiHelper::loadUi("LayoutRes/VesmoraProject_18.ExportJson");
    addChild(m_pUi, 0, kUiTag);
    if (auto* b = m_pUi->seekWidget<ve::Button>("Button_goto"))
        b->addTouchEventListener(this, &PunishLayer::onGotoTouchCallback);
    if (auto* b = m_pUi->seekWidget<ve::Button>("Button_rept"))
        b->addTouchEventListener(this, &PunishLayer::onReptTouchCallback);
    // The result stays hidden until the first answer has come and its die has stopped.
    hideResult();
    return true;
}

// Turns the buttons off in three ways, visibility, enabled state and touch; itemvisi has to undo
// all three.
void PunishLayer::hideResult() {
    for (const char* name : kButtons) {
        if (auto* b = m_pUi->seekWidget<ve::Button>(name)) {
            b->setVisible(false);
            b->setEnabled(false);
            b->setTouchEnabled(false);
        }
    }
    for (const char* name : kResultWidgets)
        if (ve::Widget* w = m_pUi->seekWidgetByName(name)) w->setVisible(false);
}

void PunishLayer::onEnter() {
    ve::Layer::onEnter();
    onRequestRadVideo();
}

void PunishLayer::onExit() { ve::Layer::onExit(); }

// Serves the first draw and both kinds of re-roll; m_nRollMode tells the server which one it is,
// so it must be set before the call.
void PunishLayer::onRequestRadVideo() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_RAD_VIDEO,
        CMessageCatalogue::buildRadVideoRequest(user, static_cast<int>(m_nAnchorId), MatchLayer::matchResult,
                                                m_nRollMode),
        this, &PunishLayer::onRequestRadVideoCallback, &PunishLayer::onRequestRadVideoFailed);
}

void PunishLayer::onRequestRadVideoFailed() {
    if (m_bDrawn) return;  // a failed re-roll keeps the result and its buttons
    // The box cannot simply open here, because the wait mask or the channel's error box may still
    // be on the scene. The scheduled check repeats until both are gone.
    schedule(&PunishLayer::offerWayOn);
}

void PunishLayer::offerWayOn(float) {
    ve::Node* scene = CSceneManager::getInstance()->getRunningScene();
    // Returning without unscheduling means trying again on the next call. The layer has to sit
    // directly on the running scene, so nothing opens while another scene is in front.
    if (!scene || !isRunning() || getParent() != scene) return;
    if (scene->getChildByTag(CHttpManager::kWaitMaskTag) || scene->getChildByTag(CHttpManager::kErrorBoxTag)) return;
    unschedule(&PunishLayer::offerWayOn);
    // A box that is already open is enough; both of its handlers clear the pointer, so a later
    // failure can open a new one.
    if (m_pWayOnBox) return;
    CMessageBox* box = CMessageBox::create("", CommonFunction::getChineseStringByKey("chouqushibai"), this,
                                           &PunishLayer::onDrawAgain, &PunishLayer::onBackToGallery, 1);
    if (!box) return;
    box->setButtonTitles(CommonFunction::getChineseStringByKey("zaicichouqu"),
                         CommonFunction::getChineseStringByKey("fanhuituku"));
    m_pWayOnBox = box;
    addChild(box, kWayOnBoxZ);
}

// m_bDrawn is still false here, so another failure leads back to the same box.
void PunishLayer::onDrawAgain() {
    m_pWayOnBox = nullptr;
    onRequestRadVideo();
}

void PunishLayer::onBackToGallery() {
    m_pWayOnBox = nullptr;
    CSceneManager::getInstance()->runPalyScene();
}

void PunishLayer::onRequestRadVideoCallback() {
    CDataManager* d = CDataManager::getInstance();
    m_RadVideo = *d->getRadVideoData();
    m_bDrawn = true;
    // The local balance changes only once a paid roll has been answered; a failed request costs
    // nothing here. With 50 diamonds and a price of 10, the player sees 40 afterwards.
    if (m_nRollMode == kRollPaid)
        d->getUserInfoData()->DiamondsValue -= m_GameConfig.get(CONFIG_REROLL_PRICE);
    hideResult();
    playShaiZiAnimation();
}

void PunishLayer::playShaiZiAnimation() {
    if (Controller::sharedController()->getEffectSelected()) ve::Audio::getInstance()->playEffect("sound/saizi.mp3");

    ve::SpriteFrameCache* frames = ve::SpriteFrameCache::getInstance();
    // The sheet must be in the cache before the loop, which adds its frames by name.
    frames->addSpriteFramesWithFile("Shaizi.plist");
    ve::Animation* animation = ve::Animation::create();
    for (int i = 1; i <= kDieFrames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "sz_%d.png", i);
        animation->addSpriteFrameWithName(name);
    }
    animation->setDelayPerUnit(kDieFrameSeconds);

    // One die at a time, even if an answer arrives while one is rolling.
    removeChildByTag(kDieTag);
    ve::Sprite* die = ve::Sprite::create("shaizi_1.png");
    die->setPosition(320, 592);
    addChild(die, kDieZ, kDieTag);
    // The result appears only through the callback at the end of this sequence, so the animation
    // has to finish for the buttons to come back.
    die->runAction(ve::Sequence::create(ve::Animate::create(animation), ve::CallFunc::create(this, &PunishLayer::itemvisi)));
}

void PunishLayer::itemvisi() {
    removeChildByTag(kDieTag);
    for (const char* name : kButtons) {
        if (auto* b = m_pUi->seekWidget<ve::Button>(name)) {
            b->setVisible(true);
            b->setEnabled(true);
            b->setTouchEnabled(true);
        }
    }
    // Label_9 is left out because it needs its price text first and is shown separately below.
    for (const char* name : {"Image_10", "Image_8", "Label_10"})
        if (ve::Widget* w = m_pUi->seekWidgetByName(name)) w->setVisible(true);
    if (auto* price = m_pUi->seekWidget<ve::LabelWidget>("Label_9")) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_GameConfig.get(CONFIG_REROLL_PRICE));
        price->setText(text);
        price->setVisible(true);
    }

    ve::Random::seedWithTime();
    // The face is drawn on the device and has no influence on the video, which the server's answer
    // has already settled. A remainder of 3 is shown as UI_shazi4.png.
    punish = static_cast<int>(ve::Random::next() % 6);
    if (auto* face = m_pUi->seekWidget<ve::ImageView>("Image_10")) {
        char file[24];
        std::snprintf(file, sizeof file, "UI_shazi%d.png", punish + 1);
        face->loadTexture(file, ve::TextureType::File);
    }
    if (auto* go = m_pUi->seekWidget<ve::Button>("Button_goto")) {
        go->setTitleText(m_RadVideo.AnchorVideoTitle);
        // The title stays on its button.
        CTextFit::fit(go->getTitleRenderer(), m_RadVideo.AnchorVideoTitle, go->getContentSize().width - 24, 0.85f);
    }

    // The drawn video is still locked, so the offer opens above the result, whose buttons have
    // already been switched on.
    if (m_RadVideo.UnlockSte == 0) {
        if (ShaiZiKLayer* offer = ShaiZiKLayer::create(m_RadVideo)) addChild(offer, kOfferZ);
    }
}

void PunishLayer::onFreeReroll() {
    // In this mode the answer's callback takes no diamonds off.
    m_nRollMode = kRollFree;
    onRequestRadVideo();
}

void PunishLayer::onGotoTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Only the anchor is handed over, not the drawn video.
    CSceneManager::getInstance()->runPunishAnchorScene(m_nAnchorId);
}

void PunishLayer::onReptTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Nothing is deducted yet; the mode makes the callback do it when the answer arrives.
    m_nRollMode = kRollPaid;
    onRequestRadVideo();
}
