#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace ve {

class Texture;

// A rectangle of a texture (pixels, y from the top) shown as one picture.
// `rotated`: stored turned 90 degrees clockwise in the sheet. `offset` and
// `originalSize` describe trimmed frames (offset of the trimmed rectangle's
// centre from the original's centre, y up).
class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(Texture* texture, const Rect& rect, bool rotated = false, Vec2 offset = {},
                               Size originalSize = {});
    bool init(Texture* texture, const Rect& rect, bool rotated, Vec2 offset, Size originalSize);
    ~SpriteFrame() override;

    Texture* getTexture() const { return texture_; }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 getOffset() const { return offset_; }
    Size getOriginalSize() const { return originalSize_; }

private:
    Texture* texture_ = nullptr;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

}  // namespace ve
