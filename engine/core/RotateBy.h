/*
 * Declares an interval action that turns its target by a relative angle, keeping the change and a
 * starting value as its only state.
 */
#pragma once

#include "engine/core/ActionInterval.h"

namespace ve {

// Degrees, clockwise.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float deltaAngle);
    bool init(float duration, float deltaAngle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float delta_ = 0;
    float start_ = 0;
};

}  // namespace ve
