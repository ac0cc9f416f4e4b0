#pragma once

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/TextAlignment.h"

namespace ve {

class BMFontConfiguration;
class Texture;

// Text laid out from a bitmap font in the text ".fnt" format (info / common /
// page / char / kerning lines; one page). Drawn in the node's colour.
// A missing or unreadable font: one log line and an empty label. Anchor (0.5, 0.5).
class LabelBMFont : public Node {
public:
    static LabelBMFont* create();
    static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width = 0,
                               TextHAlignment alignment = TextHAlignment::LEFT);
    LabelBMFont();
    ~LabelBMFont() override;
    bool init() override { return true; }
    bool initWithString(const std::string& text, const std::string& fntFile, float width,
                        TextHAlignment alignment);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setAlignment(TextHAlignment a);
    void setWidth(float w);
    bool hasFont() const { return config_ != nullptr; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    struct Glyph {
        Rect uvRect;   // pixels in the page
        Rect quad;     // node space
    };
    void layout();
    std::string text_;
    std::string fntFile_;
    float width_ = 0;
    TextHAlignment align_ = TextHAlignment::LEFT;
    const BMFontConfiguration* config_ = nullptr;
    Texture* page_ = nullptr;
    std::vector<Glyph> glyphs_;
};

}  // namespace ve
