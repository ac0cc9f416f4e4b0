/*
 * Declares an interval action with separate start and end scales for x and y; create() takes one
 * scale or one for each axis.
 */
#pragma once

#include "engine/core/ActionInterval.h"

namespace ve {

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    bool init(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1;
};

}  // namespace ve
