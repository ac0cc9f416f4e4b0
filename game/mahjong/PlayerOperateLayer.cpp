/*
 * Builds a modal dialog from four buttons over a dim background and turns the clicked one into a
 * single choice that the delegate can read back from the layer. The tile and the delegate are set
 * after create, and the tile must be known before the layer enters the scene, because onEnter
 * draws it. A win offered together with a claim takes two stages: win and cancel come first, and
 * the claim buttons appear once the win has been declined.
 */
#include "mahjong/PlayerOperateLayer.h"

#include <cstdio>

#include "engine/core/Director.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "mahjong/Card.h"
#include "mahjong/PlayerOperateDelegate.h"
#include "ui/CommonFunction.h"

namespace {

const ve::Color3B kTextColor(255, 255, 143);
const ve::Color3B kGreyText(180, 180, 180);

// The button faces ship as loose files; a sheet frame of the same name wins if one is loaded.
ve::Sprite* faceSprite(const std::string& name) {
    if (ve::SpriteFrameCache::getInstance()->hasSpriteFrame(name))
        return ve::Sprite::createWithSpriteFrameName(name);
    return ve::Sprite::create(name);
}

}  // namespace

PlayerOperateLayer* PlayerOperateLayer::create(bool eat, bool touch, bool hu) {
    auto* layer = new PlayerOperateLayer();
    if (layer->initWithState(eat, touch, hu)) {
        layer->autorelease();
        return layer;
    }
    // The object starts with one reference from new; on failure it is dropped here, on success it
    // passes to the autorelease pool.
    layer->release();
    return nullptr;
}

ve::MenuItemSprite* PlayerOperateLayer::makeButton(const char* key, int tag, bool greySelected) {
    const char* text = CommonFunction::getStringFromTable("game.plist", key);
    ve::Sprite* normal = faceSprite("UI_anniu_8.png");
    ve::Sprite* selected = faceSprite("UI_anniu_9.png");
    // A label is a child of its sprite, so each face needs its own copy of the text.
    for (ve::Sprite* s : {normal, selected}) {
        ve::Label* label = ve::Label::create(text, CommonFunction::fontInFolder(), 36);
        label->setColor(s == selected && greySelected ? kGreyText : kTextColor);
        label->setPosition(s->getContentSize().width / 2, s->getContentSize().height / 2);
        s->addChild(label);
    }
    ve::MenuItemSprite* item = ve::MenuItemSprite::create(normal, selected, this, &PlayerOperateLayer::menuClickedCallback);
    item->setTag(tag);
    return item;
}

bool PlayerOperateLayer::initWithState(bool eat, bool touch, bool hu) {
    if (!ve::LayerColor::initWithColor(ve::Color4B(0, 0, 0, 120))) return false;
    m_eat = eat;
    m_touch = touch;
    m_hu = hu;
    m_choice = kPass;
    m_delegate = nullptr;

    ve::Director* d = ve::Director::getInstance();
    const ve::Size vs = d->getVisibleSize();
    const ve::Vec2 o = d->getVisibleOrigin();
    const float w = vs.width, h = vs.height;

    ve::MenuItemSprite* eatItem = makeButton("eatLabel", kEatTag, false);
    ve::MenuItemSprite* touchItem = makeButton("touchLabel", kTouchTag, false);
    ve::MenuItemSprite* huItem = makeButton("winLabel", kHuTag, true);
    ve::MenuItemSprite* cancelItem = makeButton("cancelLabel", kCancelTag, true);
    eatItem->setPosition(o.x + w / 3, o.y + h - 702);
    touchItem->setPosition(o.x + w / 3, o.y + h - 702);
    huItem->setPosition(o.x + w / 2, o.y + h / 2);
    huItem->setScale(1.5f);
    cancelItem->setPosition(o.x + 2 * w / 3, o.y + h - 702);
    // All four buttons exist from the start, hidden or not, so that the first cancel can bring up
    // the claim buttons by tag.
    eatItem->setVisible(false);
    touchItem->setVisible(false);
    huItem->setVisible(false);

    m_menu = ve::Menu::create(eatItem, touchItem, huItem, cancelItem);
    m_menu->setPosition(0, 0);
    addChild(m_menu, 0, kMenuTag);

    // A win keeps any claim hidden for now. With both claims the three buttons sit at one, two and
    // three quarters of the width; a single claim keeps the defaults of one and two thirds.
    if (hu) {
        huItem->setVisible(true);
        cancelItem->setPositionX(o.x + w / 2);
    } else if (eat && touch) {
        eatItem->setPositionX(o.x + w / 4);
        touchItem->setPositionX(o.x + w / 2);
        eatItem->setVisible(true);
        touchItem->setVisible(true);
        cancelItem->setPositionX(o.x + 3 * w / 4);
    } else if (eat) {
        eatItem->setVisible(true);
    } else if (touch) {
        touchItem->setVisible(true);
    }

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

ve::MenuItemSprite* PlayerOperateLayer::getButton(int tag) const {
    return m_menu ? dynamic_cast<ve::MenuItemSprite*>(m_menu->getChildByTag(tag)) : nullptr;
}

// Replaces an earlier label under the same tag, so it can be called again; 8 and 2 print as "008 x
// 02".
void PlayerOperateLayer::setHuData(int fan, int multiplier) {
    char text[64];
    std::snprintf(text, sizeof text, "%03d x %02d", fan, multiplier);
    ve::Director* d = ve::Director::getInstance();
    ve::Label* label = ve::Label::create(text, "Arial", 40);
    label->setPosition(d->getVisibleOrigin().x + d->getVisibleSize().width / 2,
                       d->getVisibleOrigin().y + d->getVisibleSize().height / 2 + 60);
    removeChildByTag(kHuLabelTag);
    addChild(label, 0, kHuLabelTag);
}

void PlayerOperateLayer::showCard(float scale, float dy) {
    if (m_card) m_card->removeFromParent();
    // Card::create is given the stored index plus one, so index 0 asks for card 1. If it fails,
    // m_card is null and no tile is shown.
    m_card = Card::create(m_cardData + 1);
    if (!m_card) return;
    ve::Director* d = ve::Director::getInstance();
    m_card->setScale(scale);
    m_card->setPosition(d->getVisibleOrigin().x + d->getVisibleSize().width / 2,
                        d->getVisibleOrigin().y + d->getVisibleSize().height / 2 + dy);
    addChild(m_card);
}

void PlayerOperateLayer::onEnter() {
    ve::LayerColor::onEnter();
    // The tile waits until now because setCardData can only be called after create. A pending win
    // shows no tile, and the m_card test prevents a second one when the layer is entered again.
    if (!m_hu && !m_card) showCard(1.5f, 60);
}

void PlayerOperateLayer::tellDelegate() {
    if (m_delegate) m_delegate->operateCallback(this);
}

// The choice is stored before the delegate is told, so getChoice is already right inside the
// callback. Each path returns straight after that call without touching a member.
void PlayerOperateLayer::menuClickedCallback(ve::Ref* sender) {
    auto* item = dynamic_cast<ve::Node*>(sender);
    if (!item) return;
    switch (item->getTag()) {
        case kHuTag: m_choice = kHu; tellDelegate(); return;
        case kEatTag: m_choice = kEat; tellDelegate(); return;
        case kTouchTag: m_choice = kTouch; tellDelegate(); return;
        case kCancelTag: break;
        default: return;
    }
    m_choice = kPass;
    if (!(m_hu && (m_eat || m_touch))) {
        tellDelegate();
        return;
    }
    // A win offered with a claim: the first cancel withdraws only the win.
    ve::Director* d = ve::Director::getInstance();
    const float ox = d->getVisibleOrigin().x, w = d->getVisibleSize().width;
    // With m_hu cleared, the next cancel fails the test above and reaches the delegate as kPass.
    m_hu = false;
    getButton(kHuTag)->setVisible(false);
    ve::MenuItemSprite* cancel = getButton(kCancelTag);
    cancel->setPositionX(ox + 2 * w / 3);
    showCard(1.0f, 0);
    if (m_eat && m_touch) {
        getButton(kEatTag)->setPositionX(ox + w / 4);
        getButton(kTouchTag)->setPositionX(ox + w / 2);
        getButton(kEatTag)->setVisible(true);
        getButton(kTouchTag)->setVisible(true);
        cancel->setPositionX(ox + 3 * w / 4);
    } else {
        // At least one claim is open here, so not eat means touch.
        getButton(m_eat ? kEatTag : kTouchTag)->setVisible(true);
    }
}
