/*
 * Renders text with SDL_ttf into a box of white glyphs and draws it as a quad tinted by the
 * label's colour, over an optional black shadow quad. Setters that change the text, font, box or
 * alignment rebuild the image through updateTexture; shadow settings take effect in draw alone.
 * The image sits either in the shared text atlas or, when that has no place for it, in a texture
 * the label retains, and releaseImage gives back whichever is held.
 */
#include "engine/render/Label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/FontCache.h"
#include "engine/render/GLRenderer.h"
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

void Label::releaseImage() {
    if (texture_) {
        texture_->release();
        texture_ = nullptr;
    }
    if (slot_.page) TextAtlas::getInstance()->remove(slot_);
}

// An own texture is used whole, an atlas slot only in its part of the page; without an image the
// rect is empty.
Rect Label::getTextureRect() const {
    if (texture_) return Rect({0, 0}, texture_->getContentSize());
    return slot_.page ? slot_.rect : Rect();
}

bool Label::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    // The fields are set directly, not through the setters, so the image is built once.
    text_ = text;
    fontName_ = fontName;
    fontSize_ = fontSize;
    dimensions_ = dimensions;
    hAlign_ = h;
    vAlign_ = v;
    updateTexture();
    // Succeeds even without a font; the label then has a size but no image.
    return true;
}

void Label::setString(const std::string& text) {
    // Setting the same text every frame costs only this comparison.
    if (text == text_) return;
    text_ = text;
    updateTexture();
}

void Label::setFontName(const std::string& name) {
    if (name == fontName_) return;
    fontName_ = name;
    // A new name may be reported as missing again.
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

void Label::enableShadow(const Size& offset, float opacity, float) {
    shadow_ = true;
    shadowOffset_ = offset;
    // Keeps the product with the opacity in draw within a byte.
    shadowOpacity_ = std::clamp(opacity, 0.0f, 1.0f);
}

void Label::updateTexture() {
    releaseImage();
    std::string path = FontCache::getInstance()->resolve(fontName_);
    // Sizes are rounded to whole pixels. One that rounds to 0 gets no font and takes the branch
    // below.
    TTF_Font* font = FontCache::getInstance()->get(path, int(std::lround(fontSize_)));
    fontOk_ = font != nullptr;
    if (!font) {
        // Only a name with no file is logged here, as FontCache::get reports a file that cannot be
        // opened.
        if (!loggedMissing_ && path.empty()) log("Label: font not found: \"%s\"", fontName_.c_str());
        loggedMissing_ = true;
        setContentSize(dimensions_);
        return;
    }
    const std::string& text = displayedText();
    SDL_Surface* rendered = nullptr;
    if (!text.empty()) {
        int align = hAlign_ == TextHAlignment::LEFT ? TTF_WRAPPED_ALIGN_LEFT
                    : hAlign_ == TextHAlignment::CENTER ? TTF_WRAPPED_ALIGN_CENTER
                                                        : TTF_WRAPPED_ALIGN_RIGHT;
        // The alignment is stored in the font, which other labels share, so it is set before each
        // rendering.
        TTF_SetFontWrappedAlign(font, align);
        // With a width of 0, SDL_ttf breaks lines only at newlines.
        Uint32 wrap = dimensions_.width > 0 ? Uint32(dimensions_.width) : 0;
        // White glyphs, tinted by the node colour when drawn.
        rendered = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255}, wrap);
        if (!rendered) log("Label: cannot render text with \"%s\": %s", fontName_.c_str(), TTF_GetError());
    }
    int tw = rendered ? rendered->w : 0, th = rendered ? rendered->h : 0;
    // A fixed side is rounded up, so 200.5 gives a box of 201 around text wrapped at 200; a side
    // of 0 takes the text's own size.
    int w = dimensions_.width > 0 ? int(std::ceil(dimensions_.width)) : tw;
    int h = dimensions_.height > 0 ? int(std::ceil(dimensions_.height)) : th;
    setContentSize({float(w), float(h)});
    // Empty text keeps the size just set but has no image.
    if (!rendered) return;
    // The text placed in its box, as RGBA.
    SDL_Surface* box = w > 0 && h > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32) : nullptr;
    if (box) {
        SDL_FillRect(box, nullptr, 0);
        // Text 150 wide in a box of 200 starts at 0, 25 or 50. Text larger than the box gets a
        // negative offset when centred or set to the far side, and the blit cuts off what sticks
        // out.
        int x = hAlign_ == TextHAlignment::LEFT ? 0 : hAlign_ == TextHAlignment::CENTER ? (w - tw) / 2 : w - tw;
        int y = vAlign_ == TextVAlignment::TOP ? 0 : vAlign_ == TextVAlignment::CENTER ? (h - th) / 2 : h - th;
        // Copies colour and alpha unchanged. Blending onto the clear box would darken the soft
        // glyph edges.
        SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_NONE);
        SDL_Rect dst{x, y, tw, th};
        SDL_BlitSurface(rendered, nullptr, box, &dst);
        SDL_LockSurface(box);
        bool inAtlas = TextAtlas::getInstance()->add(w, h, static_cast<const uint8_t*>(box->pixels), box->pitch, slot_);
        SDL_UnlockSurface(box);
        if (!inAtlas) {
            texture_ = Texture::createWithSurface(box, "label");
            // Balanced by the release in releaseImage.
            if (texture_) texture_->retain();
        }
        SDL_FreeSurface(box);
    }
    SDL_FreeSurface(rendered);
}

void Label::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    Texture* tex = getTexture();
    if (!gl || !tex) return;
    Rect r = getTextureRect();
    float w = r.size.width, h = r.size.height;
    float tw = float(tex->getPixelsWide()), th = float(tex->getPixelsHigh());
    // Image rows run from the top, so the rect's smallest y belongs to the upper edge of the quad.
    // On a page 512 wide, a rect from x = 128 to 192 gives u from 0.25 to 0.375.
    float u0 = r.getMinX() / tw, u1 = r.getMaxX() / tw, vt = r.getMinY() / th, vb = r.getMaxY() / th;
    Color3B col = displayedTextColor();
    uint8_t op = getDisplayedOpacity();
    // The offset is applied before the transform, so the shadow turns and scales with the label.
    auto quad = [&](Vec2 o, Color4B c) {
        Vertex q[4] = {{t.apply({o.x, o.y}), c, {u0, vb}},
                       {t.apply({o.x + w, o.y}), c, {u1, vb}},
                       {t.apply({o.x, o.y + h}), c, {u0, vt}},
                       {t.apply({o.x + w, o.y + h}), c, {u1, vt}}};
        gl->drawQuad(tex, q);
    };
    // Drawn first so the text covers it. It fades with the label: opacity 200 at shadow strength
    // 0.5 gives alpha 100. Both quads use the same texture and blend, so they can share a draw
    // call.
    if (shadow_ && shadowOpacity_ > 0)
        quad({shadowOffset_.width, shadowOffset_.height}, {0, 0, 0, uint8_t(op * shadowOpacity_)});
    quad({0, 0}, {col.r, col.g, col.b, op});
}

}  // namespace ve
