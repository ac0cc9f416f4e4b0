/*
 * Builds and places the one picture a widget draws: a plain sprite that is scaled or cropped, or a
 * nine-slice that is resized. createSprite() makes the node from the stored name and notes its
 * unscaled size; sprite_ stays null for a nine-slice, and rebuild() picks its branch by that.
 * rebuild() derives size, position and crop from the stored settings, so it runs after a load and
 * after each change of box, crop, insets or nine-slice mode. draw() visits the node by hand, as no
 * parent does it.
 */
#include "engine/ui/WidgetImage.h"

#include <algorithm>

#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"

namespace ve {

bool WidgetImage::load(const std::string& name, TextureType type) {
    clear();
    if (name.empty()) return true;
    name_ = name;
    type_ = type;
    // A failed load keeps name_ and type_, so a later setScale9() tries the picture again; until
    // then node_ is null and draw() does nothing.
    if (!createSprite()) return false;
    rebuild();
    return true;
}

bool WidgetImage::createSprite() {
    if (scale9_) {
        Scale9Sprite* s9 = type_ == TextureType::Frame ? Scale9Sprite::createWithSpriteFrameName(name_, capInsets_)
                                                       : Scale9Sprite::create(name_, {}, capInsets_);
        node_.reset();
        sprite_ = nullptr;
        cropApplied_ = false;
        if (!s9 || s9->getOriginalSize().width <= 0) return false;
        original_ = s9->getOriginalSize();
        node_ = s9;
        return true;
    }
    Sprite* s = type_ == TextureType::Frame ? Sprite::createWithSpriteFrameName(name_) : Sprite::create(name_);
    node_.reset();
    sprite_ = nullptr;
    cropApplied_ = false;
    if (!s || !s->getTexture()) return false;  // the sprite has logged the missing picture
    sprite_ = s;
    fullRect_ = s->getTextureRect();
    rotated_ = s->isTextureRectRotated();
    original_ = s->getContentSize();
    node_ = s;
    return true;
}

void WidgetImage::clear() {
    name_.clear();
    node_.reset();
    sprite_ = nullptr;
    original_ = Size();
}

void WidgetImage::setScale9(bool on) {
    if (scale9_ == on) return;
    scale9_ = on;
    if (!name_.empty()) createSprite();
    rebuild();
}

void WidgetImage::setCapInsets(const Rect& insets) {
    capInsets_ = insets;
    if (auto* s9 = dynamic_cast<Scale9Sprite*>(node_.get())) s9->setCapInsets(insets);
    rebuild();
}

void WidgetImage::layout(const Size& box) {
    box_ = box;
    rebuild();
}

void WidgetImage::setCrop(float fraction, bool fromRight) {
    crop_ = std::clamp(fraction, 0.0f, 1.0f);
    cropRight_ = fromRight;
    rebuild();
}

void WidgetImage::rebuild() {
    // Without a node the settings just stay in their fields and take effect with the next load, so
    // the setters may be called before load().
    if (!node_) return;
    if (!sprite_) {
        // Nine-slice: resized, never scaled.
        Size box = (box_.width > 0 && box_.height > 0) ? box_ : original_;
        static_cast<Scale9Sprite*>(node_.get())->setPreferredSize(box);
        node_->setAnchorPoint(Vec2(0.5f, 0.5f));
        node_->setPosition(Vec2(box.width / 2, box.height / 2));
        return;
    }
    Size box = box_;
    if (!stretch_ || box.width <= 0 || box.height <= 0) box = original_;
    float sx = original_.width > 0 ? box.width / original_.width : 1;
    float sy = original_.height > 0 ? box.height / original_.height : 1;
    // An unstretched picture 40 wide in a box 100 wide gets an offset of 30, which centres it.
    Vec2 offset((box_.width - box.width) / 2, (box_.height - box.height) / 2);
    if (!stretch_ && (box_.width <= 0 || box_.height <= 0)) offset = Vec2();

    // Rotated sheet frames are not cropped: their pixel rectangle runs the other way.
    if (crop_ < 1 && !rotated_) {
        Rect r = fullRect_;
        // A crop of 0.25 on a rectangle 200 wide keeps w = 50; from the right, the origin moves by
        // 150. The scale still comes from the full width, so at sx = 2 those 50 are drawn 100
        // wide, a quarter of the 400 wide box.
        float w = r.size.width * crop_;
        if (cropRight_) r.origin.x += r.size.width - w;
        r.size.width = w;
        sprite_->setTextureRect(r, false, r.size);
        cropApplied_ = true;
        sprite_->setAnchorPoint(Vec2(cropRight_ ? 1.0f : 0.0f, 0.5f));
        sprite_->setPosition(offset + Vec2(cropRight_ ? box.width : 0, box.height / 2));
    } else {
        // setTextureRect() has replaced the sprite's full rectangle, so showing the whole picture
        // again means making the sprite anew.
        if (cropApplied_ && !createSprite()) return;
        sprite_->setAnchorPoint(Vec2(0.5f, 0.5f));
        sprite_->setPosition(offset + Vec2(box.width / 2, box.height / 2));
    }
    sprite_->setScaleX(sx);
    sprite_->setScaleY(sy);
    sprite_->setVisible(crop_ > 0);
}

void WidgetImage::draw(Renderer* renderer, const AffineTransform& widgetTransform, const Color3B& color,
                       uint8_t opacity) {
    if (!node_) return;
    node_->setColor(color);
    node_->setOpacity(opacity);
    node_->visit(renderer, widgetTransform);
}

}  // namespace ve
