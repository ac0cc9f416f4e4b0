/*
 * Runs the shop screen with three tabs: goods, the player's bag and the airport. Each tab requests
 * its list, copies it from the data manager in the reply callback, then builds a menu of entries
 * at slots marked by labels in the panel. The record's id is the entry's tag, which is how a tap
 * finds its record and opens the matching detail panel. Tabs share the same area, so
 * clearEntries() must run before another list is drawn.
 */
#include "shop/CShopLayer.h"

#include <cstdio>
#include <string>

#include "app/CSceneManager.h"
#include "engine/core/Log.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Scene.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "house/CMainLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "shop/CBuyLayer.h"
#include "shop/CPlaneLayer.h"
#include "shop/CUseLayer.h"
#include "ui/CMessageBox.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

int userId() {
    return CDataManager::getInstance()->getUserInfoData()->UserID;
}

// The pointer to member lets one search serve goods, bag items and planes by their own id fields.
// An unknown id yields the first record: with ids 4, 7 and 9, asking for 5 returns 4. An empty
// list yields a default-constructed record.
template <class T>
T firstOrMatch(const std::vector<T>& list, int id, int T::*key) {
    for (const T& e : list)
        if (e.*key == id) return e;
    return list.empty() ? T{} : list.front();
}

// Builds a node name from kind and id, so "good" and 12 give "CShopLayer_good12". Longer results
// are cut to fit the buffer.
std::string itemName(const char* kind, int id) {
    char name[48];
    std::snprintf(name, sizeof name, "CShopLayer_%s%d", kind, id);
    return name;
}

ve::MenuItemSprite* entryItem(const std::string& frame, int tag, CShopLayer* target,
                              void (CShopLayer::*callback)(ve::Ref*)) {
    // Normal and pressed states use the same frame but need a sprite each, since a node has one
    // parent.
    ve::MenuItemSprite* item =
        ve::MenuItemSprite::create(ve::Sprite::createWithSpriteFrameName(frame),
                                   ve::Sprite::createWithSpriteFrameName(frame), target, callback);
    // The position now means the bottom left corner; the captions, the marker and the plane
    // overlays all count on that.
    item->setAnchorPoint(ve::Vec2(0, 0));
    item->setTag(tag);
    return item;
}

// A container at the origin lets its children use the shop layer's coordinates directly, so an
// item's position also works for nodes added to the shop itself.
ve::Node* layerAtOrigin(ve::Node* node) {
    node->setPosition(0, 0);
    node->setAnchorPoint(ve::Vec2(0, 0));
    return node;
}

}  // namespace

ve::Scene* CShopLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CShopLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CShopLayer* CShopLayer::create() {
    return ve::createAutoreleased<CShopLayer>();
}

bool CShopLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CShopLayer");
    auto* cache = ve::SpriteFrameCache::getInstance();
    // Sheets that another screen has already loaded are not read again.
    for (const char* sheet : {"gameui.plist", "shopui.plist", "shangpin.plist", "feiji.plist"})
        if (!cache->isSheetLoaded(sheet)) cache->addSpriteFramesWithFile(sheet);

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 0, kPanelTag);
    m_pUi->bindButtons(this, {
                                 {"Button_back", &CShopLayer::onBackTouchCallback},
                                 {"Button_shop", &CShopLayer::onShopTouchCallback},
                                 {"Button_bag", &CShopLayer::onBagTouchCallback},
                                 {"Button_13", &CShopLayer::onAirportTouchCallback},
                             });
    // Null if the panel lacks the button, so later uses check first.
    m_pShopBtn = m_pUi->seekWidget<ve::Button>("Button_shop");
    m_pBagBtn = m_pUi->seekWidget<ve::Button>("Button_bag");
    m_pAirportBtn = m_pUi->seekWidget<ve::Button>("Button_13");
    // A disabled tab button marks the current tab, and the screen opens on goods.
    if (m_pShopBtn) m_pShopBtn->setEnabled(false);
    // The store's balances from the first frame, not only once the goods arrive.
    UpdateValue();
    return true;
}

void CShopLayer::onEnter() {
    ve::Layer::onEnter();
    // Sent on each entry to the scene, so returning to the shop refreshes the goods.
    onRequestShop();
}

// Maps a plane's index to a numbered slot label: 0, 1, 2, 3 and 4 become 1, 3, 6, 8 and 10. The
// jump after the second plane comes from the + 2.
int CShopLayer::planeSlotNumber(int index) {
    return index < 2 ? 2 * index + 1 : 2 * index + 2;
}

// Later tests override earlier ones, so a plane in use reads as in use whatever IsBuy says. A
// combination that matches none gives an empty key.
const char* CShopLayer::planeStatusKey(const stPlaneData& plane) {
    const char* key = "";
    if (plane.IsBuy == 0) key = "feijisatus03";
    if (plane.IsBuy == 1 && plane.InUse == 0) key = "feijisatus04";
    if (plane.InUse == 1) key = "feijisatus05";
    return key;
}

stShopCellData CShopLayer::getClickedShopDataByTag(int id) const {
    return firstOrMatch(m_ShopData, id, &stShopCellData::MallId);
}
stBagCellData CShopLayer::getClickedBagDataByTag(int id) const {
    return firstOrMatch(m_BagData, id, &stBagCellData::MallId);
}
stPlaneData CShopLayer::getClickedPlaneDataByTag(int id) const {
    return firstOrMatch(m_PlaneData, id, &stPlaneData::PlaneId);
}

// Looks up the designer's label "Label_<number>" and reports where it stands in world space. On
// false, out is left untouched and the caller must skip the entry, so a list longer than the slots
// loses its tail.
bool CShopLayer::slotPosition(int number, ve::Vec2& out) const {
    char name[24];
    std::snprintf(name, sizeof name, "Label_%d", number);
    ve::Widget* anchor = m_pUi ? m_pUi->seekWidgetByName(name) : nullptr;
    if (!anchor) {
        ve::log("CShopLayer: the panel has no slot %s; the entry is not shown", name);
        return false;
    }
    ve::Node* parent = anchor->getParent();
    // The label's position is relative to its parent widget, while entries are placed outside the
    // panel.
    out = parent ? parent->convertToWorldSpace(anchor->getPosition()) : anchor->getPosition();
    return true;
}

void CShopLayer::UpdateValue() {
    const stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    char text[32];
    // The cast matches %lld on platforms where a 64-bit integer is not a long long.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(user->ScoreValue));
    CUiHelper::setLabel(m_pUi, "Label_gold", text);
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(user->DiamondsValue));
    CUiHelper::setLabel(m_pUi, "Label_diamonds", text);
}

// Removes what the tabs have drawn and leaves the base panel, whose tag is not listed. A new kind
// of entry needs its tag added here, or it stays behind when the tab changes.
void CShopLayer::clearEntries() {
    for (int tag : {kMarkerTag, kShopMenuTag, kBagMenuTag, kUseLayerTag, kBuyLayerTag, kBagCountTag,
                    kPlaneMenuTag, kPlaneBadgeTag, kPlaneLayerTag, kGoodsCaptionTag})
        removeChildByTag(tag);
    // Every overlay goes, however many planes the airport showed.
    std::vector<ve::Node*> overlays;
    // Collect first, remove after: removing a child inside this loop would change the list being
    // walked. The test has no upper bound, so other children must use tags below kPlaneOverlayTag
    // to survive.
    for (ve::Node* child : getChildren())
        if (child->getTag() >= kPlaneOverlayTag) overlays.push_back(child);
    for (ve::Node* overlay : overlays) removeChild(overlay);
}

// Removes the old panel even when the new one is null, so a failed creation leaves an empty place
// and not stale details.
void CShopLayer::replacePanel(ve::Node* panel, int tag, int z) {
    removeChildByTag(tag);
    if (panel) addChild(panel, z, tag);
}

// Item tags are record ids and could equal one of the layer's own tags, so the search stays inside
// the given menu. Returns null if the menu or item is absent.
ve::Node* CShopLayer::menuItemByTag(int menuTag, int itemTag) const {
    ve::Node* menu = getChildByTag(menuTag);
    return menu ? menu->getChildByTag(itemTag) : nullptr;
}

// A null item just clears the marker. Otherwise it sits slightly outside the entry's corner: an
// item at (100, 200) puts it at (88, 190).
void CShopLayer::placeMarker(const ve::Node* item) {
    removeChildByTag(kMarkerTag);
    if (!item) return;
    ve::Sprite* marker = ve::Sprite::create(kMarkerFile);
    marker->setName("CShopLayer_marker");
    marker->setAnchorPoint(ve::Vec2(0, 0));
    marker->setPosition(item->getPositionX() - 12, item->getPositionY() - 10);
    addChild(marker, 1, kMarkerTag);
}

void CShopLayer::selectTab(ve::Button* active, const char* titleKey) {
    // Disables the active tab's button and enables the others, so the current tab cannot be tapped
    // again.
    for (ve::Button* b : {m_pShopBtn, m_pBagBtn, m_pAirportBtn})
        if (b) b->setEnabled(b != active);
    CUiHelper::setLabel(m_pUi, "Label_name", CommonFunction::getChineseStringByKey(titleKey));
}

// ---- goods --------------------------------------------------------------------

void CShopLayer::onRequestShop() {
    // Of the three list requests, this one alone passes a failure handler, which leads to the
    // retry box.
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SHOP_INFO, CMessageCatalogue::buildUserRequest(MSG_SHOP_INFO, userId()), this,
        &CShopLayer::onRequestShopCallback, &CShopLayer::onRequestShopFailed);
}

// Only starts the polling; offerRetry() then runs repeatedly until it can show its box.
void CShopLayer::onRequestShopFailed() { schedule(&CShopLayer::offerRetry); }

// After the channel's own box has gone, so only one box is ever up.
void CShopLayer::offerRetry(float) {
    // Returning without unscheduling keeps the poll alive, so it tries again on its next call.
    if (!isRunning() || !CHttpManager::getInstance()->isQuiet()) return;
    // Stops the poll before any box is made; otherwise it would go on firing behind it.
    unschedule(&CShopLayer::offerRetry);
    if (getChildByTag(kRetryBoxTag)) return;
    if (CMessageBox* box = CMessageBox::create("", CommonFunction::getChineseStringByKey("shangchengshibai"), this,
                                               &CShopLayer::onRetryShop, &CShopLayer::onRetryBack, 1))
        addChild(box, kRetryBoxZ, kRetryBoxTag);
}

// A further failure comes back through onRequestShopFailed(), so the player can retry as often as
// needed.
void CShopLayer::onRetryShop() { onRequestShop(); }

void CShopLayer::onRetryBack() { CSceneManager::getInstance()->runMainScene(); }

void CShopLayer::onRequestShopCallback() {
    // Kept as a copy so that the goods tab can be redrawn, and taps resolved, without a new
    // request.
    m_ShopData = *CDataManager::getInstance()->getShopData();
    showShopData();
    UpdateValue();
}

void CShopLayer::showShopData() {
    // Clears here and not in the reply callback, as the other tabs do, because
    // onShopTouchCallback() also calls this directly.
    clearEntries();
    ve::Menu* menu = ve::Menu::create();
    addChild(layerAtOrigin(menu), 0, kShopMenuTag);
    ve::Layer* captions = ve::Layer::create();
    addChild(layerAtOrigin(captions), 0, kGoodsCaptionTag);
    for (size_t k = 0; k < m_ShopData.size(); ++k) {
        const stShopCellData& good = m_ShopData[k];
        ve::Vec2 p;
        // Slots count from 1 while k counts from 0. A good without a slot is skipped but does not
        // shift the others.
        if (!slotPosition(static_cast<int>(k) + 1, p)) continue;
        ve::MenuItemSprite* item =
            entryItem(good.ProductImg, good.MallId, this, &CShopLayer::menuClickedShopCallback);
        item->setName(itemName("good", good.MallId));
        item->setPosition(p);
        menu->addChild(item);
        // Shifts from the item's left corner to its bottom middle: at x = 100 with a width of 80,
        // the caption centres on 140.
        addGoodCaption(captions, good, ve::Vec2(p.x + item->getContentSize().width / 2, p.y));
        // The first good opens selected. If it has no slot, the loop has already moved on, and
        // neither panel nor marker appears.
        if (k == 0) {
            replacePanel(CBuyLayer::create(good), kBuyLayerTag, 2);
            placeMarker(item);
        }
    }
}

// The good's name and its diamond price under its picture, whose bottom middle is `under`.
void CShopLayer::addGoodCaption(ve::Node* layer, const stShopCellData& good, const ve::Vec2& under) {
    ve::Label* name = ve::Label::create("", CommonFunction::kFontName, 18);
    CTextFit::fit(name, good.ProductName, kCaptionWidth, 0.8f);
    name->setName(itemName("name", good.MallId));
    name->setColor(ve::Color3B(90, 52, 24));
    name->setPosition(under.x, under.y - 22);
    layer->addChild(name);

    ve::Label* price = ve::Label::create(std::to_string(good.ProductMoney), CommonFunction::kFontName, 18);
    price->setName(itemName("price", good.MallId));
    price->setColor(ve::Color3B(176, 78, 20));
    price->setAnchorPoint(ve::Vec2(0, 0.5f));
    layer->addChild(price);
    // Stays 0 when the icon's frame is not loaded, which centres the price on its own.
    float iconWidth = 0;
    if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(kPriceIconFrame)) {
        ve::Sprite* icon = ve::Sprite::createWithSpriteFrameName(kPriceIconFrame);
        icon->setScale(0.6f);
        // The extra 4 is the gap between icon and number. With a price 30 wide and an icon 20 wide
        // after scaling, iconWidth is 24: the icon goes 17 left of the middle and the price starts
        // 3 left of it, so the pair is centred as a whole.
        iconWidth = icon->getContentSize().width * 0.6f + 4;
        icon->setPosition(under.x - price->getContentSize().width / 2 - 2, under.y - 45);
        layer->addChild(icon);
    }
    // Comes after the icon block because it needs the final iconWidth.
    price->setPosition(under.x - price->getContentSize().width / 2 + iconWidth / 2, under.y - 45);
}

void CShopLayer::menuClickedShopCallback(ve::Ref* sender) {
    CommonFunction::playBttonMusic();
    const int tag = static_cast<ve::Node*>(sender)->getTag();
    // The tag is the good's MallId, set in showShopData(); using the same panel tag replaces the
    // previous good's panel.
    replacePanel(CBuyLayer::create(getClickedShopDataByTag(tag)), kBuyLayerTag, 2);
    placeMarker(menuItemByTag(kShopMenuTag, tag));
}

// ---- bag ----------------------------------------------------------------------

void CShopLayer::onRequestBag() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_BAG_INFO, CMessageCatalogue::buildUserRequest(MSG_BAG_INFO, userId()), this,
        &CShopLayer::onRequestBagCallback);
}

void CShopLayer::onRequestBagCallback() {
    m_BagData = *CDataManager::getInstance()->getBagData();
    // showBagData() does not clear for itself, so this must come first or the entries would pile
    // up.
    clearEntries();
    showBagData();
}

void CShopLayer::showBagData() {
    ve::Menu* menu = ve::Menu::create();
    addChild(layerAtOrigin(menu), 0, kBagMenuTag);
    // Counts go into a layer of their own, since the menu holds the tappable items; both are
    // removed by tag in clearEntries().
    ve::Layer* counts = ve::Layer::create();
    addChild(layerAtOrigin(counts), 0, kBagCountTag);
    for (size_t k = 0; k < m_BagData.size(); ++k) {
        const stBagCellData& bagItem = m_BagData[k];
        ve::Vec2 p;
        if (!slotPosition(static_cast<int>(k) + 1, p)) continue;
        ve::MenuItemSprite* item =
            entryItem(bagItem.ProductImg, bagItem.MallId, this, &CShopLayer::menuClickedBagCallback);
        item->setName(itemName("bag", bagItem.MallId));
        item->setPosition(p);
        menu->addChild(item);

        char text[16];
        std::snprintf(text, sizeof text, "%d", bagItem.PropCount);
        ve::Label* count = ve::Label::create(text, CommonFunction::kFontName, 20);
        count->setName(itemName("count", bagItem.MallId));
        count->setAnchorPoint(ve::Vec2(0, 0.5f));
        count->setColor(ve::Color3B(120, 40, 20));
        // Offset from the entry's bottom left corner: an entry at (100, 200) has its count start
        // at x = 192, centred on y = 211.
        count->setPosition(p.x + 92, p.y + 11);
        counts->addChild(count);
        // As with goods, the first item starts out selected, with its use panel open.
        if (k == 0) {
            replacePanel(CUseLayer::create(bagItem), kUseLayerTag, 2);
            placeMarker(item);
        }
    }
}

void CShopLayer::menuClickedBagCallback(ve::Ref* sender) {
    CommonFunction::playBttonMusic();
    const int tag = static_cast<ve::Node*>(sender)->getTag();
    replacePanel(CUseLayer::create(getClickedBagDataByTag(tag)), kUseLayerTag, 2);
    // Looks in the bag's menu, because the same MallId may also belong to a good.
    placeMarker(menuItemByTag(kBagMenuTag, tag));
}

// ---- airport ------------------------------------------------------------------

void CShopLayer::onRequestPlane() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SHOP_PLANE, CMessageCatalogue::buildUserRequest(MSG_SHOP_PLANE, userId()), this,
        &CShopLayer::onRequestPlaneCallback);
}

void CShopLayer::onRequestPlaneCallback() {
    // CPlaneLayer asks for this list again after a purchase or a change of plane, so the redraw
    // below also shows the new state.
    m_PlaneData = *CDataManager::getInstance()->getPlaneList();
    clearEntries();
    showPlaneData();
}

void CShopLayer::showPlaneData() {
    ve::Menu* menu = ve::Menu::create();
    addChild(layerAtOrigin(menu), 0, kPlaneMenuTag);
    ve::Layer* badges = ve::Layer::create();
    addChild(layerAtOrigin(badges), 0, kPlaneBadgeTag);

    // Runs parallel to m_PlaneData: a plane without a slot keeps its null here, and both later
    // loops skip it.
    std::vector<ve::Node*> items(m_PlaneData.size(), nullptr);
    for (size_t i = 0; i < m_PlaneData.size(); ++i) {
        const stPlaneData& plane = m_PlaneData[i];
        ve::Vec2 p;
        if (!slotPosition(planeSlotNumber(static_cast<int>(i)), p)) continue;
        ve::MenuItemSprite* item =
            entryItem(plane.PlaneImg, plane.PlaneId, this, &CShopLayer::menuClickedPlaneCallback);
        item->setName(itemName("plane", plane.PlaneId));
        item->setPosition(p);
        menu->addChild(item);
        items[i] = item;

        // The badge's picture depends on InUse alone; the words on it also take IsBuy into
        // account.
        ve::Sprite* badge = ve::Sprite::createWithSpriteFrameName(plane.InUse == 1 ? kBadgeInUseFrame : kBadgeFrame);
        badge->setName(itemName("badge", plane.PlaneId));
        badge->setPosition(p.x + 89, p.y - 15);
        ve::Label* text = ve::Label::create(CommonFunction::getChineseStringByKey(planeStatusKey(plane)),
                                            CommonFunction::kFontName, 20);
        text->setName(itemName("status", plane.PlaneId));
        text->setAnchorPoint(ve::Vec2(0.5f, 0.5f));
        text->setColor(ve::Color3B(255, 255, 143));
        // The text is the badge's child, so this is the middle of the badge in its own
        // coordinates.
        text->setPosition(badge->getContentSize().width / 2, badge->getContentSize().height / 2);
        badge->addChild(text);
        badges->addChild(badge);
    }
    // Opens the first plane's panel, which may not be the one in use. The airport places no
    // marker.
    if (!m_PlaneData.empty()) replacePanel(CPlaneLayer::create(m_PlaneData[0]), kPlaneLayerTag, kPlaneLayerZ);

    // The overlays fly the player's own plane; only the one over the plane in use is seen.
    const std::string planeImg = CDataManager::getInstance()->getUserInfoData()->PlaneImg;
    std::vector<ve::SpriteFrame*> frames;
    for (const std::string& name : CMainLayer::planeFrameNames(planeImg))
        if (ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
            frames.push_back(f);
    for (size_t i = 0; i < m_PlaneData.size(); ++i) {
        if (!items[i]) continue;
        // One tag per index, counting up from kPlaneOverlayTag, lets the last loop find each
        // overlay again: index 2 uses kPlaneOverlayTag + 2.
        const int tag = kPlaneOverlayTag + static_cast<int>(i);
        removeChildByTag(tag);
        ve::Sprite* overlay = ve::Sprite::createWithSpriteFrameName(planeImg);
        overlay->setName("CShopLayer_overlay");
        overlay->setAnchorPoint(ve::Vec2(0, 0));
        // Works because the menu sits at the origin and both nodes are anchored at their bottom
        // left, so the overlay covers the item exactly.
        overlay->setPosition(items[i]->getPosition());
        addChild(overlay, kPlaneOverlayZ, tag);
        overlay->runAction(ve::RepeatForever::create(
            ve::Animate::create(ve::Animation::createWithSpriteFrames(frames, 0.01f))));
    }
    for (size_t i = 0; i < m_PlaneData.size(); ++i) {
        if (!items[i]) continue;
        const bool inUse = m_PlaneData[i].InUse == 1;
        // Exactly one of the pair is visible: the still picture for a parked plane, the animated
        // overlay for the one in use. A hidden item stays in the menu.
        items[i]->setVisible(!inUse);
        if (ve::Node* overlay = getChildByTag(kPlaneOverlayTag + static_cast<int>(i)))
            overlay->setVisible(inUse);
    }
}

void CShopLayer::menuClickedPlaneCallback(ve::Ref* sender) {
    CommonFunction::playBttonMusic();
    const int tag = static_cast<ve::Node*>(sender)->getTag();
    // The tag is a PlaneId; the panel is built from the stored copy of the list, not from a new
    // request.
    replacePanel(CPlaneLayer::create(getClickedPlaneDataByTag(tag)), kPlaneLayerTag, kPlaneLayerZ);
}

// ---- tabs ---------------------------------------------------------------------

void CShopLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runMainScene();
}

void CShopLayer::onShopTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    selectTab(m_pShopBtn, "shopName1");
    // Redraws from the goods already held, without a request; if none have arrived the tab is
    // empty.
    showShopData();
}

void CShopLayer::onBagTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Unlike goods, the bag is fetched on each visit, so changed counts show up. The old entries
    // stay until the reply clears them.
    onRequestBag();
    selectTab(m_pBagBtn, "shopName2");
}

void CShopLayer::onAirportTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    selectTab(m_pAirportBtn, "jichang");
    // The tab and its title change at once, while the planes appear when onRequestPlaneCallback()
    // runs.
    onRequestPlane();
}
