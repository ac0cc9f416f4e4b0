/*
 * Wraps a LabelBMFont in a widget that takes the label's size after a change of text or font. The
 * text is kept here too, so it can be set before a font file is and is handed to the label when
 * one is created. With no label, the widget keeps its size and draws nothing.
 */
#include "engine/ui/LabelBMFontWidget.h"

#include "engine/render/LabelBMFont.h"

namespace ve {

LabelBMFontWidget* LabelBMFontWidget::create() { return createAutoreleased<LabelBMFontWidget>(); }
LabelBMFontWidget* LabelBMFontWidget::create(const std::string& text, const std::string& fntFile) {
    return createAutoreleased<LabelBMFontWidget>(text, fntFile);
}

bool LabelBMFontWidget::init() { return Widget::init(); }

bool LabelBMFontWidget::init(const std::string& text, const std::string& fntFile) {
    if (!init()) return false;
    text_ = text;
    setFntFile(fntFile);
    return true;
}

void LabelBMFontWidget::setFntFile(const std::string& fntFile) {
    fntFile_ = fntFile;
    // Builds the label from text_, so init has to store the text before it calls this method.
    label_ = fntFile.empty() ? nullptr : LabelBMFont::create(text_, fntFile);
    fitSize();
}

void LabelBMFontWidget::setText(const std::string& text) {
    text_ = text;
    if (label_) label_->setString(text);
    fitSize();
}

void LabelBMFontWidget::fitSize() {
    if (!label_) return;
    const Size& s = label_->getContentSize();
    setContentSize(s);
    label_->setAnchorPoint(Vec2(0.5f, 0.5f));
    label_->setPosition(Vec2(s.width / 2, s.height / 2));
}

void LabelBMFontWidget::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!label_) return;
    label_->setColor(getDisplayedColor());
    label_->setOpacity(getDisplayedOpacity());
    label_->visit(renderer, transform);
}

}  // namespace ve
