/*
 * Holds a texture region with its trim data, and keeps one reference to the texture for as long as
 * it lives.
 */
#include "engine/render/SpriteFrame.h"

#include "engine/render/Texture.h"

namespace ve {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
    return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize) {
    if (!texture) return false;
    texture_ = texture;
    texture_->retain();
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    // An untrimmed frame may pass no size; the rectangle's own size is then used.
    originalSize_ = (originalSize.width > 0 && originalSize.height > 0) ? originalSize : rect.size;
    return true;
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

}  // namespace ve
