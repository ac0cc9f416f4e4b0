/*
 * Makes a label editable: the entered text lives in the Label's own string, while displayedText()
 * and displayedTextColor() decide what is shown in its place. Keyboard input arrives through
 * insertText() and deleteBackward(), which ask the delegate first and change the string only if it
 * declines.
 */
#include "engine/render/TextFieldTTF.h"

#include "engine/core/Utf8.h"
#include "engine/render/TextFieldDelegate.h"

namespace ve {

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                     float fontSize) {
    return textFieldWithPlaceHolder(placeholder, {}, TextHAlignment::LEFT, fontName, fontSize);
}

TextFieldTTF* TextFieldTTF::textFieldWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                     TextHAlignment alignment, const std::string& fontName,
                                                     float fontSize) {
    auto* t = new TextFieldTTF();
    t->initWithPlaceHolder(placeholder, dimensions, alignment, fontName, fontSize);
    t->autorelease();
    return t;
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                       TextHAlignment alignment, const std::string& fontName, float fontSize) {
    // Set before the label is initialised, so that a displayedText() call made during that setup
    // already finds it.
    placeholder_ = placeholder;
    return initWithString("", fontName, fontSize, dimensions, alignment, TextVAlignment::TOP);
}

void TextFieldTTF::setString(const std::string& text) {
    if (text == getString()) return;
    Label::setString(text);
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    // The placeholder shows only while the text is empty; otherwise the picture does not depend on
    // it.
    if (getString().empty()) updateTexture();
}

void TextFieldTTF::setColorSpaceHolder(const Color3B& c) { placeholderColor_ = c; }

void TextFieldTTF::setSecureTextEntry(bool on) {
    if (secure_ == on) return;
    secure_ = on;
    updateTexture();
}

size_t TextFieldTTF::getCharCount() const { return Utf8::count(getString()); }

// The placeholder is returned before the secure check, so it stays readable in a secure field.
// Bullets are built in a member because a reference is returned; the next call overwrites them.
const std::string& TextFieldTTF::displayedText() const {
    const std::string& text = Label::displayedText();
    if (text.empty()) return placeholder_;
    if (!secure_) return text;
    shown_.clear();
    for (size_t i = 0; i < Utf8::count(text); ++i) shown_ += "\xE2\x80\xA2";
    return shown_;
}

Color3B TextFieldTTF::displayedTextColor() const {
    return getString().empty() ? placeholderColor_ : Label::displayedTextColor();
}

// The delegate returns true to refuse, hence the negation; without a delegate attaching is
// allowed.
bool TextFieldTTF::canAttach() { return !(delegate_ && delegate_->onTextFieldAttachWithIME(this)); }

bool TextFieldTTF::canDetach() { return !(delegate_ && delegate_->onTextFieldDetachWithIME(this)); }

// Handles input up to the first newline as text and the newline as the return key: "ab\ncd" adds
// "ab", then detaches, and "cd" is dropped. If the delegate takes the text part, the newline is
// not processed.
void TextFieldTTF::insertText(const char* text, size_t len) {
    if (!text || len == 0) return;
    std::string in(text, len);
    size_t nl = in.find('\n');
    std::string before = nl == std::string::npos ? in : in.substr(0, nl);
    if (!before.empty()) {
        if (delegate_ && delegate_->onTextFieldInsertText(this, before.c_str(), before.size())) return;
        Label::setString(getString() + before);
    }
    if (nl == std::string::npos) return;
    if (delegate_ && delegate_->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextFieldTTF::deleteBackward() {
    const std::string& s = getString();
    if (s.empty()) return;
    // Finds where the last character starts, so that a multi-byte one goes whole: for "aé", three
    // bytes in UTF-8, cut is 1 and the delegate is handed two bytes.
    const size_t cut = Utf8::previous(s, s.size());
    if (delegate_ && delegate_->onTextFieldDeleteBackward(this, s.c_str() + cut, s.size() - cut)) return;
    Label::setString(s.substr(0, cut));
}

}  // namespace ve
