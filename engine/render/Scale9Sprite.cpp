/*
 * Draws one rectangle of a texture, stretched to the node's content size, as a grid of up to nine
 * quads. Initialisation stores the texture, source rectangle and cap insets, then makes the
 * rectangle's size the starting content size. For a draw, computeSlices lays out the grid in node
 * space and draw pairs each cell with its part of the texture. The grid isn't cached, so a changed
 * size or inset shows on the next draw.
 */
#include "engine/render/Scale9Sprite.h"

#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

Scale9Sprite* Scale9Sprite::create() { return createAutoreleased<Scale9Sprite>(); }

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    // A failed load still returns a sprite, only an empty one. A rectangle without positive width
    // selects the whole texture.
    if (Texture* t = TextureCache::getInstance()->addImage(file))
        s->initWithTexture(t, rect.size.width > 0 ? rect : Rect({0, 0}, t->getContentSize()), capInsets);
    s->autorelease();
    return s;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    auto* s = new Scale9Sprite();
    if (frame) s->initWithTexture(frame->getTexture(), frame->getRect(), capInsets);
    s->autorelease();
    return s;
}

// An unknown name passes a null frame on, which gives an empty sprite.
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name), capInsets);
}

Scale9Sprite::Scale9Sprite() { setAnchorPoint({0.5f, 0.5f}); }

Scale9Sprite::~Scale9Sprite() {
    if (texture_) texture_->release();
}

bool Scale9Sprite::initWithTexture(Texture* texture, const Rect& rect, const Rect& capInsets) {
    if (!texture) return false;
    // Retain comes before release so that passing the texture already held can't destroy it in
    // between.
    texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    rect_ = rect;
    // Needs rect_ set first: empty insets are turned into thirds of it.
    setCapInsets(capInsets);
    setContentSize(rect.size);
    return true;
}

void Scale9Sprite::setCapInsets(const Rect& insets) {
    if (insets.size.width <= 0 || insets.size.height <= 0)
        caps_ = Rect(rect_.size.width / 3, rect_.size.height / 3, rect_.size.width / 3, rect_.size.height / 3);
    else
        caps_ = insets;
}

bool Scale9Sprite::computeSlices(Rect out[9]) const {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return false;
    Size s = getContentSize();
    // Insets become border widths: a rectangle 30 wide with the default caps gives left 10 and
    // right 30 - 20 = 10. At node width 100 the column edges are 0, 10, 90 and 100; at width 10,
    // fx is 0.5 and they are 0, 5, 5 and 10, so the middle column vanishes.
    float left = caps_.getMinX(), right = rect_.size.width - caps_.getMaxX();
    float top = caps_.getMinY(), bottom = rect_.size.height - caps_.getMaxY();
    // Smaller than the two corners together: the corners shrink in proportion.
    float fx = (left + right) > s.width && left + right > 0 ? s.width / (left + right) : 1.0f;
    float fy = (top + bottom) > s.height && top + bottom > 0 ? s.height / (top + bottom) : 1.0f;
    float xs[4] = {0, left * fx, s.width - right * fx, s.width};
    float ys[4] = {0, bottom * fy, s.height - top * fy, s.height};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            out[row * 3 + col] = Rect(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
    return true;
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    Rect slices[9];
    if (!gl || !computeSlices(slices)) return;
    float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    // Texture columns and rows (pixels, y from the top).
    float tx[4] = {rect_.getMinX(), rect_.getMinX() + caps_.getMinX(), rect_.getMinX() + caps_.getMaxX(),
                   rect_.getMaxX()};
    // Runs from the region's bottom edge up, against the texture's y, to match the slices' bottom
    // row first.
    float ty[4] = {rect_.getMaxY(), rect_.getMinY() + caps_.getMaxY(), rect_.getMinY() + caps_.getMinY(),
                   rect_.getMinY()};
    Color4B c = drawutil::nodeColor(*this);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect& r = slices[row * 3 + col];
            // Skips middles collapsed by a small node and borders whose inset is zero.
            if (r.size.width <= 0 || r.size.height <= 0) continue;
            float u0 = tx[col] / tw, u1 = tx[col + 1] / tw, vb = ty[row] / th, vt = ty[row + 1] / th;
            Vertex q[4] = {{t.apply({r.getMinX(), r.getMinY()}), c, {u0, vb}},
                           {t.apply({r.getMaxX(), r.getMinY()}), c, {u1, vb}},
                           {t.apply({r.getMinX(), r.getMaxY()}), c, {u0, vt}},
                           {t.apply({r.getMaxX(), r.getMaxY()}), c, {u1, vt}}};
            gl->drawQuad(texture_, q, blend_);
        }
    }
}

}  // namespace ve
