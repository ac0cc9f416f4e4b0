/*
 * Wraps a Label in a widget whose size follows it: changes of text, font or text area go to the
 * label and are followed by fitSize. The label is created in init and used here without a null
 * check, so init must succeed before the text can be changed or drawn. The text colour stays in
 * the widget and is combined with the displayed colour at each draw.
 */
#include "engine/ui/LabelWidget.h"

#include "engine/render/Label.h"

namespace ve {

LabelWidget* LabelWidget::create() { return createAutoreleased<LabelWidget>(); }
LabelWidget* LabelWidget::create(const std::string& text, const std::string& font, float fontSize) {
    return createAutoreleased<LabelWidget>(text, font, fontSize);
}

// Goes through the full init so that a widget made without arguments also has a label, empty and
// at size 20.
bool LabelWidget::init() { return init("", "", 20); }

bool LabelWidget::init(const std::string& text, const std::string& font, float fontSize) {
    // Names the base class explicitly: a plain init() would come back to this overload and never
    // end.
    if (!Widget::init()) return false;
    label_ = Label::create(text, font, fontSize, {}, TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (!label_) return false;
    fitSize();
    return true;
}

void LabelWidget::setText(const std::string& text) {
    label_->setString(text);
    fitSize();
}

const std::string& LabelWidget::getStringValue() const { return label_->getString(); }

void LabelWidget::setFontName(const std::string& font) {
    label_->setFontName(font);
    fitSize();
}

const std::string& LabelWidget::getFontName() const { return label_->getFontName(); }

void LabelWidget::setFontSize(float size) {
    label_->setFontSize(size);
    fitSize();
}

float LabelWidget::getFontSize() const { return label_->getFontSize(); }

void LabelWidget::setTextHorizontalAlignment(TextHAlignment a) { label_->setHorizontalAlignment(a); }
void LabelWidget::setTextVerticalAlignment(TextVAlignment a) { label_->setVerticalAlignment(a); }

void LabelWidget::setTextAreaSize(const Size& size) {
    label_->setDimensions(size);
    fitSize();
}

void LabelWidget::fitSize() {
    const Size& s = label_->getContentSize();
    setContentSize(s);
    label_->setAnchorPoint(Vec2(0.5f, 0.5f));
    label_->setPosition(Vec2(s.width / 2, s.height / 2));
}

void LabelWidget::draw(Renderer* renderer, const AffineTransform& transform) {
    Color3B c = getDisplayedColor();
    // Widens before multiplying so the product fits; 200 and 128 give 25600 / 255 = 100, and 255
    // leaves the other value unchanged.
    auto mul = [](uint8_t a, uint8_t b) { return uint8_t(unsigned(a) * b / 255); };
    label_->setColor(Color3B{mul(textColor_.r, c.r), mul(textColor_.g, c.g), mul(textColor_.b, c.b)});
    label_->setOpacity(getDisplayedOpacity());
    label_->visit(renderer, transform);
}

}  // namespace ve
