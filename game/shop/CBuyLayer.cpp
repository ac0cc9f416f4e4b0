/*
 * Shows one good with a quantity that the player steps with plus and minus or types on a number
 * pad, then buys. Quantity changes end in showQuantity(), which refreshes the total, the label and
 * the buy button together. The label's text doubles as the buffer the pad edits. A purchase runs
 * from the touch to the request, its reply, a message box and the confirm handler, which charges
 * the local balance and closes the panel.
 */
#include "shop/CBuyLayer.h"

#include <cstdio>
#include <cstdlib>

#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "shop/CNumberInput.h"
#include "shop/CShopLayer.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {
int userId() {
    return CDataManager::getInstance()->getUserInfoData()->UserID;
}
}  // namespace

CBuyLayer* CBuyLayer::create(stShopCellData good) {
    return ve::createAutoreleased<CBuyLayer>(std::move(good));
}

bool CBuyLayer::init(stShopCellData good) {
    if (!ve::Layer::init()) return false;
    setName("CBuyLayer");
    m_Good = std::move(good);
    m_nUnitPrice = m_Good.ProductMoney;
    m_nQuantity = 1;
    m_nTotalPrice = m_nUnitPrice;

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 1, 0);
    m_pUi->bindButtons(this, {
                                 {"Button_sub", &CBuyLayer::onSubNumTouchCallback},
                                 {"Button_add", &CBuyLayer::onAddNumTouchCallback},
                                 {"Button_buy", &CBuyLayer::onBuyTouchCallback},
                                 {"Button_12", &CBuyLayer::onInputNumberCallback},
                             });
    CUiHelper::setFittedLabel(m_pUi, "Label_name", m_Good.ProductName, 520);  // inside the 600-point panel
    CUiHelper::setLabel(m_pUi, "Label_desc", m_Good.Description);
    // Goes last because it needs the unit price and the loaded panel; the text must match the
    // quantity of 1 set above.
    showQuantity("1");
    return true;
}

std::string CBuyLayer::getQuantityText() const {
    auto* num = m_pUi->seekWidget<ve::LabelWidget>("Label_num");
    // A missing label reads like a blank one, so callers need no null check.
    return num ? num->getString() : std::string();
}

// The text is passed apart from m_nQuantity because the two can differ: once the last digit is
// erased the label is blank while the quantity counts as 0. Set m_nQuantity before calling: 3 at a
// unit price of 20 shows a total of 60.
void CBuyLayer::showQuantity(const std::string& text) {
    m_nTotalPrice = m_nQuantity * m_nUnitPrice;
    CUiHelper::setLabel(m_pUi, "Label_num", text);
    // Nothing to buy at 0: the server would only refuse it.
    if (auto* buy = m_pUi->seekWidget<ve::Button>("Button_buy")) {
        const bool on = m_nQuantity > 0;
        buy->setEnabled(on);
        buy->setBright(on);
        // The designer file has no disabled picture: a greyed button reads as off.
        buy->setCascadeColorEnabled(true);
        buy->setColor(on ? ve::Color3B(255, 255, 255) : ve::Color3B(140, 140, 140));
    }
    if (auto* price = m_pUi->seekWidget<ve::LabelWidget>("Label_pric")) {
        char total[24];
        std::snprintf(total, sizeof total, "%d", m_nTotalPrice);
        price->setText(total);
    }
}

void CBuyLayer::onAddNumTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Stops at the limit: one below kMaxQuantity steps onto it, and kMaxQuantity itself stays put.
    m_nQuantity = m_nQuantity + 1 > kMaxQuantity - 1 ? kMaxQuantity : m_nQuantity + 1;
    showQuantity(std::to_string(m_nQuantity));
}

void CBuyLayer::onSubNumTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // The floor is 1, which also lifts a typed 0: 0 - 1 is -1, so the result is 1.
    m_nQuantity = m_nQuantity - 1 <= 1 ? 1 : m_nQuantity - 1;
    showQuantity(std::to_string(m_nQuantity));
}

void CBuyLayer::onInputNumberCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    // A second tap on the number closes the open pad instead of stacking another on top.
    if (getChildByTag(kNumberInputTag)) {
        removeChildByTag(kNumberInputTag);
        return;
    }
    CNumberInput* pad = CNumberInput::create(this, &CBuyLayer::onInputCallback);
    pad->setPosition(100, 300);
    addChild(pad, 1, kNumberInputTag);
}

void CBuyLayer::onInputCallback(int key) {
    std::string text = getQuantityText();
    if (key >= 0 && key <= 9) {
        text += static_cast<char>('0' + key);
        // Digits append, so 5 after "1" gives 15. A third digit turns the entry into 99: "12" then
        // 5 makes "125", which becomes "99".
        if (text.size() > 2) text = "99";
        m_nQuantity = std::atoi(text.c_str());
        text = std::to_string(m_nQuantity);  // "00" and "07" read as the number they are
    } else if (key == CNumberInput::kBackspaceKey) {
        if (!text.empty()) text.pop_back();
        // Blank counts as 0, which turns buying off until the quantity is above 0 again.
        m_nQuantity = text.empty() ? 0 : std::atoi(text.c_str());
    } else if (key == CNumberInput::kConfirmKey) {
        // Confirming a blank field falls back to 1; a typed 0 stays 0.
        if (text.empty()) text = "1";
        m_nQuantity = std::atoi(text.c_str());
    } else {
        return;
    }
    showQuantity(text);
}

void CBuyLayer::onBuyTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestBuy();
}

void CBuyLayer::onRequestBuy() {
    if (m_nQuantity < 1) return;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(userId(), m_Good.MallId, m_nQuantity), this,
        &CBuyLayer::onRequestBuyCallback);
}

void CBuyLayer::onRequestBuyCallback() {
    // The reply only opens the box; the balance changes once the player confirms it.
    addChild(CMessageBox::create(CommonFunction::getChineseStringByKey("goumaititle"),
                                 CommonFunction::getChineseStringByKey("goumaichenggong"), this,
                                 &CBuyLayer::onConfirmCalBack, nullptr, 0),
             kMessageBoxZ);
}

void CBuyLayer::onConfirmCalBack() {
    // Subtract before UpdateValue(), which prints this same stored balance.
    CDataManager::getInstance()->getUserInfoData()->DiamondsValue -= static_cast<int64_t>(m_nTotalPrice);
    // The cast gives null when the parent is absent or is not a shop, and the refresh is then
    // skipped. Removal must follow, because it detaches this layer from that parent.
    if (auto* shop = dynamic_cast<CShopLayer*>(getParent())) shop->UpdateValue();
    removeFromParent();
}
