/*
 * Lays an unlock offer over the dice screen and keeps touches from reaching it. The price is
 * worked out once in init and serves both the label and the later deduction. A touch is matched to
 * the two buttons by its end position: unlocking sends a request and closes the offer when the
 * answer comes, while declining closes it at once and asks the parent PunishLayer for a free roll.
 */
#include "anchor/ShaiZiKLayer.h"

#include <string>

#include "anchor/CAnchorFormat.h"
#include "anchor/PunishLayer.h"
#include "engine/core/Director.h"
#include "engine/core/Touch.h"
#include "engine/render/LayerColor.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "ui/CMessageBox.h"
#include "ui/CTextFit.h"
#include "ui/CommonFunction.h"

ShaiZiKLayer* ShaiZiKLayer::create(const stRadVideoData& video) {
    return ve::createAutoreleased<ShaiZiKLayer>(video);
}

bool ShaiZiKLayer::init(const stRadVideoData& video) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_RadVideo = video;

    const ve::Size win = ve::Director::getInstance()->getWinSize();
    // A half-transparent sheet the size of the window, placed below the panel, which is added at
    // kUiZ.
    ve::LayerColor* dim = ve::LayerColor::create(ve::Color4B(90, 90, 90, 120), win.width, win.height);
    dim->setAnchorPoint(ve::Vec2(0, 0));
    dim->setPosition(0, 0);
    addChild(dim);

    m_pUi = ve::LayoutReader::widgetFromFile("LayoutRes/VesmoraProject_24.ExportJson");
    if (m_pUi) addChild(m_pUi, kUiZ, kUiTag);

    // Needing 80 and having 50 leaves 30 missing; at a unit price of 10 the unlock costs 300.
    const int missing = video.NeedIntimacy - video.HaveIntimacy;
    // In 64 bits: a large unit price times many missing points must not wrap.
    m_nUnlockPrice =
        static_cast<int64_t>(CDataManager::getInstance()->getGameConfigData()->get(CONFIG_UNLOCK_PRICE)) *
        missing;
    if (m_pUi) {
        // Inside the 560-point panel whatever the server's title and figures.
        if (auto* l = m_pUi->seekWidget<ve::LabelWidget>("Label_10_0"))
            CTextFit::fit(l, video.AnchorVideoTitle, kTextWidth, 0.8f);
        // The label's designer text is the format: the needed intimacy fills its first number and
        // the missing part its second, 80 and 30 in the example above.
        if (auto* l = m_pUi->seekWidget<ve::LabelWidget>("Label_11"))
            CTextFit::fit(l, CAnchorFormat::fillInts(l->getStringValue(), video.NeedIntimacy, missing), kTextWidth,
                          0.7f);
        if (auto* l = m_pUi->seekWidget<ve::LabelWidget>("Label_6"))
            l->setText(std::to_string(m_nUnlockPrice));
    }
    return true;
}

// Mode, priority and swallowing are set before touch is switched on, so they already hold for the
// first touch.
void ShaiZiKLayer::onEnter() {
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    ve::Layer::onEnter();
}

void ShaiZiKLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

// Claiming the touch is what brings its end to onTouchEnded; with swallowing on, it also keeps the
// touch from the listeners behind this layer.
bool ShaiZiKLayer::onTouchBegan(ve::Touch*) { return true; }

// Where the touch began doesn't matter: a finger that goes down elsewhere and lifts over a button
// still presses it.
void ShaiZiKLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_pUi) return;
    const ve::Vec2 p = touch->getLocation();
    // Both buttons are tested, in this order; each hit acts.
    if (CMessageBox::hitWidget(m_pUi->seekWidgetByName("Button_2"), p)) onUnlockNow();
    if (CMessageBox::hitWidget(m_pUi->seekWidgetByName("Button_3"), p)) onDecline();
}

void ShaiZiKLayer::onUnlockNow() {
    CommonFunction::playBttonMusic();
    onRequestSubDiamonds();
}

void ShaiZiKLayer::onDecline() {
    CommonFunction::playBttonMusic();
    // The parent must be fetched before removal, which cuts the link and may destroy this offer.
    // Under a parent of another type the cast gives null, and declining just closes the offer.
    PunishLayer* owner = dynamic_cast<PunishLayer*>(getParent());
    removeFromParent();
    if (owner) owner->onFreeReroll();
}

// The request names the user and the video but not the price shown.
void ShaiZiKLayer::onRequestSubDiamonds() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SUB_DIAMONDS, CMessageCatalogue::buildSubDiamondsRequest(user, m_RadVideo.AnchorVideoId), this,
        &ShaiZiKLayer::onRequestSubDiamondsCallback);
}

void ShaiZiKLayer::onRequestSubDiamondsCallback() {
    // The balance drops only after the server has answered: 1000 diamonds and a price of 300 leave
    // 700. The price is a member, so it is read before the offer is removed.
    CDataManager::getInstance()->getUserInfoData()->DiamondsValue -= m_nUnlockPrice;
    removeFromParent();
}
