/*
 * Declares the fade-out counterpart of FadeIn, again set up by duration alone.
 */
#pragma once

#include "engine/core/FadeTo.h"

namespace ve {

// Opacity 255 to 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    bool init(float duration);
    void startWithTarget(Node* target) override;
};

}  // namespace ve
