#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/TextAlignment.h"
#include "engine/render/TextAtlas.h"

namespace ve {

class Texture;

// TrueType text rendered by SDL_ttf into a texture (CPU side; uploaded when
// first drawn). The text is drawn in the node's colour, optionally with an
// outline around the glyphs and a shadow under them. With dimensions the text
// wraps at their width (LineBreaker) and is aligned inside them; a zero height
// means "as tall as the text". getContentSize() is the text's box; an outline
// reaches past it by its width. Characters the font lacks come from the
// fallback fonts (FontCache). A font file
// that cannot be found: one log line and an empty label; a family name such as
// "Arial" uses the bundled default font. Anchor (0.5, 0.5).
class Label : public Node {
public:
    static Label* create();
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions = {}, TextHAlignment h = TextHAlignment::LEFT,
                         TextVAlignment v = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = {}, TextHAlignment h = TextHAlignment::LEFT,
                                TextVAlignment v = TextVAlignment::TOP) {
        return create(text, fontFile, fontSize, dimensions, h, v);
    }

    Label();
    ~Label() override;
    bool init() override { return true; }
    virtual bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                                const Size& dimensions, TextHAlignment h, TextVAlignment v);

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return fontName_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setDimensions(const Size& d);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextHAlignment h);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    void setVerticalAlignment(TextVAlignment v);
    TextVAlignment getVerticalAlignment() const { return vAlign_; }
    // Same as setColor.
    void setFontFillColor(const Color3B& c) { setColor(c); }

    // Offset in points (x right, y up), opacity 0..1 of a black copy drawn under the text.
    void enableShadow(const Size& offset, float opacity, float blur = 0);
    void disableShadow() { shadow_ = false; }
    bool isShadowEnabled() const { return shadow_; }

    // Pixels of `colour` around every glyph (1..8); the colour is baked into the
    // image, so changing the node colour re-renders an outlined label.
    // Either call overrides the house outline below for this label.
    void enableOutline(const Color3B& colour, int width);
    void disableOutline();
    // The outline drawn now (explicit or the house outline), 0 for none.
    int getOutlineWidth() const { return drawnOutline_; }
    const Color3B& getOutlineColor() const { return outlineColor_; }

    // The house style: every label whose text colour is light (relative
    // luminance above 0.5) and that sets no outline of its own gets one in
    // `colour`, its width growing with the font size (houseOutlineWidth).
    static void setHouseOutline(const Color3B& colour);
    static void clearHouseOutline();
    static int houseOutlineWidth(float fontSize);

    // The glyphs' coverage as drawn (no outline, no colour glyphs), rows top to
    // bottom; `origin` is the top-left pixel's position in the node's own
    // points. Empty for an empty label. For checks of legibility.
    std::vector<uint8_t> glyphCoverage(int& width, int& height, Vec2& origin) const;

    // False when the font could not be found or opened.
    bool hasFont() const { return fontOk_; }
    // The texture the text is drawn from (a shared text-atlas page for most
    // labels, so labels batch) and the text's rectangle in it.
    Texture* getTexture() const { return texture_ ? texture_ : slot_.page; }
    Rect getTextureRect() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    // Text actually drawn (a text field shows its placeholder through this).
    virtual const std::string& displayedText() const { return text_; }
    virtual Color3B displayedTextColor() const { return getDisplayedColor(); }
    void updateTexture();
    int wantedOutline(const Color3B& textColour) const;
    void releaseImage();

private:
    std::string text_;
    std::string fontName_;
    float fontSize_ = 20;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    bool shadow_ = false;
    int outlineWidth_ = 0;
    bool outlineSet_ = false;  // enableOutline/disableOutline was called
    int drawnOutline_ = 0;
    Color3B outlineColor_;
    bool baked_ = false;  // colours are in the image: drawn untinted
    Color3B bakedColor_;
    int pad_ = 0;         // image pixels beyond the content box on each side
    Size shadowOffset_;
    float shadowOpacity_ = 0;
    bool fontOk_ = false;
    bool loggedMissing_ = false;
    Texture* texture_ = nullptr;  // own texture when the atlas had no room
    TextAtlas::Slot slot_;
};

}  // namespace ve
