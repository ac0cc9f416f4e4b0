/*
 * Shows a texture region as one quad. The factories and init methods lead to setTexture and
 * setTextureRect, which fix the picture's source and the node's size; a sprite frame adds rotation
 * and a trim offset through setDisplayFrame. On a draw, computeQuad builds four vertices from this
 * state and draw submits them. The sprite holds its own reference to the texture, so it doesn't
 * need the frame it came from to stay alive.
 */
#include "engine/render/Sprite.h"

#include "engine/core/Log.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

Sprite* Sprite::create() { return createAutoreleased<Sprite>(); }

Sprite* Sprite::create(const std::string& file) {
    auto* s = new Sprite();
    // The result is ignored: a failed load still returns a sprite, just an empty one.
    s->initWithFile(file);
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    auto* s = new Sprite();
    s->initWithFile(file, rect);
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    auto* s = new Sprite();
    s->initWithTexture(texture);
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& rect) {
    auto* s = new Sprite();
    s->initWithTexture(texture, rect);
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    auto* s = new Sprite();
    s->initWithSpriteFrame(frame);
    s->autorelease();
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    auto* s = new Sprite();
    s->initWithSpriteFrameName(name);
    s->autorelease();
    return s;
}

Sprite::Sprite() { setAnchorPoint({0.5f, 0.5f}); }

Sprite::~Sprite() {
    if (texture_) texture_->release();
}

bool Sprite::init() { return true; }

bool Sprite::initWithFile(const std::string& file) {
    Texture* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    return initWithTexture(t);
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    Texture* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    return initWithTexture(t, rect);
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!texture) return false;
    return initWithTexture(texture, Rect({0, 0}, texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture* texture, const Rect& rect, bool rotated) {
    if (!texture) return false;
    setTexture(texture);
    // Replaces the whole-texture rectangle that setTexture picks when the old one was empty.
    setTextureRect(rect, rotated, rect.size);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return false;
    setDisplayFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

// Null is allowed: it drops the texture but keeps the rectangle, which a later texture then
// reuses.
void Sprite::setTexture(Texture* texture) {
    if (texture == texture_) return;
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    if (texture_ && rect_.size.width <= 0 && rect_.size.height <= 0)
        setTextureRect(Rect({0, 0}, texture_->getContentSize()));
}

void Sprite::setTexture(const std::string& file) {
    if (Texture* t = TextureCache::getInstance()->addImage(file)) setTexture(t);
}

void Sprite::setTextureRect(const Rect& rect) { setTextureRect(rect, false, rect.size); }

// Clears the trim offset, which belonged to the previous frame. A caller with a new offset must
// store it after this call, as setDisplayFrame does.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    rect_ = rect;
    rotated_ = rotated;
    frameOffset_ = {};
    setContentSize(untrimmedSize);
}

void Sprite::setDisplayFrame(SpriteFrame* frame) {
    if (!frame) return;
    setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    frameOffset_ = frame->getOffset();
}

void Sprite::setSpriteFrame(const std::string& name) {
    setDisplayFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

// The content size goes in as the original size, because the sprite doesn't store that separately.
SpriteFrame* Sprite::getDisplayFrame() const {
    return texture_ ? SpriteFrame::create(texture_, rect_, rotated_, frameOffset_, getContentSize()) : nullptr;
}

// Rotation, offset and original size are not compared; the same texture and rectangle are enough.
bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    return frame && frame->getTexture() == texture_ && frame->getRect() == rect_;
}

bool Sprite::computeQuad(const AffineTransform& t, Vertex out[4]) const {
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return false;
    const Size cs = getContentSize();
    // Trimmed frames sit inside the original size, moved by their offset.
    float x0 = frameOffset_.x + (cs.width - rect_.size.width) / 2;
    // For a 60x40 rectangle in a 100x80 original with offset (5, -10), x0 is 5 + 20 = 25 and y0 is
    // -10 + 20 = 10. Its centre is then (55, 30), which is the original's centre (50, 40) plus the
    // offset.
    float y0 = frameOffset_.y + (cs.height - rect_.size.height) / 2;
    float x1 = x0 + rect_.size.width, y1 = y0 + rect_.size.height;
    float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    Vec2 uv[4];  // bl, br, tl, tr
    if (!rotated_) {
        float l = rect_.getMinX() / tw, r = rect_.getMaxX() / tw;
        float top = rect_.getMinY() / th, bot = rect_.getMaxY() / th;
        uv[0] = {l, bot}, uv[1] = {r, bot}, uv[2] = {l, top}, uv[3] = {r, top};
    } else {
        // Stored turned clockwise: the region is rect.h wide and rect.w high.
        float l = rect_.getMinX() / tw, r = (rect_.getMinX() + rect_.size.height) / tw;
        // A 60x40 picture stored at (10, 20) thus covers x 10 to 50 and y 20 to 80. The clockwise
        // turn put its bottom-left corner at the region's top left, so uv[0] takes (l, top), and
        // its bottom-right corner at the region's bottom left.
        float top = rect_.getMinY() / th, bot = (rect_.getMinY() + rect_.size.width) / th;
        uv[0] = {l, top}, uv[1] = {l, bot}, uv[2] = {r, top}, uv[3] = {r, bot};
    }
    // Swapping after the rotation step keeps flips in the picture's own axes, whichever way it is
    // stored.
    if (flipX_) {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (flipY_) {
        std::swap(uv[0], uv[2]);
        std::swap(uv[1], uv[3]);
    }
    Color4B c = drawutil::nodeColor(*this);
    out[0] = {t.apply({x0, y0}), c, uv[0]};
    out[1] = {t.apply({x1, y0}), c, uv[1]};
    out[2] = {t.apply({x0, y1}), c, uv[2]};
    out[3] = {t.apply({x1, y1}), c, uv[3]};
    return true;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    GLRenderer* gl = drawutil::gl(renderer);
    if (!gl) return;
    Vertex q[4];
    if (computeQuad(transform, q)) gl->drawQuad(texture_, q, blend_);
}

}  // namespace ve
