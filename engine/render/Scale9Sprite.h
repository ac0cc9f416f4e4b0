#pragma once

#include <string>

#include "engine/core/Node.h"
#include "engine/render/RenderTypes.h"

namespace ve {

class SpriteFrame;
class Texture;

// A nine-slice picture: corners keep their size, edges stretch along one axis,
// the centre along both. Cap insets give the centre slice in the picture's own
// pixels (y from the top); an empty rectangle means the middle third.
// Its content size is the preferred size. Anchor (0.5, 0.5).
class Scale9Sprite : public Node {
public:
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file, const Rect& rect = {}, const Rect& capInsets = {});
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = {});
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets = {});

    Scale9Sprite();
    ~Scale9Sprite() override;
    bool init() override { return true; }
    bool initWithTexture(Texture* texture, const Rect& rect, const Rect& capInsets);

    void setPreferredSize(const Size& s) { setContentSize(s); }
    Size getPreferredSize() const { return getContentSize(); }
    void setCapInsets(const Rect& insets);
    Rect getCapInsets() const { return caps_; }
    Size getOriginalSize() const { return rect_.size; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;
    // Node-space rectangles of the nine slices, bottom row first; false when empty.
    bool computeSlices(Rect out[9]) const;

private:
    Texture* texture_ = nullptr;
    Rect rect_;
    Rect caps_;
    BlendFunc blend_;
};

}  // namespace ve
