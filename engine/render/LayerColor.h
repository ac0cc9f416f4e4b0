#pragma once

#include "engine/core/Layer.h"
#include "engine/render/RenderTypes.h"

namespace ve {

// A layer filled with one colour; its opacity is the colour's alpha.
// Default size: the visible size.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float w);
    void changeHeight(float h);
    void changeWidthAndHeight(float w, float h);
    void setBlendFunc(BlendFunc b) { blend_ = b; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    BlendFunc blend_;
};

}  // namespace ve
