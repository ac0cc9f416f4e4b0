/*
 * Shows one plane and offers either to buy it or to fly it, depending on whether the player owns
 * it. init() makes that choice once and binds the panel's single button to the matching handler.
 * Buying goes through a request, a success box and a confirm handler; using goes from the reply
 * straight to its handler. Both ends update the stored user data, ask the parent shop to reload
 * its planes and remove this panel.
 */
#include "shop/CPlaneLayer.h"

#include <string>

#include "engine/platform/Audio.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "shop/CShopLayer.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {
int userId() {
    return CDataManager::getInstance()->getUserInfoData()->UserID;
}
}  // namespace

CPlaneLayer* CPlaneLayer::create(stPlaneData plane) {
    return ve::createAutoreleased<CPlaneLayer>(std::move(plane));
}

bool CPlaneLayer::init(stPlaneData plane) {
    if (!ve::Layer::init()) return false;
    setName("CPlaneLayer");
    m_Plane = std::move(plane);

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 1, kPanelTag);
    CUiHelper::setFittedLabel(m_pUi, "Label_name", m_Plane.PlaneTitle, 520);  // inside the 600-point panel
    // The chosen plane itself fills the panel between its name and its price.
    if (auto* picture = m_pUi->seekWidget<ve::ImageView>("Image_plane")) {
        // A picture name without a loaded frame hides the widget, so the designer's placeholder
        // does not stand in for the plane.
        if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(m_Plane.PlaneImg))
            picture->loadTexture(m_Plane.PlaneImg, ve::TextureType::Frame);
        else
            picture->setVisible(false);
    }
    auto* buy = m_pUi->seekWidget<ve::Button>("Button_buy");
    // Exactly 0 means not owned; other values take the owned branch. The same button serves both
    // cases, so its title and handler must be chosen together.
    if (m_Plane.IsBuy == 0) {
        if (auto* price = m_pUi->seekWidget<ve::LabelWidget>("Label_pric"))
            price->setText(std::to_string(m_Plane.PlaneDiamondsValue));
        if (buy) buy->setTitleText(CommonFunction::getChineseStringByKey("feijisatus07"));
        m_pUi->bindButtons(this, {{"Button_buy", &CPlaneLayer::onBuyTouchCallback}});
    } else {
        // An owned plane has no price to show, so the price label and the pictures with it are
        // hidden; names absent from the panel are skipped.
        for (const char* owned : {"Image_diamonds", "Label_pric", "Image_7"})
            if (ve::Widget* w = m_pUi->seekWidgetByName(owned)) w->setVisible(false);
        if (buy) buy->setTitleText(CommonFunction::getChineseStringByKey("feijisatus06"));
        m_pUi->bindButtons(this, {{"Button_buy", &CPlaneLayer::onUseTouchCallback}});
    }
    return true;
}

void CPlaneLayer::onBuyTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    onRequestBuy();
}

void CPlaneLayer::onRequestBuy() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SHOP_PLANE_BUY,
        CMessageCatalogue::buildPlaneRequest(MSG_SHOP_PLANE_BUY, userId(), m_Plane.PlaneId), this,
        &CPlaneLayer::onRequestBuyCallback);
}

void CPlaneLayer::onRequestBuyCallback() {
    // Success is only announced here. The charge and the reload wait until the box is confirmed.
    addChild(CMessageBox::create(CommonFunction::getChineseStringByKey("goumaititle"),
                                 CommonFunction::getChineseStringByKey("goumaichenggong"), this,
                                 &CPlaneLayer::onBuyConfirmCalBack, nullptr, 0),
             kMessageBoxZ);
}

void CPlaneLayer::onBuyConfirmCalBack() {
    // Charge the stored balance before UpdateValue(), which displays it.
    CDataManager::getInstance()->getUserInfoData()->DiamondsValue -=
        static_cast<int64_t>(m_Plane.PlaneDiamondsValue);
    if (auto* shop = dynamic_cast<CShopLayer*>(getParent())) {
        shop->UpdateValue();
        // The shop's own list still has this plane as not bought, so it is requested again.
        shop->onRequestPlane();
    }
    removeFromParent();
}

void CPlaneLayer::onUseTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    ve::Audio::getInstance()->playEffect("effect_button.ogg");
    // A plane already in use gets a message box without handlers, and no request is sent.
    if (m_Plane.InUse == 1) {
        addChild(CMessageBox::create("", CommonFunction::getChineseStringByKey("feijisatus02"), this, nullptr,
                                     nullptr, 0),
                 kMessageBoxZ);
        return;
    }
    onRequestUse();
}

void CPlaneLayer::onRequestUse() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SHOP_PLANE_USE,
        CMessageCatalogue::buildPlaneRequest(MSG_SHOP_PLANE_USE, userId(), m_Plane.PlaneId), this,
        &CPlaneLayer::onRequestUseCallback);
}

void CPlaneLayer::onRequestUseCallback() {
    // No success box for this case: the panel closes as soon as the reply arrives.
    onUseConfirmCalBack();
}

void CPlaneLayer::onUseConfirmCalBack() {
    // Must be set before the planes are redrawn, because CShopLayer::showPlaneData() takes the
    // flying overlay's picture from this field.
    CDataManager::getInstance()->getUserInfoData()->PlaneImg = m_Plane.PlaneImg;
    if (auto* shop = dynamic_cast<CShopLayer*>(getParent())) shop->onRequestPlane();
    removeFromParent();
}
