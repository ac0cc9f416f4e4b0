/*
 * Keeps an editable UTF-8 string and mirrors it into a private Label. Changes to the text,
 * placeholder, font or password mode end in refresh(), which picks the string to show and centres
 * it, while draw() applies the colours. A touch ending inside attaches the field to the input
 * method, which then edits through insertText() and deleteBackward() until a newline or onExit()
 * detaches it.
 */
#include "engine/ui/TextFieldWidget.h"

#include "engine/core/Utf8.h"
#include "engine/render/Label.h"

namespace ve {

TextFieldWidget* TextFieldWidget::create() { return createAutoreleased<TextFieldWidget>(); }
TextFieldWidget* TextFieldWidget::create(const std::string& placeholder, const std::string& font, float fontSize) {
    return createAutoreleased<TextFieldWidget>(placeholder, font, fontSize);
}

bool TextFieldWidget::init() { return init("", "", 20); }

bool TextFieldWidget::init(const std::string& placeholder, const std::string& font, float fontSize) {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    placeholder_ = placeholder;
    label_ = Label::create("", font, fontSize, {}, TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (!label_) return false;
    refresh();
    return true;
}

void TextFieldWidget::setText(const std::string& text) {
    text_ = maxLength_ > 0 ? text.substr(0, Utf8::prefix(text, size_t(maxLength_))) : text;
    refresh();
}

void TextFieldWidget::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refresh();
}

void TextFieldWidget::setFontName(const std::string& font) {
    label_->setFontName(font);
    refresh();
}

void TextFieldWidget::setFontSize(float size) {
    label_->setFontSize(size);
    refresh();
}

void TextFieldWidget::setPasswordEnabled(bool on) {
    password_ = on;
    refresh();
}

void TextFieldWidget::handleTouchEnded(const Vec2& worldPoint, bool inside) {
    // Holds a reference because a touch listener may release the field during the base call;
    // touchability is checked afterwards for the same reason.
    RefPtr<Widget> keep(this);
    Widget::handleTouchEnded(worldPoint, inside);
    if (inside && isTouchable()) attachWithIME();
}

void TextFieldWidget::insertText(const char* text, size_t len) {
    std::string in(text, len);
    size_t nl = in.find('\n');
    // Only the part before the first newline is kept: "ab\ncd" appends "ab", then detaches.
    if (nl != std::string::npos) in.resize(nl);
    if (maxLength_ > 0) {
        size_t have = Utf8::count(text_);
        // setMaxLength() does not trim existing text, so have may exceed the limit; the test stops
        // the unsigned subtraction from wrapping. With limit 5 and 3 characters present, "wxyz" is
        // cut to "wx".
        size_t room = have >= size_t(maxLength_) ? 0 : size_t(maxLength_) - have;
        in.resize(Utf8::prefix(in, room));
    }
    text_ += in;
    refresh();
    if (nl != std::string::npos) detachWithIME();
}

void TextFieldWidget::deleteBackward() {
    if (text_.empty()) return;
    // Erases from the start of the last character to the end, so a multi-byte character goes
    // whole.
    text_.erase(Utf8::previous(text_, text_.size()));
    refresh();
}

void TextFieldWidget::refresh() {
    if (!label_) return;
    if (text_.empty()) {
        label_->setString(placeholder_);
    } else if (password_) {
        std::string dots;
        // Counts characters, not bytes: a two-byte "é" gives one dot.
        for (size_t i = 0, n = Utf8::count(text_); i < n; ++i) dots += "\xE2\x80\xA2";
        label_->setString(dots);
    } else {
        label_->setString(text_);
    }
    // The field keeps its designed size; an unsized field takes its text's.
    if (getContentSize().width <= 0 || getContentSize().height <= 0) setContentSize(label_->getContentSize());
    const Size& s = getContentSize();
    label_->setAnchorPoint(Vec2(0.5f, 0.5f));
    label_->setPosition(Vec2(s.width / 2, s.height / 2));
}

void TextFieldWidget::draw(Renderer* renderer, const AffineTransform& transform) {
    Color3B base = text_.empty() ? placeholderColor_ : textColor_;
    Color3B c = getDisplayedColor();
    // Scales one channel by another within 0..255: 160 and 128 give 20480 / 255 = 80.
    auto mul = [](uint8_t a, uint8_t b) { return uint8_t(unsigned(a) * b / 255); };
    label_->setColor(Color3B{mul(base.r, c.r), mul(base.g, c.g), mul(base.b, c.b)});
    label_->setOpacity(getDisplayedOpacity());
    label_->visit(renderer, transform);
}

void TextFieldWidget::onExit() {
    if (attached_) detachWithIME();
    Widget::onExit();
}

}  // namespace ve
