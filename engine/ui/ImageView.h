#pragma once

#include <memory>

#include "engine/ui/Widget.h"

namespace ve {

class WidgetImage;

// One picture. Without a picture it is an invisible marker of its size.
class ImageView : public Widget {
public:
    static ImageView* create();
    static ImageView* create(const std::string& name, TextureType type = TextureType::File);
    ImageView();
    ~ImageView() override;
    bool init() override;
    bool init(const std::string& name, TextureType type);

    // With size-from-texture on (the default) the widget takes the picture's size.
    void loadTexture(const std::string& name, TextureType type = TextureType::File);
    const std::string& getTextureName() const;
    bool hasTexture() const;

    // Off: the picture is stretched to the widget's size.
    void setSizeFromTexture(bool on);
    bool isSizeFromTexture() const { return sizeFromTexture_; }
    // Nine-slice the picture to the widget's size.
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return scale9_; }
    void setCapInsets(const Rect& insets);

    const char* getTypeName() const override { return "ImageView"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;

private:
    void adaptSize();

    std::unique_ptr<WidgetImage> image_;
    bool sizeFromTexture_ = true;
    bool scale9_ = false;
    bool adapting_ = false;
};

}  // namespace ve
