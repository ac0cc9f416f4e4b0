#pragma once

#include <cstdint>

#include "engine/core/ActionInterval.h"

namespace ve {

// Opacity from the target's current value to `opacity`.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool init(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float from_ = 255;
    float to_ = 255;
};

}  // namespace ve
