#pragma once

namespace ve {

class Touch;

// One touch at a time. Returning true from onTouchBegan claims the touch: the
// handler then receives its moved, ended and cancelled events.
class TargetedTouchDelegate {
public:
    virtual ~TargetedTouchDelegate() = default;
    virtual bool onTouchBegan(Touch* touch) { return false; }
    virtual void onTouchMoved(Touch* touch) {}
    virtual void onTouchEnded(Touch* touch) {}
    virtual void onTouchCancelled(Touch* touch) {}
};

}  // namespace ve
