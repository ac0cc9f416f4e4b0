#pragma once

#include "engine/core/FiniteTimeAction.h"

namespace ve {

// Duration 0: does its work in update(1) on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }

private:
    bool done_ = false;
};

}  // namespace ve
