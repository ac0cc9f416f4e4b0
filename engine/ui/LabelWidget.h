#pragma once

#include "engine/core/Ref.h"
#include "engine/render/TextAlignment.h"
#include "engine/ui/Widget.h"

namespace ve {

class Label;

// TrueType text. Its size follows the rendered text (or the text area when
// one is set). getStringValue() gives the text as loaded, so a screen can use
// a designer text as a printf format.
class LabelWidget : public Widget {
public:
    static LabelWidget* create();
    static LabelWidget* create(const std::string& text, const std::string& font, float fontSize);
    bool init() override;
    bool init(const std::string& text, const std::string& font, float fontSize);

    void setText(const std::string& text);
    void setString(const std::string& text) { setText(text); }
    const std::string& getStringValue() const;
    const std::string& getString() const { return getStringValue(); }

    void setFontName(const std::string& font);
    const std::string& getFontName() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setTextColor(const Color3B& color) { textColor_ = color; }
    const Color3B& getTextColor() const { return textColor_; }
    void setTextHorizontalAlignment(TextHAlignment a);
    void setTextVerticalAlignment(TextVAlignment a);
    // Zero: one line, as large as the text.
    void setTextAreaSize(const Size& size);

    Label* getRenderer() const { return label_.get(); }
    const char* getTypeName() const override { return "Label"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    void fitSize();

    RefPtr<Label> label_;
    Color3B textColor_;
};

}  // namespace ve
