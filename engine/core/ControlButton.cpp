/*
 * Builds a button from title and background nodes, chosen by state, and turns touches into control
 * events. Setters that affect the look end in needsLayout, which picks the nodes for the current
 * state, attaches them as children and sizes the button around them. A press lives in pushed_ from
 * onTouchBegan until it ends, is cancelled or the button is unregistered, while inside_ remembers
 * the previous position so that moves can be reported as entering or leaving. Events reach the
 * handlers through sendActionsForControlEvents.
 */
#include "engine/core/ControlButton.h"

#include <algorithm>

#include "engine/core/Touch.h"

namespace ve {

namespace {
size_t idx(ControlState s) {
    return static_cast<size_t>(s);
}
}  // namespace

ControlButton* ControlButton::create(Node* title, Node* background) {
    auto* b = new ControlButton;
    if (!b->initWithTitleAndBackground(title, background)) {
        delete b;
        return nullptr;
    }
    b->autorelease();
    return b;
}

ControlButton::~ControlButton() {
    // Each slot holds its own reference, apart from the one a node has as a child, so a node used
    // for two states is released twice here.
    for (Node* n : titles_)
        if (n) n->release();
    for (Node* n : backgrounds_)
        if (n) n->release();
}

bool ControlButton::initWithTitleAndBackground(Node* title, Node* background) {
    Layer::init();
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize({});
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    setTouchMode(TouchMode::OneByOne);
    setSwallowsTouches(true);
    setTouchPriority(0);
    setTouchEnabled(true);
    setSlot(titles_, title, ControlState::Normal);
    setSlot(backgrounds_, background, ControlState::Normal);
    needsLayout();
    return true;
}

// Passing the node already in the slot changes nothing, and passing null empties it, after which
// the getters fall back to the Normal node. The callers run needsLayout afterwards to attach what
// should now be shown.
void ControlButton::setSlot(Node** slots, Node* node, ControlState state) {
    Node*& slot = slots[idx(state)];
    if (slot == node) return;
    if (node) node->retain();
    if (slot) {
        if (slot->getParent() == this) removeChild(slot, true);
        slot->release();
    }
    slot = node;
}

// The order of the tests is the priority: a selected button looks highlighted while pressed, and a
// disabled one looks disabled whatever its other flags say.
ControlState ControlButton::getState() const {
    if (!enabled_) return ControlState::Disabled;
    if (highlighted_) return ControlState::Highlighted;
    if (selected_) return ControlState::Selected;
    return ControlState::Normal;
}

Node* ControlButton::getTitleNodeForState(ControlState state) const {
    Node* n = titles_[idx(state)];
    return n ? n : titles_[idx(ControlState::Normal)];
}

Node* ControlButton::getBackgroundForState(ControlState state) const {
    Node* n = backgrounds_[idx(state)];
    return n ? n : backgrounds_[idx(ControlState::Normal)];
}

void ControlButton::setTitleNodeForState(Node* title, ControlState state) {
    setSlot(titles_, title, state);
    needsLayout();
}

void ControlButton::setBackgroundForState(Node* background, ControlState state) {
    setSlot(backgrounds_, background, state);
    needsLayout();
}

void ControlButton::setTitleColorForState(const Color3B& color, ControlState state) {
    titleColors_[idx(state)] = color;
    hasTitleColor_[idx(state)] = true;
    needsLayout();
}

void ControlButton::setAdjustBackgroundImage(bool on) {
    adjustBackground_ = on;
    needsLayout();
}

void ControlButton::setPreferredSize(const Size& size) {
    preferred_ = size;
    needsLayout();
}

void ControlButton::setMargins(float horizontal, float vertical) {
    marginH_ = horizontal;
    marginV_ = vertical;
    needsLayout();
}

void ControlButton::setEnabled(bool on) {
    enabled_ = on;
    needsLayout();
}

void ControlButton::setSelected(bool on) {
    selected_ = on;
    needsLayout();
}

void ControlButton::setHighlighted(bool on) {
    highlighted_ = on;
    needsLayout();
    // Scales from the size recorded at touch down, not from the current one, so repeated
    // highlighting doesn't compound: 1 goes to 1.1 and back to 1.
    if (zoomOnTouchDown_) Node::setScale(on ? baseScale_ * 1.1f : baseScale_);
}

// Shows the nodes of the current state, centred, and sizes the button around them.
void ControlButton::needsLayout() {
    ControlState st = getState();
    Node* title = getTitleNodeForState(st);
    Node* bg = getBackgroundForState(st);
    for (Node* n : {shownTitle_, shownBackground_})
        if (n && n != title && n != bg && n->getParent() == this) removeChild(n, true);
    // A node may still sit under another parent, so it is detached there first; the slot's
    // reference keeps it alive in between. Titles are added at order 1, above the background at 0.
    if (title && title->getParent() != this) {
        if (title->getParent()) title->removeFromParentAndCleanup(false);
        addChild(title, 1);
    }
    if (bg && bg->getParent() != this) {
        if (bg->getParent()) bg->removeFromParentAndCleanup(false);
        addChild(bg, 0);
    }
    shownTitle_ = title;
    shownBackground_ = bg;
    // Falls back to the Normal colour when the state has none. With neither set, the title's
    // colour is left untouched.
    if (title && hasTitleColor_[idx(st)])
        title->setColor(titleColors_[idx(st)]);
    else if (title && hasTitleColor_[idx(ControlState::Normal)])
        title->setColor(titleColors_[idx(ControlState::Normal)]);

    Size titleSize;
    if (title) {
        Rect r = title->getBoundingBox();
        titleSize = r.size;
    }
    Size size = titleSize;
    if (bg) {
        if (adjustBackground_) {
            // With the default margins of 24 and 12, a 100 x 20 title asks for 148 x 44; a
            // preferred size of 200 x 40 then widens that to 200 x 44.
            Size want(titleSize.width + 2 * marginH_, titleSize.height + 2 * marginV_);
            want.width = std::max(want.width, preferred_.width);
            want.height = std::max(want.height, preferred_.height);
            bg->setContentSize(want);
        } else if (preferred_.width > 0 && preferred_.height > 0) {
            bg->setContentSize(preferred_);
        }
        // Measured after the resize above, so the button grows to cover the background as it will
        // appear.
        Rect r = bg->getBoundingBox();
        size.width = std::max(size.width, r.size.width);
        size.height = std::max(size.height, r.size.height);
    }
    size.width = std::max(size.width, preferred_.width);
    size.height = std::max(size.height, preferred_.height);
    setContentSize(size);
    Vec2 centre(size.width / 2, size.height / 2);
    for (Node* n : {bg, title}) {
        if (!n) continue;
        n->setAnchorPoint({0.5f, 0.5f});
        n->setPosition(centre);
    }
}

// Nothing checks for duplicates, so a handler added twice is called twice per event.
void ControlButton::addHandler(const Callback<Ref*, ControlEvent>& cb, ControlEvent events) {
    if (!cb) return;
    handlers_.push_back({cb, events});
}

// Clears only the given bits: a handler for TouchDown and TouchUpInside stays registered for
// TouchUpInside when TouchDown is removed. A null target matches the function handlers that were
// added without one.
void ControlButton::removeTargetForControlEvents(Ref* target, ControlEvent events) {
    for (auto& h : handlers_) {
        if (h.cb.getTarget() != target) continue;
        h.events =
            static_cast<ControlEvent>(static_cast<unsigned>(h.events) & ~static_cast<unsigned>(events));
    }
    std::erase_if(handlers_, [](const Handler& h) { return static_cast<unsigned>(h.events) == 0; });
}

// Splits the mask and delivers one event per call, from the lowest bit up. The button is kept
// alive because a handler may remove it, and handlers added or removed during the send take effect
// from the next one.
void ControlButton::sendActionsForControlEvents(ControlEvent events) {
    RefPtr<ControlButton> keep(this);
    std::vector<Handler> snapshot = handlers_;  // handlers may change the list
    for (unsigned bit = 1; bit <= static_cast<unsigned>(ControlEvent::TouchCancel); bit <<= 1) {
        auto e = static_cast<ControlEvent>(bit);
        if (!hasEvent(events, e)) continue;
        for (const Handler& h : snapshot)
            if (hasEvent(h.events, e)) h.cb(this, e);
    }
}

bool ControlButton::isTouchInside(const Touch* touch) const {
    if (!touch) return false;
    // In the button's own space the area starts at (0, 0) whatever the anchor point is.
    Vec2 p = convertToNodeSpace(touch->getLocation());
    Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

// A button already pressed refuses a second touch. Its own visibility isn't enough: a hidden
// ancestor also makes it refuse.
bool ControlButton::onTouchBegan(Touch* touch) {
    if (pushed_ || !enabled_ || !isVisible() || !isTouchInside(touch)) return false;
    for (const Node* p = getParent(); p; p = p->getParent())
        if (!p->isVisible()) return false;
    pushed_ = true;
    inside_ = true;
    // Must be recorded before highlighting, which may enlarge the button; otherwise the enlarged
    // scale would become the new base.
    baseScale_ = getScaleX();
    setHighlighted(true);
    sendActionsForControlEvents(ControlEvent::TouchDown);
    return true;
}

// Compares the new position with the last one: crossing the edge gives DragEnter or DragExit and
// switches the highlight, while staying on one side gives DragInside or DragOutside.
void ControlButton::onTouchMoved(Touch* touch) {
    if (!pushed_ || !enabled_) return;
    bool inside = isTouchInside(touch);
    ControlEvent e;
    if (inside && !inside_) {
        e = ControlEvent::DragEnter;
        setHighlighted(true);
    } else if (inside) {
        e = ControlEvent::DragInside;
    } else if (inside_) {
        e = ControlEvent::DragExit;
        setHighlighted(false);
    } else {
        e = ControlEvent::DragOutside;
    }
    // Stored before the handlers run, so the button's state is already up to date when they are
    // called.
    inside_ = inside;
    sendActionsForControlEvents(e);
}

void ControlButton::onTouchEnded(Touch* touch) {
    if (!pushed_) return;
    // The press is closed before any handler runs, so a handler that unregisters the button finds
    // no touch in progress.
    pushed_ = false;
    if (highlighted_) setHighlighted(false);
    // The hit test comes after the highlight is removed, so with zoom on it uses the normal size,
    // not the enlarged one.
    sendActionsForControlEvents(isTouchInside(touch) ? ControlEvent::TouchUpInside
                                                     : ControlEvent::TouchUpOutside);
}

void ControlButton::unregisterWithTouchDispatcher() {
    // No end event will come for a touch in progress.
    if (pushed_) {
        // No TouchCancel is sent here. If pushed_ stayed set, onTouchBegan would refuse later
        // touches.
        pushed_ = false;
        if (highlighted_) setHighlighted(false);
    }
    Layer::unregisterWithTouchDispatcher();
}

void ControlButton::onTouchCancelled(Touch*) {
    if (!pushed_) return;
    pushed_ = false;
    if (highlighted_) setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

}  // namespace ve
