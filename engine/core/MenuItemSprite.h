#pragma once

#include "engine/core/MenuItem.h"

namespace ve {

// A menu item shown by any nodes: normal, selected (falls back to normal) and
// disabled (falls back to normal). The images become children at (0, 0) with
// anchor (0, 0); the item takes the normal image's content size.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr);
    template <class T, class U>
    static MenuItemSprite* create(Node* normal, Node* selected, T* target, void (U::*sel)(Ref*)) {
        return createWithCallback(normal, selected, nullptr, Callback<Ref*>(target, sel));
    }
    template <class T, class U>
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, T* target,
                                  void (U::*sel)(Ref*)) {
        return createWithCallback(normal, selected, disabled, Callback<Ref*>(target, sel));
    }
    static MenuItemSprite* createWithCallback(Node* normal, Node* selected, Node* disabled,
                                              const Callback<Ref*>& cb);
    bool init() override { return initWithNormalSprite(nullptr, nullptr, nullptr, {}); }
    virtual bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback<Ref*>& cb);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_; }
    Node* getSelectedImage() const { return selectedImage_; }
    Node* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool on) override;

private:
    void replaceImage(Node*& slot, Node* image);
    void updateImagesVisibility();

    Node* normal_ = nullptr;
    Node* selectedImage_ = nullptr;
    Node* disabled_ = nullptr;
};

}  // namespace ve
