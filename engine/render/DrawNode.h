/*
 * Declares a node that stores its geometry between frames, so a shape is added once and drawn on
 * each visit. Colours are stored per vertex, and the node's displayed colour and opacity are
 * applied only when drawing.
 */
#pragma once

#include <vector>

#include "engine/core/Node.h"
#include "engine/render/RenderTypes.h"

namespace ve {

// Flat-coloured shapes in node space, kept until clear(). Polygons are filled
// as convex fans.
class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawPolygon(const Vec2* verts, size_t count, const Color4F& fill, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPolygon(const std::vector<Vec2>& verts, const Color4F& fill) {
        // A border width of 0 turns the outline off, so the last argument has no effect.
        drawPolygon(verts.data(), verts.size(), fill, 0, fill);
    }
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, float width, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    // Both lists go together because the indices refer to positions in `verts_`.
    void clear() { verts_.clear(); indices_.clear(); }
    bool isEmpty() const { return verts_.empty(); }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    void addTriangleFan(const std::vector<Vec2>& pts, Color4B c);
    std::vector<Vertex> verts_;
    std::vector<uint16_t> indices_;
};

}  // namespace ve
