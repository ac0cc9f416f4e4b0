/*
 * Builds the three state images of a menu item from files or sprite frames. The create functions
 * lead to initWithFiles(), which turns each file name into a sprite or null and passes the results
 * to the base class with the callback.
 */
#include "engine/render/MenuItemImage.h"

#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace ve {

namespace {

Node* imageOrNull(const std::string& file) {
    // An empty name returns before any load is tried, so leaving an image out logs nothing here.
    if (file.empty()) return nullptr;
    Sprite* s = Sprite::create(file);
    // A sprite without a texture counts as no image, so the base class gets null instead of a
    // blank sprite.
    return s->getTexture() ? s : nullptr;
}

}  // namespace

MenuItemImage* MenuItemImage::create() { return createAutoreleased<MenuItemImage>(); }

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled) {
    return createWithCallback(normal, selected, disabled, {});
}

MenuItemImage* MenuItemImage::createWithCallback(const std::string& normal, const std::string& selected,
                                                 const std::string& disabled, const Callback<Ref*>& cb) {
    auto* item = new MenuItemImage();
    if (!item->initWithFiles(normal, selected, disabled, cb)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItemImage::initWithFiles(const std::string& normal, const std::string& selected,
                                  const std::string& disabled, const Callback<Ref*>& cb) {
    return initWithNormalSprite(imageOrNull(normal), imageOrNull(selected), imageOrNull(disabled), cb);
}

// A null frame is ignored and the current image stays; the two setters below follow the same rule.
void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) {
    if (frame) setNormalImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    if (frame) setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    if (frame) setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

}  // namespace ve
