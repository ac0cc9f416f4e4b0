#pragma once

#include "engine/core/ActionInterval.h"
#include "engine/core/Geometry.h"

namespace ve {

// `jumps` parabolic hops of `height` while moving by `delta`; ends exactly at start + delta.
class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    bool init(float duration, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_;
    Vec2 start_;
    float height_ = 0;
    int jumps_ = 1;
};

}  // namespace ve
