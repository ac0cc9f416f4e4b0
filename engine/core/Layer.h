#pragma once

#include "engine/core/Node.h"
#include "engine/core/StandardTouchDelegate.h"
#include "engine/core/TargetedTouchDelegate.h"

namespace ve {

// A full-window node (anchor (0, 0), design size) that can take touches. With
// touch enabled it registers with the director's touch dispatcher when it
// enters the stage (before its children) and unregisters when it leaves: as a
// targeted handler (OneByOne, the default) with its priority and swallow flag,
// or as a standard multi-touch handler (AllAtOnce). Override
// registerWithTouchDispatcher() to register differently.
class Layer : public Node, public TargetedTouchDelegate, public StandardTouchDelegate {
public:
    enum class TouchMode { AllAtOnce, OneByOne };

    static Layer* create();
    bool init() override;

    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    void setTouchMode(TouchMode mode);
    TouchMode getTouchMode() const { return touchMode_; }
    void setTouchPriority(int priority);
    int getTouchPriority() const { return touchPriority_; }
    void setSwallowsTouches(bool on);
    bool isSwallowsTouches() const { return swallows_; }

    virtual void registerWithTouchDispatcher();
    virtual void unregisterWithTouchDispatcher();

    void onEnter() override;
    void onExit() override;

private:
    void reregister();

    bool touchEnabled_ = false;
    bool registered_ = false;
    bool swallows_ = true;
    TouchMode touchMode_ = TouchMode::OneByOne;
    int touchPriority_ = 0;
};

}  // namespace ve
