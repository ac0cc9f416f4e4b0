/*
 * Declares a widget that holds a bitmap-font label next to its own copies of the text and font
 * file name, so the getters for both work even while there is no label.
 */
#pragma once

#include "engine/core/Ref.h"
#include "engine/ui/Widget.h"

namespace ve {

class LabelBMFont;

// Text in a bitmap font (".fnt"). Its size follows the text.
class LabelBMFontWidget : public Widget {
public:
    static LabelBMFontWidget* create();
    static LabelBMFontWidget* create(const std::string& text, const std::string& fntFile);
    bool init() override;
    bool init(const std::string& text, const std::string& fntFile);

    void setFntFile(const std::string& fntFile);
    const std::string& getFntFile() const { return fntFile_; }
    void setText(const std::string& text);
    void setString(const std::string& text) { setText(text); }
    const std::string& getStringValue() const { return text_; }

    // Null while no font file is set. setFntFile replaces the label, so a pointer fetched earlier
    // no longer refers to the one being drawn.
    LabelBMFont* getRenderer() const { return label_.get(); }
    const char* getTypeName() const override { return "LabelBMFont"; }
    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    void fitSize();

    RefPtr<LabelBMFont> label_;
    std::string text_;
    std::string fntFile_;
};

}  // namespace ve
