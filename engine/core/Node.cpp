/*
 * Implements the scene tree: a parent holds one reference to each child, keeps children sorted by
 * z-order and passes stage events, cleanup and drawing down to them. Adding to a running parent
 * enters the child at once; removal exits it, cleans it up if asked and only then releases it.
 * Transforms and displayed colours are computed on demand by walking up the parent chain, with
 * nothing cached. Schedules and actions are held by the director's scheduler and action manager,
 * registered under the node and paused while it is off stage.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/ActionManager.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/NotificationCenter.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Touch.h"

namespace ve {

Node* Node::create() {
    return createAutoreleased<Node>();
}

Node::Node() = default;

Node::~Node() {
    for (Node* c : children_) {
        // A child may outlive this node through another reference, so its parent pointer must not
        // be left dangling.
        c->parent_ = nullptr;
        c->release();
    }
    if (userObject_) userObject_->release();
    // A node that forgot to remove its observers must not be called after death.
    auto* nc = NotificationCenter::getInstance();
    if (nc->getObserverCount() > 0) nc->removeAllObservers(this);
}

void Node::setPosition(const Vec2& p) {
    position_ = p;
}
void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
}
void Node::setContentSize(const Size& s) {
    contentSize_ = s;
}

Vec2 Node::getAnchorPointInPoints() const {
    return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
}

void Node::setUserObject(Ref* obj) {
    // Retaining first matters when the same object is set again: releasing first could destroy it
    // before it is stored.
    if (obj) obj->retain();
    if (userObject_) userObject_->release();
    userObject_ = obj;
}

// --- hierarchy

void Node::sortInsert(Node* child) {
    // upper_bound finds the place after equal values, which keeps ties in insertion order: adding
    // z 0 to children at -1, 0, 0, 2 puts it at index 3.
    auto it = std::upper_bound(children_.begin(), children_.end(), child->zOrder_,
                               [](int z, const Node* n) { return z < n->zOrder_; });
    children_.insert(it, child);
}

void Node::addChild(Node* child) {
    addChild(child, child ? child->zOrder_ : 0, child ? child->tag_ : kInvalidTag);
}
void Node::addChild(Node* child, int zOrder) {
    addChild(child, zOrder, child ? child->tag_ : kInvalidTag);
}

void Node::addChild(Node* child, int zOrder, int tag) {
    if (!child) {
        log("Node::addChild: null child ignored");
        return;
    }
    if (child == this || child->parent_) {
        log("Node::addChild: child already has a parent; ignored");
        return;
    }
    for (const Node* p = parent_; p; p = p->parent_) {
        if (p == child) {
            log("Node::addChild: adding an ancestor would make a cycle; ignored");
            return;
        }
    }
    child->retain();
    child->zOrder_ = zOrder;
    child->tag_ = tag;
    child->parent_ = this;
    sortInsert(child);
    // Off stage, the child waits for this node's own onEnter. While a transition is still going,
    // it gets the finish event later, when this node passes it on.
    if (running_) {
        child->onEnter();
        if (transitionFinished_) child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // Holds the child through its callbacks and the release below, as the parent's reference may
    // be the last one.
    RefPtr<Node> keep(child);
    if (running_) child->onExit();
    if (cleanup) child->cleanup();
    // onExit may have moved it already.
    it = std::find(children_.begin(), children_.end(), child);
    // A nested removal has then already dropped the parent's reference, so releasing again would
    // be one too many.
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildren(bool cleanup) {
    // The list is emptied up front, so a callback that calls removeChild on a sibling finds
    // nothing and returns, and a child added meanwhile lands in the new list and stays. Releases
    // come last, so the siblings are still alive during all the callbacks.
    std::vector<Node*> kids;
    kids.swap(children_);
    for (Node* c : kids) {
        if (running_) c->onExit();
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
    }
    for (Node* c : kids) c->release();
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::reorderChild(Node* child, int zOrder) {
    if (!child || child->parent_ != this) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // Erasing and inserting again moves the child behind others of equal z, even when its own
    // value has not changed.
    children_.erase(it);
    child->zOrder_ = zOrder;
    sortInsert(child);
}

void Node::setLocalZOrder(int z) {
    if (parent_) {
        parent_->reorderChild(this, z);
    } else {
        zOrder_ = z;
    }
}

Node* Node::getChildByTag(int tag) const {
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

// --- stage

namespace {
// Children may add or remove siblings from their callbacks: iterate a retained copy.
template <class F>
void forEachChild(const std::vector<Node*>& children, F f) {
    if (children.empty()) return;
    std::vector<RefPtr<Node>> copy(children.begin(), children.end());
    for (auto& c : copy) f(c.get());
}
}  // namespace

void Node::onEnter() {
    // Set before the children are visited: a child added from a callback is then entered by
    // addChild and, being absent from the copy, is not entered twice.
    running_ = true;
    resumeSchedulerAndActions();
    forEachChild(children_, [this](Node* c) {
        // Skips a child that an earlier sibling's callback has removed or moved.
        if (c->parent_ == this) c->onEnter();
    });
}

void Node::onEnterTransitionDidFinish() {
    transitionFinished_ = true;
    forEachChild(children_, [this](Node* c) {
        if (c->parent_ == this) c->onEnterTransitionDidFinish();
    });
}

void Node::onExit() {
    pauseSchedulerAndActions();
    // Cleared before the children are visited, so a child added during their exit is not entered.
    running_ = false;
    transitionFinished_ = false;
    forEachChild(children_, [this](Node* c) {
        if (c->parent_ == this) c->onExit();
    });
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    forEachChild(children_, [](Node* c) { c->cleanup(); });
}

// --- transforms

AffineTransform Node::getNodeToParentTransform() const {
    float rad = rotation_ * std::numbers::pi_v<float> / 180.0f;
    float cs = 1, sn = 0;
    if (rotation_ != 0) {
        cs = std::cos(rad);
        sn = std::sin(rad);
    }
    AffineTransform t;
    // Clockwise rotation in a y-up frame.
    t.a = cs * scaleX_;
    t.b = -sn * scaleX_;
    t.c = sn * scaleY_;
    t.d = cs * scaleY_;
    // The offset places the anchor at the position: a 100 x 40 node anchored at (0.5, 0.5) and
    // positioned at (200, 100), unscaled and unrotated, has ap (50, 20) and its origin at (150,
    // 80). With the anchor ignored the origin is at (200, 100).
    Vec2 ap = ignoreAnchor_ ? Vec2() : getAnchorPointInPoints();
    t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
    t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverse();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor goes on the left, the same order visit() uses going down, so the node's own
    // transform acts first on a point.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform().concat(t);
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- colour

uint8_t Node::getDisplayedOpacity() const {
    // Stays in float until the end to avoid rounding at each level. The walk stops at the first
    // ancestor that does not cascade, even if ones above it do. An own opacity of 128 under a
    // cascading parent of 128 gives 64.25, so 64.
    float o = opacity_;
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) o = o * p->opacity_ / 255.0f;
    return static_cast<uint8_t>(std::lround(o));
}

Color3B Node::getDisplayedColor() const {
    float r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        r = r * p->color_.r / 255.0f;
        g = g * p->color_.g / 255.0f;
        b = b * p->color_.b / 255.0f;
    }
    return {static_cast<uint8_t>(std::lround(r)), static_cast<uint8_t>(std::lround(g)),
            static_cast<uint8_t>(std::lround(b))};
}

// --- drawing

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!visible_) return;
    AffineTransform world = parentTransform.concat(getNodeToParentTransform());
    // Both loops share the index and rely on the sorted list: for z -2, -1, 0, 3 the first two are
    // visited, then this node draws, then the rest.
    size_t i = 0;
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(renderer, world);
    draw(renderer, world);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world);
}

// --- schedules

Scheduler* Node::getScheduler() const {
    return Director::getInstance()->getScheduler();
}
ActionManager* Node::getActionManager() const {
    return Director::getInstance()->getActionManager();
}

void Node::scheduleCallback(const Callback<float>& cb, float interval, unsigned repeat, float delay) {
    // The last argument starts the timer paused when the node is off stage; onEnter resumes it.
    getScheduler()->schedule(cb, this, interval, repeat, delay, !running_);
}

void Node::unscheduleKey(const CallbackKey& key) {
    getScheduler()->unschedule(key, this);
}

bool Node::isKeyScheduled(const CallbackKey& key) const {
    return getScheduler()->isScheduled(key, this);
}

void Node::schedule(std::function<void(float)> fn, const std::string& key, float interval) {
    // The node and key passed here form the identity that unschedule(key) and isScheduled(key)
    // rebuild.
    scheduleCallback(Callback<float>::function(std::move(fn), this, key), interval, kRepeatForever, 0);
}

void Node::scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay) {
    scheduleCallback(Callback<float>::function(std::move(fn), this, key), 0, 0, delay);
}

void Node::unschedule(const std::string& key) {
    unscheduleKey(CallbackKey::named(this, key));
}

bool Node::isScheduled(const std::string& key) const {
    return isKeyScheduled(CallbackKey::named(static_cast<const Ref*>(this), key));
}

void Node::scheduleUpdateWithPriority(int priority) {
    // update is virtual, so this pointer reaches a subclass's override.
    getScheduler()->scheduleUpdate(Callback<float>(this, &Node::update), this, priority, !running_);
}

void Node::unscheduleUpdate() {
    getScheduler()->unscheduleUpdate(this);
}

void Node::unscheduleAllSelectors() {
    getScheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions() {
    getScheduler()->pauseTarget(this);
    getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions() {
    getScheduler()->resumeTarget(this);
    getActionManager()->resumeTarget(this);
}

// --- actions

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    getActionManager()->addAction(action, this, !running_);
    return action;
}

void Node::stopAction(Action* action) {
    // Only the action is passed, so nothing here ties it to this node, unlike the calls by tag.
    getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag) {
    getActionManager()->removeActionByTag(tag, this);
}
void Node::stopAllActions() {
    getActionManager()->removeAllActionsFromTarget(this);
}
Action* Node::getActionByTag(int tag) const {
    return getActionManager()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

}  // namespace ve
