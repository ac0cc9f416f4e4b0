/*
 * Implements a clickable item with one callback, and a variant that shows one of up to three child
 * nodes depending on its state. The state flags live in the base class; the variant's overrides
 * set the flag through the base first and then recompute which image is visible. Swapping an image
 * at run time takes the same path as initialisation.
 */
#include "engine/core/MenuItem.h"

#include "engine/core/MenuItemSprite.h"

namespace ve {

MenuItem* MenuItem::create() {
    return createAutoreleased<MenuItem>();
}

MenuItem* MenuItem::createWithCallback(const Callback<Ref*>& cb) {
    auto* item = new MenuItem;
    if (!item->initWithCallback(cb)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItem::initWithCallback(const Callback<Ref*>& cb) {
    setAnchorPoint({0.5f, 0.5f});
    // Node leaves cascading off by default; without it, fading or tinting the item would not reach
    // child nodes such as its images.
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    callback_ = cb;
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The callback may remove this item from its parent, which drops a reference; this one keeps
    // the item alive until the call returns.
    RefPtr<MenuItem> keep(this);
    Callback<Ref*> cb = callback_;  // the callback may replace itself
    cb(this);
}

// --- MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled) {
    return createWithCallback(normal, selected, disabled, {});
}

MenuItemSprite* MenuItemSprite::createWithCallback(Node* normal, Node* selected, Node* disabled,
                                                   const Callback<Ref*>& cb) {
    auto* item = new MenuItemSprite;
    if (!item->initWithNormalSprite(normal, selected, disabled, cb)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          const Callback<Ref*>& cb) {
    MenuItem::initWithCallback(cb);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(Node*& slot, Node* image) {
    // Setting the same node again must stop here, since the next step would remove it and clean it
    // up.
    if (image == slot) return;
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // addChild ignores a node that still has a parent, so it is detached first, without
        // cleanup so its actions and schedules survive.
        if (image->getParent()) image->removeFromParentAndCleanup(false);
        image->setAnchorPoint({0, 0});
        image->setPosition(0, 0);
        addChild(image);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    replaceImage(normal_, image);
    if (normal_) setContentSize(normal_->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    replaceImage(selectedImage_, image);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    replaceImage(disabled_, image);
    updateImagesVisibility();
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool on) {
    MenuItem::setEnabled(on);
    updateImagesVisibility();
}

// Starts from the normal image and replaces it only when the state has an image of its own: a
// disabled item without a disabled image shows the normal one, even while selected.
void MenuItemSprite::updateImagesVisibility() {
    Node* shown = normal_;
    if (!isEnabled() && disabled_)
        shown = disabled_;
    else if (isEnabled() && isSelected() && selectedImage_)
        shown = selectedImage_;
    for (Node* n : {normal_, selectedImage_, disabled_})
        if (n) n->setVisible(n == shown);
}

}  // namespace ve
