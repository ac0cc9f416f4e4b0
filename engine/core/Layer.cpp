/*
 * Keeps a layer's touch registration in step with its settings and its time on stage. registered_
 * records whether the dispatcher currently holds the layer. Setters store the new value and go
 * through reregister, which acts only while registered; onEnter registers from the stored values
 * and onExit undoes it.
 */
#include "engine/core/Layer.h"

#include "engine/core/Director.h"
#include "engine/core/TouchDispatcher.h"

namespace ve {

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    setAnchorPoint({0, 0});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::registerWithTouchDispatcher() {
    auto* d = Director::getInstance()->getTouchDispatcher();
    if (touchMode_ == TouchMode::OneByOne) {
        d->addTargetedDelegate(this, touchPriority_, swallows_);
    } else {
        d->addStandardDelegate(this, touchPriority_);
    }
}

void Layer::unregisterWithTouchDispatcher() {
    auto* d = Director::getInstance()->getTouchDispatcher();
    // Both roles are removed whatever the mode, because setTouchMode has already stored the new
    // mode when this runs and the old one is no longer known.
    d->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
    d->removeDelegate(static_cast<StandardTouchDelegate*>(this));
}

void Layer::reregister() {
    if (!registered_) return;
    unregisterWithTouchDispatcher();
    registerWithTouchDispatcher();
}

void Layer::setTouchEnabled(bool on) {
    if (touchEnabled_ == on) return;
    touchEnabled_ = on;
    // Off stage only the flag changes; onEnter reads it later and registers then.
    if (!isRunning()) return;
    if (on) {
        registerWithTouchDispatcher();
        registered_ = true;
    } else if (registered_) {
        unregisterWithTouchDispatcher();
        registered_ = false;
    }
}

void Layer::setTouchMode(TouchMode mode) {
    if (touchMode_ == mode) return;
    touchMode_ = mode;
    reregister();
}

void Layer::setTouchPriority(int priority) {
    if (touchPriority_ == priority) return;
    touchPriority_ = priority;
    reregister();
}

void Layer::setSwallowsTouches(bool on) {
    if (swallows_ == on) return;
    swallows_ = on;
    reregister();
}

void Layer::onEnter() {
    if (touchEnabled_ && !registered_) {
        registerWithTouchDispatcher();
        registered_ = true;
    }
    Node::onEnter();
}

void Layer::onExit() {
    if (registered_) {
        unregisterWithTouchDispatcher();
        registered_ = false;
    }
    Node::onExit();
}

}  // namespace ve
