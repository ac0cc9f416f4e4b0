/*
 * Shows a single picture by passing loading, slicing and drawing to a WidgetImage and keeping that
 * image and the widget's size in step. Each setter ends in adaptSize, which either sizes the
 * widget from the picture or fits the picture to the widget. Size changes made from elsewhere
 * arrive through onSizeChanged.
 */
#include "engine/ui/ImageView.h"

#include "engine/ui/WidgetImage.h"

namespace ve {

ImageView* ImageView::create() { return createAutoreleased<ImageView>(); }
ImageView* ImageView::create(const std::string& name, TextureType type) {
    return createAutoreleased<ImageView>(name, type);
}

ImageView::ImageView() : image_(std::make_unique<WidgetImage>()) {}
ImageView::~ImageView() = default;

bool ImageView::init() { return Widget::init(); }

bool ImageView::init(const std::string& name, TextureType type) {
    if (!init()) return false;
    loadTexture(name, type);
    return true;
}

void ImageView::loadTexture(const std::string& name, TextureType type) {
    image_->load(name, type);
    adaptSize();
}

const std::string& ImageView::getTextureName() const { return image_->getName(); }
bool ImageView::hasTexture() const { return image_->isLoaded(); }

void ImageView::setSizeFromTexture(bool on) {
    sizeFromTexture_ = on;
    adaptSize();
}

void ImageView::setScale9Enabled(bool on) {
    scale9_ = on;
    image_->setScale9(on);
    adaptSize();
}

void ImageView::setCapInsets(const Rect& insets) {
    image_->setCapInsets(insets);
    adaptSize();
}

void ImageView::adaptSize() {
    // Nine-slicing forces stretching even while size-from-texture is on, so the widget then keeps
    // its own size.
    bool stretch = scale9_ || !sizeFromTexture_;
    image_->setStretch(stretch);
    if (!stretch && image_->isLoaded()) {
        // While the flag is set, onSizeChanged skips its layout; the call after this block does it
        // once, with the final size.
        adapting_ = true;
        setContentSize(image_->getOriginalSize());
        adapting_ = false;
    }
    image_->layout(getContentSize());
}

void ImageView::onSizeChanged() {
    if (!adapting_) image_->layout(getContentSize());
}

void ImageView::draw(Renderer* renderer, const AffineTransform& transform) {
    image_->draw(renderer, transform, getDisplayedColor(), getDisplayedOpacity());
}

}  // namespace ve
