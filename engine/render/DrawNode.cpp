/*
 * Collects shapes as indexed triangles in node space and submits them all in one call per draw.
 * The polygon, rectangle, dot and segment methods reduce to `addTriangleFan`, which appends to the
 * shared vertex and index lists. Shapes therefore pile up in call order until `clear`.
 */
#include "engine/render/DrawNode.h"

#include <cmath>

#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"

namespace ve {

DrawNode* DrawNode::create() { return createAutoreleased<DrawNode>(); }

void DrawNode::addTriangleFan(const std::vector<Vec2>& pts, Color4B c) {
    // Indices are 16 bits wide, so a shape that would push the total past 65000 vertices is
    // dropped whole.
    if (pts.size() < 3 || verts_.size() + pts.size() > 65000) return;
    auto base = uint16_t(verts_.size());
    for (const auto& p : pts) verts_.push_back({p, c, {0, 0}});
    // Each triangle shares the first point: four points at base 10 give (10, 11, 12) and (10, 12,
    // 13).
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        indices_.push_back(base);
        indices_.push_back(uint16_t(base + i));
        indices_.push_back(uint16_t(base + i + 1));
    }
}

void DrawNode::drawPolygon(const Vec2* verts, size_t count, const Color4F& fill, float borderWidth,
                           const Color4F& borderColor) {
    if (!verts || count < 3) return;
    std::vector<Vec2> pts(verts, verts + count);
    if (fill.a > 0) addTriangleFan(pts, toColor4B(fill));
    // Added after the fill, so the border lies over it, half its width on either side of the edge.
    // The modulo joins the last point to the first.
    if (borderWidth > 0 && borderColor.a > 0)
        for (size_t i = 0; i < count; ++i) drawSegment(pts[i], pts[(i + 1) % count], borderWidth / 2, borderColor);
}

void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    addTriangleFan({o, {d.x, o.y}, d, {o.x, d.y}}, toColor4B(color));
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, float width, const Color4F& color) {
    Vec2 pts[4] = {o, {d.x, o.y}, d, {o.x, d.y}};
    // The zero-alpha fill makes `drawPolygon` skip the inside and add only the border.
    drawPolygon(pts, 4, {0, 0, 0, 0}, width, color);
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 24; ++i) {
        float a = float(i) * 6.2831853f / 24;
        pts.push_back({pos.x + radius * std::cos(a), pos.y + radius * std::sin(a)});
    }
    addTriangleFan(pts, toColor4B(color));
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    Vec2 d = to - from;
    float len = d.length();
    // A zero length would divide by zero below.
    if (len <= 0 || radius <= 0) return;
    // Normal scaled to the radius: from (0, 0) to (10, 0) with radius 2 it is (0, 2), so the quad
    // spans y from -2 to 2.
    Vec2 n = Vec2(-d.y, d.x) * (radius / len);
    addTriangleFan({from + n, from - n, to - n, to + n}, toColor4B(color));
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    if (!gl || verts_.empty()) return;
    // Works on a copy so that the stored vertices stay in node space and can be transformed and
    // tinted afresh on the next draw.
    std::vector<Vertex> world(verts_);
    uint8_t op = getDisplayedOpacity();
    Color3B col = getDisplayedColor();
    Color4B tint{col.r, col.g, col.b, op};
    for (auto& v : world) {
        v.pos = t.apply(v.pos);
        v.color = drawutil::modulate(v.color, tint);
    }
    gl->drawTriangles(nullptr, world.data(), world.size(), indices_.data(), indices_.size());
}

}  // namespace ve
