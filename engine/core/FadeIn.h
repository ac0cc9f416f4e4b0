/*
 * Declares a fade set up by duration alone, with its own start step.
 */
#pragma once

#include "engine/core/FadeTo.h"

namespace ve {

// Opacity 0 to 255.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    bool init(float duration);
    void startWithTarget(Node* target) override;
};

}  // namespace ve
