/*
 * Keeps a widget's touch and look state, finds which widget a touch lands on and reports touches
 * to one listener. The handleTouch methods store the position, update the highlight and then call
 * fire, so the listener sees the new state. Subclasses learn of changes through onLookChanged and
 * onSizeChanged, and currentLook reduces the enabled, bright and highlighted flags to a single
 * look.
 */
#include "engine/ui/Widget.h"

namespace ve {

Widget* Widget::create() { return createAutoreleased<Widget>(); }

bool Widget::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

void Widget::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Cleared directly rather than through setHighlighted, so subclasses get one onLookChanged for
    // both changes.
    if (!on) highlighted_ = false;
    onLookChanged();
}

void Widget::setBright(bool on) {
    if (bright_ == on) return;
    bright_ = on;
    onLookChanged();
}

void Widget::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    onLookChanged();
}

void Widget::setContentSize(const Size& size) {
    // The base stores the size first, because onSizeChanged overrides read it back.
    Node::setContentSize(size);
    onSizeChanged();
}

Widget::Look Widget::currentLook() const {
    // Disabled wins over pressed, so a highlighted widget that is not bright still looks disabled.
    if (!enabled_ || !bright_) return Look::Disabled;
    return highlighted_ ? Look::Pressed : Look::Normal;
}

bool Widget::isTouchable() const {
    if (!touchEnabled_) return false;
    for (const Node* n = this; n; n = n->getParent()) {
        if (!n->isVisible()) return false;
        if (auto* w = dynamic_cast<const Widget*>(n); w && !w->enabled_) return false;
    }
    return true;
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Testing in the widget's own space lets the plain rectangle work under rotation and scale.
    Vec2 p = convertToNodeSpace(worldPoint);
    const Size& s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

Widget* Widget::findTouchTarget(const Vec2& worldPoint) {
    // Hidden or disabled rules out the whole subtree. A widget that is merely not touch-enabled
    // still has its children searched.
    if (!isVisible() || !enabled_) return nullptr;
    const auto& kids = getChildren();
    // Reverse drawing order: children at z >= 0 (last drawn first), self, then z < 0.
    auto search = [&](bool above) -> Widget* {
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (((*it)->getLocalZOrder() >= 0) != above) continue;
            if (auto* w = dynamic_cast<Widget*>(*it))
                if (Widget* hit = w->findTouchTarget(worldPoint)) return hit;
        }
        return nullptr;
    };
    // A child at z -1 is behind this widget, so it is reached only when this widget does not take
    // the touch itself.
    if (Widget* hit = search(true)) return hit;
    if (isTouchable() && hitTest(worldPoint)) return this;
    return search(false);
}

void Widget::fire(TouchEventType type) {
    if (!listener_) return;
    // The listener may drop the last other reference to this widget.
    RefPtr<Widget> keep(this);
    // Calls a copy, since the listener may replace or remove listener_ while it runs.
    TouchEventListener listener = listener_;
    listener(this, type);
}

void Widget::handleTouchBegan(const Vec2& worldPoint) {
    touchStart_ = touchMove_ = worldPoint;
    setHighlighted(true);
    fire(TouchEventType::Began);
}

void Widget::handleTouchMoved(const Vec2& worldPoint, bool inside) {
    touchMove_ = worldPoint;
    // Dragging out drops the pressed look and dragging back in restores it; the event is Moved
    // either way.
    setHighlighted(inside);
    fire(TouchEventType::Moved);
}

void Widget::handleTouchEnded(const Vec2& worldPoint, bool inside) {
    touchEnd_ = worldPoint;
    setHighlighted(false);
    fire(inside ? TouchEventType::Ended : TouchEventType::Cancelled);
}

void Widget::handleTouchCancelled(const Vec2& worldPoint) {
    touchEnd_ = worldPoint;
    setHighlighted(false);
    fire(TouchEventType::Cancelled);
}

Widget* Widget::seekWidgetByName(const std::string& name) {
    if (getName() == name) return this;
    for (Node* child : getChildren())
        if (auto* w = dynamic_cast<Widget*>(child))
            if (Widget* found = w->seekWidgetByName(name)) return found;
    return nullptr;
}

Widget* Widget::seekWidgetByTag(int tag) {
    if (getTag() == tag) return this;
    for (Node* child : getChildren())
        if (auto* w = dynamic_cast<Widget*>(child))
            if (Widget* found = w->seekWidgetByTag(tag)) return found;
    return nullptr;
}

}  // namespace ve
