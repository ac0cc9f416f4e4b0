#pragma once

#include "engine/core/Geometry.h"

// The game's look for runtime text (docs/art.md): light text on the candy
// buttons, ribbons and pictures carries the ink outline; dark text on cream
// panels stays plain. Installed once at launch, before the first label.
class CTextStyle {
public:
    static constexpr ve::Color3B kInk{0x5a, 0x34, 0x18};

    static void install();
};
