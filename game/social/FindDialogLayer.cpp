/*
 * Runs a modal search dialog: it sends the typed text with the player's own id, and on the answer
 * removes itself and tells the parent friends layer to show the result. The confirm and cancel
 * images have no listeners here; the layer claims the touch and compares the release point with
 * them. Touches that start on the input area are left unclaimed for the input box.
 */
#include "social/FindDialogLayer.h"

#include "engine/render/LayerColor.h"
#include "engine/core/Touch.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "social/CFriendLayer.h"
#include "ui/CInputBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

FindDialogLayer* FindDialogLayer::create() { return ve::createAutoreleased<FindDialogLayer>(); }

bool FindDialogLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    ve::LayerColor* shade = ve::LayerColor::create();
    shade->setAnchorPoint(ve::Vec2(0, 0));
    shade->setPosition(0, 0);
    addChild(shade);

    m_pPanel = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pPanel, kPanelZ, kPanelTag);

    ve::Size box(200, 40);
    ve::Vec2 at(220, 480);
    if (ve::Widget* area = widget("Image_9")) {
        const ve::Size size = area->getContentSize();
        box = ve::Size(size.width, size.height * 0.75f);
        // The widget's position is taken as its centre, so half the size is subtracted to get the
        // lower left corner; 0.375 is half of 0.75. A 200 by 40 area centred at (320, 500) gives a
        // 200 by 30 box at (220, 485).
        at = ve::Vec2(area->getPositionX() - size.width / 2, area->getPositionY() - size.height * 0.375f);
    }
    m_pInputBox = CInputBox::create("", box, kMaxInputBytes, INPUT_MODE_ANY);
    if (m_pInputBox) {
        m_pInputBox->setPosition(at);
        addChild(m_pInputBox, kInputBoxZ, kInputBoxTag);
    }

    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

ve::Widget* FindDialogLayer::widget(const char* name) const {
    return m_pPanel ? m_pPanel->seekWidgetByName(name) : nullptr;
}

void FindDialogLayer::onEnter() {
    ve::Layer::onEnter();
    setTouchEnabled(true);
}

void FindDialogLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

bool FindDialogLayer::onTouchBegan(ve::Touch* touch) {
    // Touches on the input area belong to the input box.
    ve::Widget* area = widget("Image_9");
    return !(area && CommonFunction::checkBounding(area, touch->getLocation()));
}

void FindDialogLayer::onTouchMoved(ve::Touch*) {}

void FindDialogLayer::onTouchEnded(ve::Touch* touch) {
    // The release point decides, so a press can slide onto or off an image before it counts.
    const ve::Vec2 p = touch->getLocation();
    ve::Widget* confirm = widget("Image_que");
    ve::Widget* cancel = widget("Image_fou");
    if (confirm && CommonFunction::checkBounding(confirm, p))
        onConfirmTouchCallback();
    else if (cancel && CommonFunction::checkBounding(cancel, p))
        onCancelTouchCallback();
}

void FindDialogLayer::onConfirmTouchCallback() { onRequestSearchFriend(); }

void FindDialogLayer::onCancelTouchCallback() { removeFromParent(); }

void FindDialogLayer::onRequestSearchFriend() {
    const std::string typed = m_pInputBox ? m_pInputBox->GetContent() : std::string();
    const int self = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_SEARCH_FRIEND, CMessageCatalogue::buildSearchFriendRequest(self, typed),
                                                 this, &FindDialogLayer::onRequestSearchFriendCallback);
}

void FindDialogLayer::onRequestSearchFriendCallback() {
    // The parent is read before removeFromParent, which clears that link, and a RefPtr keeps it
    // alive through the call. A parent that is not a CFriendLayer gives null, and then no result
    // is shown.
    ve::RefPtr<CFriendLayer> owner(dynamic_cast<CFriendLayer*>(getParent()));
    removeFromParent();
    if (owner) owner->showSearchResult();
}
