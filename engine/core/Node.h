#pragma once

#include <string>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace ve {

class Action;
class ActionManager;
class Renderer;
class Scheduler;
class Touch;

// The scene-graph node. Coordinates are y-up; rotation is in degrees,
// clockwise. A parent retains its children. Children are kept sorted by local
// z-order, ties in insertion order (re-ordering a child counts as a new
// insertion); they are drawn in that order, negative z before the parent.
//
// Opacity and colour cascade to children only when the parent enables it
// (off by default, so a dim colour layer does not fade the dialog on it).
class Node : public Ref {
public:
    static Node* create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // --- geometry
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }

    virtual void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const;
    // When set, the anchor does not shift the node: its origin sits at its position
    // (menus use this, so items at (0,0) appear at the menu's position).
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return contentSize_; }

    virtual void setScale(float s) { scaleX_ = scaleY_ = s; }
    virtual void setScaleX(float s) { scaleX_ = s; }
    virtual void setScaleY(float s) { scaleY_ = s; }
    // The x scale (as a uniform scale would read).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    virtual void setRotation(float degrees) { rotation_ = degrees; }
    float getRotation() const { return rotation_; }

    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }

    // --- identity
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }
    // Retained.
    void setUserObject(Ref* obj);
    Ref* getUserObject() const { return userObject_; }

    // --- z-order
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return zOrder_; }
    void setZOrder(int z) { setLocalZOrder(z); }
    int getZOrder() const { return zOrder_; }

    // --- hierarchy
    static constexpr int kInvalidTag = -1;
    // Adding a node that already has a parent, or the node itself, logs and does nothing.
    // Subclasses that override the three-argument form should add `using Node::addChild;`.
    void addChild(Node* child);
    void addChild(Node* child, int zOrder);
    virtual void addChild(Node* child, int zOrder, int tag);
    // Removing a node that is not a child does nothing.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeAllChildrenWithCleanup(bool cleanup) { removeAllChildren(cleanup); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParent(bool cleanup) { removeFromParentAndCleanup(cleanup); }
    void removeFromParentAndCleanup(bool cleanup);
    void reorderChild(Node* child, int zOrder);

    Node* getParent() const { return parent_; }
    const std::vector<Node*>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    // First child with this tag / name, or null.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;

    // --- stage
    // Recursive; the node itself before its children. Resumes / pauses the node's
    // schedules and actions.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops every action and schedule of this node and its descendants.
    virtual void cleanup();

    // --- transforms
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // Relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    // The content rectangle in the parent's space.
    Rect getBoundingBox() const;
    Rect boundingBox() const { return getBoundingBox(); }

    // --- colour and opacity
    virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    uint8_t getOpacity() const { return opacity_; }
    // Own opacity times the cascaded opacity of the ancestors that cascade.
    uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color) { color_ = color; }
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // --- drawing
    // Visits children in z-order: negative z first, then draw(), then the rest.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform);
    // Draws this node alone; `transform` is its node-to-world transform.
    virtual void draw(Renderer* renderer, const AffineTransform& transform) {}

    // --- schedules (paused while the node is off stage)
    // Fires when the time accumulated since the last fire reaches `interval`,
    // passing that accumulated time; 0 = every frame. Scheduling the same selector
    // again changes its interval (never duplicates it).
    template <class U>
    void schedule(void (U::*selector)(float), float interval = 0) {
        scheduleCallback(Callback<float>(static_cast<U*>(this), selector), interval, kRepeatForever, 0);
    }
    // Fires repeat + 1 times, the first after `delay`.
    template <class U>
    void schedule(void (U::*selector)(float), float interval, unsigned repeat, float delay) {
        scheduleCallback(Callback<float>(static_cast<U*>(this), selector), interval, repeat, delay);
    }
    template <class U>
    void scheduleOnce(void (U::*selector)(float), float delay) {
        scheduleCallback(Callback<float>(static_cast<U*>(this), selector), 0, 0, delay);
    }
    template <class U>
    void unschedule(void (U::*selector)(float)) {
        unscheduleKey(CallbackKey::of(static_cast<U*>(this), selector));
    }
    template <class U>
    bool isScheduled(void (U::*selector)(float)) const {
        return isKeyScheduled(CallbackKey::of(static_cast<const U*>(this), selector));
    }
    // Function forms, identified by `key`.
    void schedule(std::function<void(float)> fn, const std::string& key, float interval = 0);
    void scheduleOnce(std::function<void(float)> fn, const std::string& key, float delay);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;

    static constexpr unsigned kRepeatForever = 0xffffffffu;
    void scheduleCallback(const Callback<float>& cb, float interval, unsigned repeat, float delay);
    void unscheduleKey(const CallbackKey& key);
    bool isKeyScheduled(const CallbackKey& key) const;

    // update(dt) every frame; lower priority values run first.
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // Every timer and the update of this node.
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // --- actions (held paused while the node is off stage)
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActions();
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    Scheduler* getScheduler() const;
    ActionManager* getActionManager() const;

protected:
    void sortInsert(Node* child);
    void setParent(Node* parent) { parent_ = parent; }
    bool isTransitionFinished() const { return transitionFinished_; }

private:
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    bool running_ = false;
    bool transitionFinished_ = false;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
    int zOrder_ = 0;
    int tag_ = kInvalidTag;
    std::string name_;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
};

}  // namespace ve
