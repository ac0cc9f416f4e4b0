#pragma once

#include <string>

#include "engine/platform/InputMethodDelegate.h"
#include "engine/render/Label.h"

namespace ve {

class TextFieldDelegate;

// A TrueType label that takes keyboard text through the input method. Shows
// the placeholder (in its own colour) while empty. The return key ("\n")
// detaches it unless the delegate takes it.
class TextFieldTTF : public Label, public InputMethodDelegate {
public:
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize);
    static TextFieldTTF* textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize);
    bool initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextHAlignment alignment,
                             const std::string& fontName, float fontSize);

    // Not retained.
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }
    TextFieldDelegate* getDelegate() const { return delegate_; }

    // The entered text (not the placeholder).
    void setString(const std::string& text) override;
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setColorSpaceHolder(const Color3B& c);
    // Shows one bullet per character.
    void setSecureTextEntry(bool on);
    size_t getCharCount() const;

    // InputMethodDelegate
    bool canAttach() override;
    bool canDetach() override;
    void insertText(const char* text, size_t len) override;
    void deleteBackward() override;
    std::string getContentText() override { return getString(); }

protected:
    const std::string& displayedText() const override;
    Color3B displayedTextColor() const override;

private:
    TextFieldDelegate* delegate_ = nullptr;
    std::string placeholder_;
    Color3B placeholderColor_{127, 127, 127};
    bool secure_ = false;
    mutable std::string shown_;
};

}  // namespace ve
