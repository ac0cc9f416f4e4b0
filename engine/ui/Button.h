#pragma once

#include <memory>

#include "engine/core/Ref.h"
#include "engine/ui/Widget.h"

namespace ve {

class Label;
class WidgetImage;

// A button: normal, pressed and disabled pictures and a centred title.
// Shows the pressed picture while a touch is held inside it, the disabled one
// while disabled or not bright; a missing pressed or disabled picture falls
// back to the normal one. Touch-enabled from creation.
class Button : public Widget {
public:
    static Button* create();
    static Button* create(const std::string& normal, const std::string& pressed = "",
                          const std::string& disabled = "", TextureType type = TextureType::File);
    Button();
    ~Button() override;
    bool init() override;
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled,
              TextureType type);

    // "" leaves that look empty (falls back to normal).
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureType type = TextureType::File);
    void loadTextureNormal(const std::string& name, TextureType type = TextureType::File);
    void loadTexturePressed(const std::string& name, TextureType type = TextureType::File);
    void loadTextureDisabled(const std::string& name, TextureType type = TextureType::File);
    const std::string& getTextureNormalName() const;
    const std::string& getTexturePressedName() const;
    const std::string& getTextureDisabledName() const;

    // On (the default): the button takes its normal picture's size. Off: the
    // pictures are stretched (or nine-sliced) to the button's size.
    void setSizeFromTexture(bool on);
    bool isSizeFromTexture() const { return sizeFromTexture_; }
    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return scale9_; }
    void setCapInsets(const Rect& insets);

    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    void setTitleFontName(const std::string& font);
    const std::string& getTitleFontName() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleColor(const Color3B& color);
    const Color3B& getTitleColor() const { return titleColor_; }
    // Null until a title is set.
    Label* getTitleRenderer() const { return title_.get(); }

    // Which picture is showing now.
    enum class Showing { Normal, Pressed, Disabled };
    Showing getShowing() const;

    const char* getTypeName() const override { return "Button"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    void onSizeChanged() override;

private:
    WidgetImage* imageFor(Showing s) const;
    void adaptSize();
    void layoutTitle();
    Label* ensureTitle();

    std::unique_ptr<WidgetImage> normal_, pressed_, disabled_;
    RefPtr<Label> title_;
    std::string titleFont_;
    float titleSize_ = 20;
    Color3B titleColor_;
    bool sizeFromTexture_ = true;
    bool scale9_ = false;
    bool adapting_ = false;
};

}  // namespace ve
