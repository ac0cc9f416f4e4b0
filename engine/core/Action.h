#pragma once

#include "engine/core/Ref.h"

namespace ve {

class Node;

// Base of every action. The action manager calls startWithTarget() once, then
// step(dt) every frame until isDone(), then stop(). Composite actions drive
// their children through update(t) only.
class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    virtual void startWithTarget(Node* target) {
        target_ = target;
        originalTarget_ = target;
    }
    virtual void stop() { target_ = nullptr; }
    virtual bool isDone() const { return true; }
    virtual void step(float dt) {}
    // t is the progress in [0, 1].
    virtual void update(float t) {}

    Node* getTarget() const { return target_; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = kInvalidTag;
};

}  // namespace ve
