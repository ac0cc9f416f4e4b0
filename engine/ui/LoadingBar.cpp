/*
 * Draws a picture cropped to a percentage, with one WidgetImage doing the work. Texture and
 * size-mode changes go through adaptSize, which settles the size, then the layout, then the crop.
 * Percent and direction changes only renew the crop.
 */
#include "engine/ui/LoadingBar.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/WidgetImage.h"

namespace ve {

LoadingBar* LoadingBar::create() { return createAutoreleased<LoadingBar>(); }

LoadingBar::LoadingBar() : image_(std::make_unique<WidgetImage>()) {}
// Defined here because unique_ptr needs the complete WidgetImage type to delete it.
LoadingBar::~LoadingBar() = default;

bool LoadingBar::init() { return Widget::init(); }

void LoadingBar::loadTexture(const std::string& name, TextureType type) {
    image_->load(name, type);
    adaptSize();
}

bool LoadingBar::hasTexture() const { return image_->isLoaded(); }

void LoadingBar::setPercent(float percent) {
    // NaN would pass through clamp, so non-finite values become 0. 150 gives 100, and 25 gives a
    // crop of 0.25.
    percent_ = std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
    image_->setCrop(percent_ / 100.0f, reverse_);
}

void LoadingBar::setReverse(bool fromRight) {
    reverse_ = fromRight;
    image_->setCrop(percent_ / 100.0f, reverse_);
}

void LoadingBar::setSizeFromTexture(bool on) {
    sizeFromTexture_ = on;
    adaptSize();
}

void LoadingBar::adaptSize() {
    image_->setStretch(!sizeFromTexture_);
    if (sizeFromTexture_ && image_->isLoaded()) {
        // setContentSize calls onSizeChanged; the flag stops a second layout there, as one follows
        // below.
        adapting_ = true;
        setContentSize(image_->getOriginalSize());
        adapting_ = false;
    }
    image_->layout(getContentSize());
    image_->setCrop(percent_ / 100.0f, reverse_);
}

void LoadingBar::onSizeChanged() {
    if (!adapting_) image_->layout(getContentSize());
}

void LoadingBar::draw(Renderer* renderer, const AffineTransform& transform) {
    image_->draw(renderer, transform, getDisplayedColor(), getDisplayedOpacity());
}

}  // namespace ve
