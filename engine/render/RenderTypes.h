#pragma once

#include <cstdint>

#include "engine/core/Geometry.h"

namespace ve {

// One vertex of the batched pipeline: design-space position, colour, texture coordinate (0..1).
struct Vertex {
    Vec2 pos;
    Color4B color;
    Vec2 uv;
};

// GL blend factors (GL_SRC_ALPHA etc.).
struct BlendFunc {
    unsigned src = 0x0302;  // GL_SRC_ALPHA
    unsigned dst = 0x0303;  // GL_ONE_MINUS_SRC_ALPHA
    constexpr bool operator==(const BlendFunc&) const = default;

    static constexpr BlendFunc alpha() { return {0x0302, 0x0303}; }
    static constexpr BlendFunc additive() { return {0x0302, 0x0001}; }
};

inline Color4B toColor4B(Color4F c) {
    auto q = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

}  // namespace ve
