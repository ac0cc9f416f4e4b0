/*
 * Declares a jump given an end position, kept in end_, where its base JumpBy takes a delta.
 */
#pragma once

#include "engine/core/JumpBy.h"

namespace ve {

class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    bool init(float duration, const Vec2& position, float height, int jumps);
    void startWithTarget(Node* target) override;

private:
    Vec2 end_;
};

}  // namespace ve
