/*
 * Routes touches from the layer to the widgets under one root panel. onTouchBegan finds the target
 * and records it in active_; later events for that touch go to the same widget, wherever the
 * finger moves, until it ends or is cancelled. Listeners run inside these calls and may remove
 * widgets or the group itself, so the handlers hold references to both and touch active_ only
 * before calling out.
 */
#include "engine/ui/TouchGroup.h"

#include "engine/core/Director.h"
#include "engine/core/Touch.h"
#include "engine/ui/Layout.h"

namespace ve {

TouchGroup* TouchGroup::create() { return createAutoreleased<TouchGroup>(); }

bool TouchGroup::init() {
    if (!Layer::init()) return false;
    root_ = Layout::create();
    root_->setName("");
    root_->setAnchorPoint(Vec2(0, 0));
    root_->setPosition(Vec2(0, 0));
    root_->setSize(Director::getInstance()->getDesignResolutionSize());
    addChild(root_.get());
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

void TouchGroup::addWidget(Widget* widget) {
    if (widget) root_->addChild(widget);
}

void TouchGroup::removeWidget(Widget* widget) {
    // Only direct children of the root panel are removed; a widget nested deeper is ignored.
    if (widget && widget->getParent() == root_.get()) root_->removeChild(widget, true);
}

void TouchGroup::clear() { root_->removeAllChildren(true); }

Widget* TouchGroup::seekWidgetByName(const std::string& name) const {
    // Starts at the panel's children, so the root panel itself is never a result.
    for (Node* child : root_->getChildren())
        if (auto* w = dynamic_cast<Widget*>(child))
            if (Widget* found = w->seekWidgetByName(name)) return found;
    return nullptr;
}

Widget* TouchGroup::seekWidgetByTag(int tag) const {
    for (Node* child : root_->getChildren())
        if (auto* w = dynamic_cast<Widget*>(child))
            if (Widget* found = w->seekWidgetByTag(tag)) return found;
    return nullptr;
}

bool TouchGroup::holds(const Widget* w) const {
    for (const Node* n = w; n; n = n->getParent())
        if (n == this) return true;
    return false;
}

bool TouchGroup::onTouchBegan(Touch* touch) {
    // If the group or an ancestor is hidden, the touch is left to other handlers without searching
    // the widgets.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    Vec2 p = touch->getLocation();
    RefPtr<Widget> target(root_->findTouchTarget(p));
    if (!target) return false;
    active_[touch] = target;
    RefPtr<TouchGroup> keep(this);
    target->handleTouchBegan(p);
    return true;
}

void TouchGroup::onTouchMoved(Touch* touch) {
    auto it = active_.find(touch);
    if (it == active_.end()) return;
    // A copy, because a listener that takes the group off the stage empties active_ through
    // onExit.
    RefPtr<Widget> w = it->second;
    RefPtr<TouchGroup> keep(this);
    Vec2 p = touch->getLocation();
    w->handleTouchMoved(p, holds(w.get()) && w->isTouchable() && w->hitTest(p));
}

void TouchGroup::onTouchEnded(Touch* touch) {
    auto it = active_.find(touch);
    if (it == active_.end()) return;
    RefPtr<Widget> w = it->second;
    // Erased before the handler runs, so the touch no longer counts as held if the listener causes
    // onExit.
    active_.erase(it);
    RefPtr<TouchGroup> keep(this);
    Vec2 p = touch->getLocation();
    // A widget removed or disabled during the touch still gets this call, but with inside false,
    // which it reports as Cancelled.
    w->handleTouchEnded(p, holds(w.get()) && w->isTouchable() && w->hitTest(p));
}

void TouchGroup::onTouchCancelled(Touch* touch) {
    auto it = active_.find(touch);
    if (it == active_.end()) return;
    RefPtr<Widget> w = it->second;
    active_.erase(it);
    RefPtr<TouchGroup> keep(this);
    w->handleTouchCancelled(touch->getLocation());
}

void TouchGroup::onExit() {
    // Off the stage nothing more arrives for held touches; drop them quietly.
    auto held = std::move(active_);
    active_.clear();
    // Resets only the pressed look; no listener is called.
    for (auto& [touch, w] : held) w->setHighlighted(false);
    Layer::onExit();
}

}  // namespace ve
