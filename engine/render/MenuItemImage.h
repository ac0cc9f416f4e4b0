/*
 * Offers several ways to create an image-based menu item, differing in whether a disabled image
 * and a target with a member function are given. The forms that take images end in
 * createWithCallback(), so the loading rules live in one place, while the images themselves are
 * held through the base class.
 */
#pragma once

#include <string>

#include "engine/core/MenuItemSprite.h"

namespace ve {

class SpriteFrame;

// A menu item whose images are sprites loaded from image files ("" = none).
// Missing files leave that image out (one log line each).
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled = "");
    // T and U are separate so that the member function may belong to a base class of the target's
    // type.
    template <class T, class U>
    static MenuItemImage* create(const std::string& normal, const std::string& selected, T* target,
                                 void (U::*sel)(Ref*)) {
        return createWithCallback(normal, selected, "", Callback<Ref*>(target, sel));
    }
    template <class T, class U>
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, T* target, void (U::*sel)(Ref*)) {
        return createWithCallback(normal, selected, disabled, Callback<Ref*>(target, sel));
    }
    static MenuItemImage* createWithCallback(const std::string& normal, const std::string& selected,
                                             const std::string& disabled, const Callback<Ref*>& cb);

    // Starts with no images and an empty callback; the frame setters below can supply images
    // later.
    bool init() override { return initWithNormalSprite(nullptr, nullptr, nullptr, {}); }
    bool initWithFiles(const std::string& normal, const std::string& selected, const std::string& disabled,
                       const Callback<Ref*>& cb);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

}  // namespace ve
