/*
 * Draws text as one textured quad per glyph, cut from a bitmap font's page image. initWithString
 * looks up the font and its page, then layout() turns the text into glyphs_, pairing node-space
 * quads with pixel rectangles in the page. The text, width and alignment setters run layout()
 * again, so draw() only transforms and submits the stored quads. A null config_ marks a label
 * without a usable font, which lays out to no glyphs and a zero size.
 */
#include "engine/render/LabelBMFont.h"

#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/render/BMFontConfiguration.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

namespace {

std::vector<uint32_t> codepoints(const std::string& s) {
    std::vector<uint32_t> out;
    char32_t cp;
    // There is no increment here: Utf8::next moves i past what it decoded.
    for (size_t i = 0; i < s.size();) {
        Utf8::next(s, i, cp);
        out.push_back(cp);
    }
    return out;
}

}  // namespace

LabelBMFont* LabelBMFont::create() { return createAutoreleased<LabelBMFont>(); }

LabelBMFont* LabelBMFont::create(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment) {
    auto* l = new LabelBMFont();
    l->initWithString(text, fntFile, width, alignment);
    l->autorelease();
    return l;
}

LabelBMFont::LabelBMFont() { setAnchorPoint({0.5f, 0.5f}); }

LabelBMFont::~LabelBMFont() {
    if (page_) page_->release();
}

bool LabelBMFont::initWithString(const std::string& text, const std::string& fntFile, float width,
                                 TextHAlignment alignment) {
    text_ = text;
    fntFile_ = fntFile;
    width_ = width;
    align_ = alignment;
    config_ = BMFontConfiguration::get(fntFile);
    if (config_) {
        page_ = TextureCache::getInstance()->addImage(config_->pageFile);
        if (page_) {
            page_->retain();
        } else {
            log("LabelBMFont: \"%s\" lacks its page image", fntFile.c_str());
            // Dropping the config too makes hasFont() false and sends layout() down its empty
            // path.
            config_ = nullptr;
        }
    }
    layout();
    return true;
}

void LabelBMFont::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    layout();
}

void LabelBMFont::setAlignment(TextHAlignment a) {
    align_ = a;
    layout();
}

void LabelBMFont::setWidth(float w) {
    width_ = w;
    layout();
}

void LabelBMFont::layout() {
    glyphs_.clear();
    if (!config_) {
        setContentSize({0, 0});
        return;
    }
    // A run of count entries in glyphs_ starting at first. A blank line has count 0 but still adds
    // its height.
    struct Line {
        size_t first, count;
        float width;
    };
    std::vector<Line> lines{{0, 0, 0}};
    float x = 0;
    uint32_t prev = 0;
    std::vector<std::pair<Glyph, size_t>> placed;  // glyph, line index
    for (uint32_t cp : codepoints(text_)) {
        if (cp == '\n') {
            lines.push_back({glyphs_.size(), 0, 0});
            x = 0;
            prev = 0;
            continue;
        }
        auto it = config_->chars.find(cp);
        // A character the font lacks leaves x and prev alone, so the next one is kerned against
        // the last glyph placed.
        if (it == config_->chars.end()) continue;
        const auto& ch = it->second;
        // The left character sits in the upper 32 bits: "AV" looks up (65 << 32) | 86. prev is 0
        // at the start of a line.
        auto k = config_->kerning.find((uint64_t(prev) << 32) | cp);
        if (k != config_->kerning.end()) x += k->second;
        size_t li = lines.size() - 1;
        Glyph g;
        g.uvRect = ch.rect;
        // y measured from the line's top for now.
        g.quad = Rect(x + ch.xOffset, ch.yOffset, ch.rect.size.width, ch.rect.size.height);
        glyphs_.push_back(g);
        lines[li].count++;
        x += ch.xAdvance;
        // The last glyph's picture may reach past its advance, so the larger of the two counts.
        lines[li].width = std::max(x, g.quad.getMaxX());
        prev = cp;
    }
    float maxW = 0;
    for (const auto& l : lines) maxW = std::max(maxW, l.width);
    float boxW = width_ > 0 ? width_ : maxW;
    float h = config_->lineHeight * float(lines.size());
    // h counts one line even without text; an empty string gets height 0 instead.
    if (text_.empty()) {
        setContentSize({width_ > 0 ? width_ : 0, 0});
        return;
    }
    for (size_t li = 0; li < lines.size(); ++li) {
        float shift = align_ == TextHAlignment::LEFT ? 0
                      : align_ == TextHAlignment::CENTER ? (boxW - lines[li].width) / 2
                                                         : boxW - lines[li].width;
        float top = h - config_->lineHeight * float(li);
        for (size_t i = lines[li].first; i < lines[li].first + lines[li].count; ++i) {
            Rect& q = glyphs_[i].quad;
            // Turns the y-down line offset into a y-up node position. With two lines of height 20,
            // h is 40 and the first line's top is 40; a glyph with offset 3 and height 10 gets its
            // bottom edge at 40 - 3 - 10 = 27.
            q = Rect(q.origin.x + shift, top - q.origin.y - q.size.height, q.size.width, q.size.height);
        }
    }
    setContentSize({boxW, h});
}

void LabelBMFont::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    if (!gl || !page_ || glyphs_.empty()) return;
    float tw = float(page_->getPixelsWide()), th = float(page_->getPixelsHigh());
    Color4B c = drawutil::nodeColor(*this);
    for (const auto& g : glyphs_) {
        float u0 = g.uvRect.getMinX() / tw, u1 = g.uvRect.getMaxX() / tw;
        // Page pixels count from the top, so the smaller v belongs to the quad's upper edge (its
        // max y).
        float vt = g.uvRect.getMinY() / th, vb = g.uvRect.getMaxY() / th;
        const Rect& q = g.quad;
        Vertex v[4] = {{t.apply({q.getMinX(), q.getMinY()}), c, {u0, vb}},
                       {t.apply({q.getMaxX(), q.getMinY()}), c, {u1, vb}},
                       {t.apply({q.getMinX(), q.getMaxY()}), c, {u0, vt}},
                       {t.apply({q.getMaxX(), q.getMaxY()}), c, {u1, vt}}};
        gl->drawQuad(page_, v);
    }
}

}  // namespace ve
