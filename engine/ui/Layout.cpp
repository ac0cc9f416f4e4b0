/*
 * Draws a container's background: an optional solid colour first, then an optional picture over
 * it. The picture lives in a WidgetImage created in the constructor, so it can be laid out on a
 * size change even when nothing is loaded. Each change of picture, cap insets or size lays it out
 * again for the current content size.
 */
#include "engine/ui/Layout.h"

#include "engine/render/GLRenderer.h"
#include "engine/ui/WidgetImage.h"

namespace ve {

Layout* Layout::create() { return createAutoreleased<Layout>(); }

Layout::Layout() : bgImage_(std::make_unique<WidgetImage>()) {}
Layout::~Layout() = default;

bool Layout::init() {
    if (!Widget::init()) return false;
    setAnchorPoint(Vec2(0, 0));
    return true;
}

void Layout::setBackGroundImage(const std::string& name, TextureType type) {
    bgImage_->load(name, type);
    bgImage_->setStretch(true);
    bgImage_->layout(getContentSize());
}

void Layout::setBackGroundImageCapInsets(const Rect& insets) {
    // A positive width or height turns slicing on; insets of zero size turn it off again, whatever
    // their x and y.
    bgImage_->setScale9(insets.size.width > 0 || insets.size.height > 0);
    bgImage_->setCapInsets(insets);
    bgImage_->layout(getContentSize());
}

bool Layout::hasBackGroundImage() const { return bgImage_->isLoaded(); }

void Layout::onSizeChanged() { bgImage_->layout(getContentSize()); }

void Layout::draw(Renderer* renderer, const AffineTransform& transform) {
    uint8_t opacity = getDisplayedOpacity();
    if (colorEnabled_) {
        // Solid rectangles need a GLRenderer; with another renderer the colour is skipped and the
        // picture is still drawn.
        if (auto* gl = dynamic_cast<GLRenderer*>(renderer)) {
            const Size& s = getContentSize();
            Color3B c = getDisplayedColor();
            // Multiplies two bytes and scales to 0..1, so 255 and 255 give 1 and 128 and 255 give
            // about 0.5.
            auto mul = [](uint8_t a, uint8_t b) { return float(a) * float(b) / (255.0f * 255.0f); };
            gl->drawSolidRect(Rect(0, 0, s.width, s.height), transform,
                              Color4F{mul(bgColor_.r, c.r), mul(bgColor_.g, c.g), mul(bgColor_.b, c.b),
                                      mul(bgOpacity_, opacity)});
        }
    }
    bgImage_->draw(renderer, transform, getDisplayedColor(), opacity);
}

}  // namespace ve
