/*
 * Renders a string with its font, alignment and outline into a glyph image and draws that as one
 * quad, or two with a shadow. Setters that alter the pixels go through updateTexture, which puts
 * the result of TextRaster into the shared atlas, or into a texture of the label's own when the
 * atlas does not take it. draw() uses whichever holds the image, and first renders again if a
 * change of colour has made it outdated.
 */
#include "engine/render/Label.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/FontCache.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/TextRaster.h"
#include "engine/render/Texture.h"

namespace ve {

Label* Label::create() { return createAutoreleased<Label>(); }

Label* Label::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                     TextHAlignment h, TextVAlignment v) {
    auto* l = new Label();
    l->initWithString(text, fontName, fontSize, dimensions, h, v);
    l->autorelease();
    return l;
}

Label::Label() { setAnchorPoint({0.5f, 0.5f}); }

Label::~Label() { releaseImage(); }

// The image is either in texture_, on which the label holds a reference, or in an atlas slot;
// updateTexture gives it up before making the next.
void Label::releaseImage() {
    if (texture_) {
        texture_->release();
        texture_ = nullptr;
    }
    if (slot_.page) TextAtlas::getInstance()->remove(slot_);
    baked_ = false;
}

Rect Label::getTextureRect() const {
    if (texture_) return Rect({0, 0}, texture_->getContentSize());
    return slot_.page ? slot_.rect : Rect();
}

bool Label::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    // Fields are set directly and not through the setters, so the text is rendered once and not
    // after each value.
    text_ = text;
    fontName_ = fontName;
    fontSize_ = fontSize;
    dimensions_ = dimensions;
    hAlign_ = h;
    vAlign_ = v;
    updateTexture();
    return true;
}

void Label::setString(const std::string& text) {
    // Every updateTexture renders the text anew, so an unchanged value returns early, here and in
    // the setters below.
    if (text == text_) return;
    text_ = text;
    updateTexture();
}

void Label::setFontName(const std::string& name) {
    if (name == fontName_) return;
    fontName_ = name;
    // Allows one log line again for the new name.
    loggedMissing_ = false;
    updateTexture();
}

void Label::setFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    updateTexture();
}

void Label::setDimensions(const Size& d) {
    if (d == dimensions_) return;
    dimensions_ = d;
    updateTexture();
}

void Label::setHorizontalAlignment(TextHAlignment h) {
    if (h == hAlign_) return;
    hAlign_ = h;
    updateTexture();
}

void Label::setVerticalAlignment(TextVAlignment v) {
    if (v == vAlign_) return;
    vAlign_ = v;
    updateTexture();
}

// Needs no new image, as draw() uses the text's own for the shadow. The last argument is ignored.
void Label::enableShadow(const Size& offset, float opacity, float) {
    shadow_ = true;
    shadowOffset_ = offset;
    shadowOpacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

namespace {

bool g_houseOutline = false;
Color3B g_houseOutlineColour;

// Undoes the sRGB curve, a straight line for dark values and a power above them: 255 gives 1 and
// 128 about 0.22.
float channel(uint8_t v) {
    float c = v / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Relative luminance from 0 to 1. Pure green gives 0.7152 and counts as light, pure red gives
// 0.2126 and does not.
bool isLight(const Color3B& c) {
    return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b) > 0.5f;
}

}  // namespace

// Shared by all labels, but a label already rendered keeps its image until its next updateTexture.
void Label::setHouseOutline(const Color3B& colour) {
    g_houseOutline = true;
    g_houseOutlineColour = colour;
}

void Label::clearHouseOutline() { g_houseOutline = false; }

int Label::houseOutlineWidth(float fontSize) {
    // Titles carry a sixth of their size, smaller text a ninth, never under 2 px.
    float w = fontSize >= 30 ? fontSize / 6 : fontSize / 9;
    // Size 30 gives 5, size 29 gives 3.2 and so 3, size 12 gives 1.3 and is raised to 2, size 60
    // gives 10 and is cut to 8.
    return std::clamp(int(std::lround(w)), 2, 8);
}

int Label::wantedOutline(const Color3B& textColour) const {
    // The label's own setting wins even at width 0; the house outline goes only to light text.
    if (outlineSet_) return outlineWidth_;
    return g_houseOutline && isLight(textColour) ? houseOutlineWidth(fontSize_) : 0;
}

void Label::enableOutline(const Color3B& colour, int width) {
    width = std::clamp(width, 0, 8);
    if (outlineSet_ && width == outlineWidth_ && (width == 0 || colour == outlineColor_)) return;
    outlineSet_ = true;
    outlineWidth_ = width;
    outlineColor_ = colour;
    updateTexture();
}

// Passing width 0 still raises outlineSet_, which keeps the house outline off this label too.
void Label::disableOutline() { enableOutline(outlineColor_, 0); }

std::vector<uint8_t> Label::glyphCoverage(int& width, int& height, Vec2& origin) const {
    TextRaster::Image img;
    TextRaster::Style style{FontCache::getInstance()->resolve(fontName_), int(std::lround(fontSize_)), drawnOutline_,
                            hAlign_, vAlign_, dimensions_};
    width = height = 0;
    if (!TextRaster::render(displayedText(), style, img) || img.empty()) return {};
    width = img.width;
    height = img.height;
    // The image's top left corner in label space, where y points up: padding 3 and a box 40 high
    // give (-3, 43). It stays unset when there are no pixels.
    origin = {-float(img.pad), img.box.height + float(img.pad)};
    return std::move(img.fill);
}

void Label::updateTexture() {
    releaseImage();
    std::string path = FontCache::getInstance()->resolve(fontName_);
    // The house outline depends on the text colour, so the colour is taken first. draw() compares
    // both stored values with the current ones.
    bakedColor_ = displayedTextColor();
    drawnOutline_ = wantedOutline(bakedColor_);
    if (drawnOutline_ && !outlineSet_) outlineColor_ = g_houseOutlineColour;
    TextRaster::Style style{path, int(std::lround(fontSize_)), drawnOutline_, hAlign_, vAlign_, dimensions_};
    TextRaster::Image img;
    fontOk_ = TextRaster::render(displayedText(), style, img);
    if (!fontOk_) {
        if (!loggedMissing_ && path.empty()) log("Label: font not found: \"%s\"", fontName_.c_str());
        loggedMissing_ = true;
        // With no image the label still takes up the size it was given.
        setContentSize(dimensions_);
        return;
    }
    setContentSize(img.box);
    pad_ = img.pad;
    if (img.empty()) return;
    // Plain text is its coverage alone, one byte a pixel, and takes the node
    // colour when drawn; an outline or colour glyphs need their colours in the image.
    baked_ = !img.outline.empty() || !img.colour.empty();
    if (!baked_) {
        if (!TextAtlas::getInstance()->add(img.width, img.height, img.fill.data(), img.width, true, slot_)) {
            texture_ = Texture::createWithAlpha(img.width, img.height, img.fill.data(), "label");
            if (texture_) texture_->retain();
        }
        return;
    }
    size_t n = size_t(img.width) * size_t(img.height);
    std::vector<uint8_t> rgba(n * 4);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* d = &rgba[i * 4];
        float fa = img.fill[i] / 255.0f;
        // Outline, fill over it, colour glyphs over both (premultiplied while mixing).
        float oa = img.outline.empty() ? 0 : img.outline[i] / 255.0f;
        float r = outlineColor_.r * oa, g = outlineColor_.g * oa, b = outlineColor_.b * oa, a = oa;
        r = bakedColor_.r * fa + r * (1 - fa);
        g = bakedColor_.g * fa + g * (1 - fa);
        b = bakedColor_.b * fa + b * (1 - fa);
        a = fa + a * (1 - fa);
        if (!img.colour.empty()) {
            const uint8_t* c = &img.colour[i * 4];
            float ca = c[3] / 255.0f;
            r = c[0] * ca + r * (1 - ca);
            g = c[1] * ca + g * (1 - ca);
            b = c[2] * ca + b * (1 - ca);
            a = ca + a * (1 - ca);
        }
        // Divides the alpha out again, so the image holds straight colour. White at half coverage
        // mixes to 127.5 with alpha 0.5 and returns to 255; the limit of 255 catches rounding.
        float inv = a > 0 ? 1 / a : 0;
        d[0] = uint8_t(std::lround(std::min(255.0f, r * inv)));
        d[1] = uint8_t(std::lround(std::min(255.0f, g * inv)));
        d[2] = uint8_t(std::lround(std::min(255.0f, b * inv)));
        d[3] = uint8_t(std::lround(a * 255));
    }
    int pitch = img.width * 4;
    if (!TextAtlas::getInstance()->add(img.width, img.height, rgba.data(), pitch, false, slot_)) {
        texture_ = Texture::createWithPixels(img.width, img.height, rgba.data(), "label");
        if (texture_) texture_->retain();
    }
}

void Label::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    Texture* tex = getTexture();
    if (!gl || !tex) return;
    Color3B now = displayedTextColor();
    // Plain text takes its colour from the vertices, so a new colour costs a render only if
    // colours are in the image or the outline width changes, as when light text turns dark under a
    // house outline.
    if (now != bakedColor_ && (baked_ || wantedOutline(now) != drawnOutline_)) {
        updateTexture();
        tex = getTexture();
        if (!tex) return;
    }
    Rect r = getTextureRect();
    float w = r.size.width, h = r.size.height;
    float tw = float(tex->getPixelsWide()), th = float(tex->getPixelsHigh());
    // Image rows run top to bottom, so the smaller v is the top edge and goes to the upper
    // corners.
    float u0 = r.getMinX() / tw, u1 = r.getMaxX() / tw, vt = r.getMinY() / th, vb = r.getMaxY() / th;
    // Baked pixels already hold the text colour; white vertices keep it from being applied twice.
    Color3B col = baked_ ? Color3B{255, 255, 255} : displayedTextColor();
    float pad = float(pad_);
    uint8_t op = getDisplayedOpacity();
    // Unscaled, unturned text lands on whole pixels: half a pixel off blurs every stroke.
    Vec2 snap;
    if (t.a == 1 && t.d == 1 && t.b == 0 && t.c == 0) {
        // Measured at the corner of the padded image: a corner at x = 10.4 moves by -0.4. The same
        // shift serves shadow and text.
        Vec2 o = t.apply({-pad, -pad});
        snap = {std::round(o.x) - o.x, std::round(o.y) - o.y};
    }
    auto quad = [&](Vec2 o, Color4B c) {
        auto at = [&](float x, float y) {
            Vec2 p = t.apply({x, y});
            return Vec2{p.x + snap.x, p.y + snap.y};
        };
        Vertex q[4] = {{at(o.x, o.y), c, {u0, vb}},
                       {at(o.x + w, o.y), c, {u1, vb}},
                       {at(o.x, o.y + h), c, {u0, vt}},
                       {at(o.x + w, o.y + h), c, {u1, vt}}};
        gl->drawQuad(tex, q);
    };
    // Goes first so the text lies over it. Black vertices turn the image into a silhouette,
    // outline included; opacity 255 at 0.5 gives alpha 127.
    if (shadow_ && shadowOpacity_ > 0)
        quad({shadowOffset_.width - pad, shadowOffset_.height - pad}, {0, 0, 0, uint8_t(op * shadowOpacity_)});
    quad({-pad, -pad}, {col.r, col.g, col.b, op});
}

}  // namespace ve
