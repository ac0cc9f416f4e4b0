#pragma once

#include "engine/core/Ref.h"
#include "engine/platform/InputMethodDelegate.h"
#include "engine/ui/Widget.h"

namespace ve {

class Label;

// An editable one-line text. A tap that ends inside attaches it to the input
// method; typed text is appended up to the maximum length (in UTF-8
// characters), "\n" detaches. The placeholder shows while the text is empty;
// password mode shows one dot per character. Touch-enabled from creation.
class TextFieldWidget : public Widget, public InputMethodDelegate {
public:
    static TextFieldWidget* create();
    static TextFieldWidget* create(const std::string& placeholder, const std::string& font, float fontSize);
    bool init() override;
    bool init(const std::string& placeholder, const std::string& font, float fontSize);

    void setText(const std::string& text);
    const std::string& getStringValue() const { return text_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setFontName(const std::string& font);
    void setFontSize(float size);
    void setTextColor(const Color3B& c) { textColor_ = c; }
    void setPlaceHolderColor(const Color3B& c) { placeholderColor_ = c; }
    // 0: unlimited.
    void setMaxLength(int chars) { maxLength_ = chars < 0 ? 0 : chars; }
    int getMaxLength() const { return maxLength_; }
    void setPasswordEnabled(bool on);
    bool isPasswordEnabled() const { return password_; }
    bool isAttached() const { return attached_; }

    void handleTouchEnded(const Vec2& worldPoint, bool inside) override;

    void didAttach() override { attached_ = true; }
    void didDetach() override { attached_ = false; }
    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    std::string getContentText() override { return text_; }

    const char* getTypeName() const override { return "TextField"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;
    void onExit() override;

private:
    void refresh();

    RefPtr<Label> label_;
    std::string text_;
    std::string placeholder_;
    Color3B textColor_;
    Color3B placeholderColor_{160, 160, 160};
    int maxLength_ = 0;
    bool password_ = false;
    bool attached_ = false;
};

}  // namespace ve
