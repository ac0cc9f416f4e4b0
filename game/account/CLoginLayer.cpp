/*
 * Plays the opening sequence and signs the player in. init() puts the logo over a still hidden
 * background and starts a timer chain: logoLost1() swaps the logo for the background, and
 * logoLost2() replaces that with the start screen. A press there sends a login when credentials
 * are saved, else a registration whose success leads to the same login one frame later.
 * m_bLoginQueued blocks further presses during that frame, and a successful login hands over to
 * the loading scene.
 */
#include "account/CLoginLayer.h"

#include "app/CSceneManager.h"
#include "app/PlatformBridge.h"
#include "engine/core/CallFunc.h"
#include "engine/core/DelayTime.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/MoveTo.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Scene.h"
#include "engine/core/Sequence.h"
#include "engine/platform/Audio.h"
#include "engine/platform/CredentialStore.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CUiHelper.h"

ve::Scene* CLoginLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CLoginLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CLoginLayer* CLoginLayer::create() {
    return ve::createAutoreleased<CLoginLayer>();
}

bool CLoginLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);

    // The background is loaded at once, but its two pictures stay hidden until logoLost1() shows
    // them. Either lookup may give null, so both pointers are tested at each use.
    ve::TouchGroup* background = CUiHelper::loadUi("NewUi1111_3.ExportJson");
    addChild(background, 1, kBackgroundTag);
    m_pImage2 = background->seekWidgetByName("Image_2");
    m_pImage4 = background->seekWidgetByName("Image_4");
    if (m_pImage2) m_pImage2->setVisible(false);
    if (m_pImage4) m_pImage4->setVisible(false);

    ve::Sprite* logo = ve::Sprite::create("logo2.png");
    const ve::Size size = logo->getContentSize();
    ve::Sprite* glare = ve::Sprite::create("guang.png");
    // The sweep starts one logo width to the left and ends one width to the right: a logo 400 wide
    // takes the glare from x = -400 to x = 400 in one second.
    glare->setPosition(-size.width, 0);

    // The logo is also the stencil, so the glare only shows where the logo is opaque.
    ve::ClippingNode* clip = ve::ClippingNode::create(logo);
    const ve::Size visible = ve::Director::getInstance()->getVisibleSize();
    const ve::Vec2 origin = ve::Director::getInstance()->getVisibleOrigin();
    // The visible area need not start at (0, 0), so its origin is added: an origin of 40 and a
    // width of 640 put the centre at x = 360.
    clip->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    clip->setAlphaThreshold(0.05f);
    clip->setContentSize(size);
    clip->addChild(logo, 1);
    clip->addChild(glare, 2);
    addChild(clip, 2, kLogoTag);

    // Later rounds move to where the glare already is: one sweep, then it rests.
    glare->runAction(ve::RepeatForever::create(ve::MoveTo::create(1.0f, ve::Vec2(size.width, 0))));
    // The timer runs on the layer itself, which outlives the logo node that logoLost1() removes.
    runAction(ve::Sequence::create(ve::DelayTime::create(kLogoSeconds),
                                   ve::CallFunc::create(this, &CLoginLayer::logoLost1)));
    return true;
}

void CLoginLayer::onEnter() {
    ve::Layer::onEnter();
    ve::Audio::getInstance()->playBackgroundMusic("loading.mp3", true);
}

// Removing the clip takes the logo, the glare and its endless action away together. The next timer
// is started only here, so the start screen comes 3 seconds after init(): 2 for the logo and 1 for
// the background.
void CLoginLayer::logoLost1() {
    removeChildByTag(kLogoTag, true);
    if (m_pImage2) m_pImage2->setVisible(true);
    if (m_pImage4) m_pImage4->setVisible(true);
    runAction(ve::Sequence::create(ve::DelayTime::create(kBackgroundSeconds),
                                   ve::CallFunc::create(this, &CLoginLayer::logoLost2)));
}

// The GUID is stored before the button gets its listener, because both the login and the
// registration request read it from CDataManager.
void CLoginLayer::logoLost2() {
    removeChildByTag(kBackgroundTag, true);
    m_pImage2 = nullptr;
    m_pImage4 = nullptr;

    *CDataManager::getInstance()->getGuid() = Platform_GetGUID();

    ve::TouchGroup* start = CUiHelper::loadUi("LayoutRes/VesmoraProject_1.ExportJson");
    addChild(start);

    for (const char* name : {"Image_InputUserNameBg", "Image_InputPwdNameBg"})
        if (ve::Widget* w = start->seekWidgetByName(name)) w->setVisible(false);
    // These buttons are disabled as well as hidden, so they cannot react to a touch; Button_16 is
    // the one that gets a listener.
    for (const char* name : {"Button_12", "Button_12_0", "Button_15"}) {
        if (ve::Widget* w = start->seekWidgetByName(name)) {
            w->setVisible(false);
            w->setEnabled(false);
        }
    }
    if (ve::Button* button = start->seekWidget<ve::Button>("Button_16")) {
        button->setEnabled(true);
        button->setTouchEnabled(true);
        button->addTouchEventListener(this, &CLoginLayer::onKKLoginTouchCallback);
    }
}

// Only the release counts, so the phases of one press send one request. Both saved entries must be
// non-empty for a login; an id without a password registers.
void CLoginLayer::onKKLoginTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended || m_bLoginQueued) return;
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    ve::CredentialStore* store = ve::CredentialStore::getInstance();
    if (!store->getString("LoginUserId").empty() && !store->getString("LoginUserPwd").empty())
        onRequestLogin();
    else
        onRequestFastRegister();
}

// Reached from the button and from sendQueuedLogin(). The credentials are read from the store at
// this moment instead of being handed over, so a login after a registration uses what the store
// holds by then.
void CLoginLayer::onRequestLogin() {
    m_bLoginQueued = false;
    ve::CredentialStore* store = ve::CredentialStore::getInstance();
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_LOGIN,
        CMessageCatalogue::buildLoginRequest(store->getString("LoginUserId"),
                                             store->getString("LoginUserPwd"),
                                             *CDataManager::getInstance()->getGuid()),
        this, &CLoginLayer::onRequestLoginCallback, &CLoginLayer::onRequestLoginFailed);
}

// A saved login the server rejects (its data reset, another server) will never
// be accepted, so it is dropped: the next start registers a new account
// instead of sending the dead credentials again. Network failures and other
// refusals keep it.
void CLoginLayer::onRequestLoginFailed() {
    // Any other error key leaves before the store is touched, so a dropped connection does not
    // cost the player the saved account.
    if (CHttpManager::getInstance()->getLastErrorKey() != kWrongLoginKey) return;
    ve::CredentialStore* store = ve::CredentialStore::getInstance();
    store->remove("LoginUserId");
    store->remove("LoginUserPwd");
    if (!store->commit()) ve::log("CLoginLayer: the rejected saved login could not be removed");
    ve::log("CLoginLayer: the server rejected the saved login; the next start registers");
}

void CLoginLayer::onRequestLoginCallback() {
    CSceneManager::getInstance()->runLoadingScene();
}

void CLoginLayer::onRequestFastRegister() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_FAST_REGISTER,
        CMessageCatalogue::buildFastRegisterRequest(*CDataManager::getInstance()->getGuid()), this,
        &CLoginLayer::onRequestFastRegisterCallback);
}

// The channel takes its mask down right after this callback returns, which
// would leave the login in flight unmasked; sending it at the next frame lets
// it put up a mask of its own.
void CLoginLayer::onRequestFastRegisterCallback() {
    // The flag goes up before the call is scheduled and comes down in onRequestLogin(), so it
    // covers the whole wait.
    m_bLoginQueued = true;
    scheduleOnce(&CLoginLayer::sendQueuedLogin, 0);
}

void CLoginLayer::sendQueuedLogin(float) {
    onRequestLogin();
}
