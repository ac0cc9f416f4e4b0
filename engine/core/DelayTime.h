/*
 * Declares an interval action configured by a duration alone, which init passes straight to
 * initWithDuration.
 */
#pragma once

#include "engine/core/ActionInterval.h"

namespace ve {

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    bool init(float duration) { return initWithDuration(duration); }
};

}  // namespace ve
