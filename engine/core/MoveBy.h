/*
 * Declares an interval action that keeps a displacement and a start position, both open to
 * subclasses such as MoveTo.
 */
#pragma once

#include "engine/core/ActionInterval.h"
#include "engine/core/Geometry.h"

namespace ve {

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    bool init(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_;
    Vec2 start_;
};

}  // namespace ve
