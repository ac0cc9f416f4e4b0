/*
 * Follows one touch at a time over a set of items, highlights the item under it and activates that
 * item on release. onTouchBegan claims the touch and fills tracked_ and selected_; moves change
 * selected_, and an end or cancel clears both. Leaving the stage or unregistering cancels a touch
 * in progress. The align methods lay the children out around the menu's own origin.
 */
#include "engine/core/Menu.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/MenuItem.h"
#include "engine/core/Touch.h"

namespace ve {

Menu* Menu::create() {
    return createWithArray({});
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new Menu;
    if (!m->initWithArray(items)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    Layer::init();
    Size win = Director::getInstance()->getWinSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(win);
    setPosition(win.width / 2, win.height / 2);
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    setTouchPriority(kHandlerPriority);
    setSwallowsTouches(true);
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    int z = 0;
    // Later items get a higher z. Null entries are skipped without using up a z value.
    for (MenuItem* item : items)
        if (item) addChild(item, z++);
    return true;
}

void Menu::alignItemsVertically(float padding) {
    // Starts at minus one padding because n items have n - 1 gaps. Two items 40 high with padding
    // 10 give 90, so y starts at 45 and the items land at 25 and -25.
    float height = -padding;
    for (Node* c : getChildren()) height += c->getContentSize().height * c->getScaleY() + padding;
    float y = height / 2;
    for (Node* c : getChildren()) {
        float h = c->getContentSize().height * c->getScaleY();
        c->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally(float padding) {
    float width = -padding;
    for (Node* c : getChildren()) width += c->getContentSize().width * c->getScaleX() + padding;
    // Runs left to right from the negative half: two items 40 wide with padding 10 land at -25 and
    // 25.
    float x = -width / 2;
    for (Node* c : getChildren()) {
        float w = c->getContentSize().width * c->getScaleX();
        c->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    const auto& kids = getChildren();
    // Topmost first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        // Hidden and disabled items are passed over, so the touch can reach an item beneath them.
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->convertToNodeSpace(touch->getLocation());
        Size s = item->getContentSize();
        if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // While one touch is tracked, a second finger is refused.
    if (tracked_ || !enabled_ || !isVisible()) return false;
    for (const Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    tracked_ = touch;
    selected_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (touch != tracked_) return;
    MenuItem* item = itemForTouch(touch);
    // Null is a valid selection: sliding off leaves the touch tracked with nothing highlighted,
    // and sliding onto another item selects that one.
    if (item == selected_) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (selected_) selected_->selected();
}

void Menu::onTouchEnded(Touch* touch) {
    if (touch != tracked_) return;
    // Both fields are cleared before the item's callbacks, so one that closes the menu finds no
    // touch to cancel and the menu can take new touches.
    tracked_ = nullptr;
    MenuItem* item = selected_;
    selected_ = nullptr;
    if (!item) return;
    // Holds the item through both calls, since activating it may remove it from the menu.
    RefPtr<MenuItem> keep(item);
    item->unselected();
    // The release point is tested again because it can differ from the last move; ending outside
    // the item only removes the highlight.
    if (itemForTouch(touch) == item) item->activate();
}

void Menu::onTouchCancelled(Touch* touch) {
    if (!touch || touch != tracked_) return;
    tracked_ = nullptr;
    if (selected_) selected_->unselected();
    selected_ = nullptr;
}

void Menu::onExit() {
    onTouchCancelled(tracked_);
    Layer::onExit();
}

void Menu::unregisterWithTouchDispatcher() {
    // Once unregistered, the menu gets no end event. A tracked_ left set would make onTouchBegan
    // refuse every later touch.
    onTouchCancelled(tracked_);
    Layer::unregisterWithTouchDispatcher();
}

void Menu::removeChild(Node* child, bool cleanup) {
    // selected_ holds no reference, so it is dropped before the child can be destroyed. The touch
    // stays tracked and may still move onto another item.
    if (child && child == selected_) selected_ = nullptr;
    Layer::removeChild(child, cleanup);
}

void Menu::removeAllChildren(bool cleanup) {
    selected_ = nullptr;
    Layer::removeAllChildren(cleanup);
}

}  // namespace ve
