/*
 * Builds a move to a given end position on the relative move, overriding only startWithTarget.
 */
#pragma once

#include "engine/core/MoveBy.h"

namespace ve {

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec2& position);
    bool init(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;

private:
    Vec2 end_;
};

}  // namespace ve
