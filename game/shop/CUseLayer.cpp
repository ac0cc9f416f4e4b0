/*
 * Lets the player choose how many of one bag item to use and carries the use through. The use
 * button sends the request, its callback opens a message box, and confirming that box changes the
 * stored balance and then the stored bag. Last, the parent shop is told to rebuild from the store,
 * which removes this panel. The panel works on its own copy of the item, so changes must be
 * written back to the store.
 */
#include "shop/CUseLayer.h"

#include <algorithm>
#include <string>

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

CUseLayer* CUseLayer::create(stBagCellData item) {
    return ve::createAutoreleased<CUseLayer>(std::move(item));
}

bool CUseLayer::init(stBagCellData item) {
    if (!ve::Layer::init()) return false;
    setName("CUseLayer");
    m_Item = std::move(item);
    m_nQuantity = 1;

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 1, 0);
    // The buttons are bound only in the other branch, so for these items no use can be started
    // from here.
    if (m_Item.MakeArea == 1) {
        // Used elsewhere (flowers go from the gallery), not from the bag.
        if (ve::Widget* panel = m_pUi->seekWidgetByName("Panel_use")) panel->setVisible(false);
    } else {
        m_pUi->bindButtons(this, {
                                     {"Button_sub", &CUseLayer::onSubNumTouchCallback},
                                     {"Button_add", &CUseLayer::onAddNumTouchCallback},
                                     {"Button_use", &CUseLayer::onUseTouchCallback},
                                 });
        showQuantity();
    }
    CUiHelper::setFittedLabel(m_pUi, "Label_name", m_Item.ProductName, 520);  // inside the 600-point panel
    CUiHelper::setLabel(m_pUi, "Label_desc", m_Item.Description);
    return true;
}

void CUseLayer::showQuantity() {
    CUiHelper::setLabel(m_pUi, "Label_num", std::to_string(m_nQuantity));
}

void CUseLayer::onAddNumTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Stops at the number owned: with PropCount 5, a quantity of 4 becomes 5 and then stays 5.
    m_nQuantity = m_nQuantity + 1 >= m_Item.PropCount ? m_Item.PropCount : m_nQuantity + 1;
    showQuantity();
}

void CUseLayer::onSubNumTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Never goes below 1, so a tap at 1 leaves the quantity as it is.
    m_nQuantity = std::max(m_nQuantity - 1, 1);
    showQuantity();
}

void CUseLayer::onUseTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestUse();
}

void CUseLayer::onRequestUse() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_BAG_ITEM_USE, CMessageCatalogue::buildBagItemUseRequest(userId(), m_Item.MallId, m_nQuantity),
        this, &CUseLayer::onRequestUseCallback);
}

// Changes nothing in the store yet; that waits for onConfirmCalBack. The box is a child of this
// panel and goes away with it.
void CUseLayer::onRequestUseCallback() {
    addChild(CMessageBox::create(CommonFunction::getChineseStringByKey("usetitle"),
                                 CommonFunction::getChineseStringByKey("usechenggong"), this,
                                 &CUseLayer::onConfirmCalBack, nullptr, 0),
             kMessageBoxZ);
}

// Applies the effect by item id. The amount is per piece, so an item worth 10 used 3 times adds
// 30.
void CUseLayer::onConfirmCalBack() {
    switch (m_Item.MallId) {
        case 3:
            CDataManager::getInstance()->getUserInfoData()->PerVitaltNumber +=
                m_Item.MakeAuthorPerVitaltNumber * m_nQuantity;
            break;
        case 5:
        case 7:
        case 8:
            // Widened before the multiplication, so a large value times the quantity is not
            // computed in int.
            CommonFunction::changeGold(static_cast<int64_t>(m_Item.MakeAuthorScoreValue) * m_nQuantity);
            break;
        default:
            break;  // no balance shown here changes, but the items are spent all the same
    }
    // Has to come last, because the rebuild it starts removes this panel.
    useItemNum();
}

void CUseLayer::useItemNum() {
    // A reference, so the edits below reach the stored list itself.
    std::vector<stBagCellData>& bag = *CDataManager::getInstance()->getBagData();
    auto entry = std::find_if(bag.begin(), bag.end(),
                              [&](const stBagCellData& b) { return b.MallId == m_Item.MallId; });
    // Using all pieces removes the entry; otherwise the rest is written back, so 2 used of 5
    // leaves an entry with 3. If the store no longer has the item, the list stays unchanged.
    if (m_nQuantity == m_Item.PropCount) {
        if (entry != bag.end()) bag.erase(entry);
    } else {
        m_Item.PropCount -= m_nQuantity;
        if (entry != bag.end()) *entry = m_Item;
    }
    // The rebuild replaces this panel: keep the shop at hand first.
    if (auto* shop = dynamic_cast<CShopLayer*>(getParent())) {
        // Copies the stored bag, so the edits above must be finished by now. No member of this
        // panel is used after this call. Under another parent only the store is updated.
        shop->onRequestBagCallback();
        shop->UpdateValue();
    }
}
