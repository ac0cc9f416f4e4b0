#pragma once

#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widget.h"

namespace ve {

class Node;
class Renderer;
class Sprite;

// One picture of a widget (a button look, an image, a bar): a sprite, or a
// nine-slice sprite when cap insets are set, sized to the widget's box.
// Not a child of the widget, so the widget's children stay the designer's.
class WidgetImage {
public:
    // "" clears the picture. False (the texture loader logs why) when it cannot be found.
    bool load(const std::string& name, TextureType type);
    void clear();
    bool isLoaded() const { return node_ != nullptr; }
    const std::string& getName() const { return name_; }
    TextureType getType() const { return type_; }
    // The picture's own size; zero when nothing is loaded.
    Size getOriginalSize() const { return original_; }

    // Stretched to fill the box given to layout(); otherwise drawn at its own size, centred.
    void setStretch(bool on) { stretch_ = on; }
    // Nine-slice to the box instead of scaling (cap insets: the stretchable middle;
    // empty means the middle third).
    void setScale9(bool on);
    void setCapInsets(const Rect& insets);
    // Places the picture in a box of this size (widget space).
    void layout(const Size& box);
    // Only the left `fraction` (right when `fromRight`) of the picture shows.
    void setCrop(float fraction, bool fromRight);

    void draw(Renderer* renderer, const AffineTransform& widgetTransform, const Color3B& color, uint8_t opacity);
    Node* getNode() const { return node_.get(); }

private:
    void rebuild();
    bool createSprite();

    std::string name_;
    TextureType type_ = TextureType::File;
    RefPtr<Node> node_;
    Sprite* sprite_ = nullptr;  // node_ when it is a plain sprite
    Rect fullRect_;
    bool rotated_ = false;
    bool cropApplied_ = false;
    Size original_;
    Size box_;
    bool stretch_ = false;
    bool scale9_ = false;
    Rect capInsets_;
    float crop_ = 1;
    bool cropRight_ = false;
};

}  // namespace ve
