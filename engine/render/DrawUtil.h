#pragma once

#include "engine/core/Node.h"
#include "engine/render/RenderTypes.h"

namespace ve {

class GLRenderer;
class Renderer;

// Shared by the node kinds of this module.
namespace drawutil {

// The node's displayed colour and opacity as a vertex colour.
inline Color4B nodeColor(const Node& n) {
    Color3B c = n.getDisplayedColor();
    return {c.r, c.g, c.b, n.getDisplayedOpacity()};
}

inline Color4B modulate(Color4B a, Color4B b) {
    return {uint8_t(a.r * b.r / 255), uint8_t(a.g * b.g / 255), uint8_t(a.b * b.b / 255), uint8_t(a.a * b.a / 255)};
}

// Null unless the frame is drawn by the GL renderer.
GLRenderer* gl(Renderer* r);

}  // namespace drawutil
}  // namespace ve
