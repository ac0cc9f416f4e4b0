/*
 * Renders a UTF-8 string with SDL_ttf into separate planes: fill coverage, outline coverage if
 * asked for, and RGBA for colour glyphs. render() wraps the text, measures the lines, then splits
 * each line into runs of one font and paints them from left to right. Measuring and painting use
 * the same runs() split and the same run widths, so alignment matches what is drawn. Surfaces are
 * freed here once copied, while fonts come from FontCache and are not closed.
 */
#include "engine/render/TextRaster.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/render/FontCache.h"
#include "engine/render/LineBreaker.h"

namespace ve {

namespace {

// Marks that shape the character before them rather than stand alone.
bool joinsPrevious(char32_t c) {
    // The zero width joiner, variation selectors, skin tones, the enclosing keycap and tag
    // characters. In a different run from their base character they could not combine with it.
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// The fonts for one render call. A negative index means the primary font; others index FontCache's
// fallbacks, as in Run::font.
struct Fonts {
    std::string path;
    TTF_Font* primary = nullptr;
    int size = 0, outline = 0;
    int height = 0, ascent = 0, lineSkip = 0;

    TTF_Font* font(int index, int withOutline) const {
        if (index < 0) return withOutline ? FontCache::getInstance()->get(path, size, withOutline) : primary;
        const auto& fb = FontCache::getInstance()->fallbacks()[size_t(index)];
        // Colour fonts are opened at 24 without an outline, whatever was asked; scale() makes up
        // the difference in size.
        return FontCache::getInstance()->get(fb.path, fb.colour ? 24 : size, fb.colour ? 0 : withOutline);
    }
    bool colour(int index) const { return index >= 0 && FontCache::getInstance()->fallbacks()[size_t(index)].colour; }
    // Colour glyphs are scaled from their one bitmap size to the line.
    float scale(int index) const {
        if (!colour(index)) return 1;
        TTF_Font* f = font(index, 0);
        // With a line height of 42 and a colour font 28 high, the scale is 1.5. A font that cannot
        // be opened gives 1.
        return f && TTF_FontHeight(f) > 0 ? float(height) / float(TTF_FontHeight(f)) : 1;
    }
    // Measured without the outline, so an outline does not change spacing or wrapping. A missing
    // font or a failed measurement counts as zero width.
    int runWidth(const TextRaster::Run& r) const {
        TTF_Font* f = font(r.font, 0);
        int w = 0, h = 0;
        std::string s(r.text);
        if (!f || TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
        return int(std::lround(float(w) * scale(r.font)));
    }
    int lineWidth(std::string_view line) const {
        int w = 0;
        for (const auto& r : TextRaster::runs(line, primary)) w += runWidth(r);
        return w;
    }
};

// Alpha of an SDL_ttf blended surface (ARGB8888) at (x, y).
uint8_t alphaAt(SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
    uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    return uint8_t(px >> 24);
}

// Pixels that fall outside the plane are skipped, so text larger than its box is cut off at the
// edges.
void addCoverage(std::vector<uint8_t>& plane, int pw, int ph, SDL_Surface* s, int ox, int oy) {
    if (!s) return;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        int py = oy + y;
        if (py < 0 || py >= ph) continue;
        for (int x = 0; x < s->w; ++x) {
            int px = ox + x;
            if (px < 0 || px >= pw) continue;
            uint8_t& d = plane[size_t(py) * size_t(pw) + size_t(px)];
            // Keeps the larger value because glyph surfaces can overlap: a transparent 0 over an
            // existing 200 leaves 200.
            d = std::max(d, alphaAt(s, x, y));
        }
    }
    SDL_UnlockSurface(s);
}

void addColour(std::vector<uint8_t>& rgba, int pw, int ph, SDL_Surface* glyphs, int ox, int oy, int w, int h) {
    if (!glyphs || w <= 0 || h <= 0) return;
    // Both surfaces share one 32-bit format, which the stretch needs and the channel shifts below
    // rely on.
    SDL_Surface* src = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (src && scaled && SDL_SoftStretchLinear(src, nullptr, scaled, nullptr) == 0) {
        SDL_LockSurface(scaled);
        for (int y = 0; y < h; ++y) {
            int py = oy + y;
            if (py < 0 || py >= ph) continue;
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(scaled->pixels) +
                                                                size_t(y) * size_t(scaled->pitch));
            for (int x = 0; x < w; ++x) {
                int px = ox + x;
                if (px < 0 || px >= pw) continue;
                uint32_t c = row[x];
                uint8_t* d = &rgba[(size_t(py) * size_t(pw) + size_t(px)) * 4];
                // Written in R, G, B, A byte order. Pixels are replaced rather than blended,
                // transparent ones included.
                d[0] = uint8_t(c >> 16);
                d[1] = uint8_t(c >> 8);
                d[2] = uint8_t(c);
                d[3] = uint8_t(c >> 24);
            }
        }
        SDL_UnlockSurface(scaled);
    }
    if (src) SDL_FreeSurface(src);
    if (scaled) SDL_FreeSurface(scaled);
}

}  // namespace

// The returned runs are views into `text`, so the caller must keep that string alive while using
// them.
std::vector<TextRaster::Run> TextRaster::runs(std::string_view text, TTF_Font* primary) {
    std::vector<Run> out;
    const auto& fallbacks = FontCache::getInstance()->fallbacks();
    size_t runStart = 0;
    int runFont = -1;
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        char32_t c = LineBreaker::decode(text, i);
        int font = -1;
        if (joinsPrevious(c) && at > 0) {
            // A mark stays with the current run even if that font lacks it. At the start of the
            // text there is nothing to join, so it is looked up like other characters.
            font = runFont;
        } else if (c < 0x20 || !primary || TTF_GlyphIsProvided32(primary, Uint32(c))) {
            font = -1;
        } else {
            // The first fallback with the glyph wins. If none has it the index stays -1 and the
            // primary font draws it.
            for (size_t k = 0; k < fallbacks.size() && font < 0; ++k) {
                TTF_Font* f = FontCache::getInstance()->get(fallbacks[k].path, 24);
                if (f && TTF_GlyphIsProvided32(f, Uint32(c))) font = int(k);
            }
        }
        // A run closes where the font changes: "a", an emoji found in fallback 0, then "b" give
        // three runs with fonts -1, 0 and -1. The first test prevents an empty run at the start.
        if (at > runStart && font != runFont) {
            out.push_back({text.substr(runStart, at - runStart), runFont});
            runStart = at;
        }
        runFont = font;
    }
    if (runStart < text.size()) out.push_back({text.substr(runStart), runFont});
    return out;
}

// False means that the primary font could not be had. Empty text succeeds with `box` set and no
// planes.
bool TextRaster::render(const std::string& text, const Style& style, Image& out) {
    out = Image{};
    Fonts fonts;
    fonts.path = style.fontPath;
    fonts.size = style.size;
    fonts.primary = FontCache::getInstance()->get(style.fontPath, style.size);
    if (!fonts.primary) return false;
    fonts.height = TTF_FontHeight(fonts.primary);
    fonts.ascent = TTF_FontAscent(fonts.primary);
    fonts.lineSkip = std::max(TTF_FontLineSkip(fonts.primary), fonts.height);
    int outline = std::max(0, style.outline);

    std::vector<std::string> lines;
    if (!text.empty())
        lines = LineBreaker::wrap(text, style.box.width, [&](std::string_view s) { return float(fonts.lineWidth(s)); });
    int textW = 0;
    std::vector<int> widths;
    for (const auto& l : lines) {
        widths.push_back(fonts.lineWidth(l));
        textW = std::max(textW, widths.back());
    }
    // Only the gaps between lines use lineSkip: three lines with a skip of 30 and a height of 28
    // take 2 * 30 + 28 = 88.
    int textH = lines.empty() ? 0 : fonts.lineSkip * int(lines.size() - 1) + fonts.height;
    int w = style.box.width > 0 ? int(std::ceil(style.box.width)) : textW;
    int h = style.box.height > 0 ? int(std::ceil(style.box.height)) : textH;
    out.box = Size(float(w), float(h));
    if (lines.empty() || w <= 0 || h <= 0) return true;

    out.pad = outline;
    // The planes have room for the outline on each side, while `box` does not include it: 100 x 30
    // with an outline of 2 gives planes of 104 x 34.
    out.width = w + 2 * outline;
    out.height = h + 2 * outline;
    size_t n = size_t(out.width) * size_t(out.height);
    out.fill.assign(n, 0);
    if (outline) out.outline.assign(n, 0);
    // Negative when the text is taller than the box and not top-aligned; the copying functions
    // then clip the rows above the plane.
    int top = style.v == TextVAlignment::TOP ? 0 : style.v == TextVAlignment::CENTER ? (h - textH) / 2 : h - textH;
    for (size_t li = 0; li < lines.size(); ++li) {
        int lw = widths[li];
        int x = style.h == TextHAlignment::LEFT ? 0 : style.h == TextHAlignment::CENTER ? (w - lw) / 2 : w - lw;
        int y = top + int(li) * fonts.lineSkip;
        for (const auto& r : runs(lines[li], fonts.primary)) {
            int rw = fonts.runWidth(r);
            std::string s(r.text);
            TTF_Font* f = fonts.font(r.font, 0);
            if (!f || s.empty()) {
                x += rw;
                continue;
            }
            if (fonts.colour(r.font)) {
                // Allocated at the first colour run, so an empty plane means that no colour run
                // was drawn.
                if (out.colour.empty()) out.colour.assign(n * 4, 0);
                SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
                addColour(out.colour, out.width, out.height, glyphs, x + outline, y + outline, rw, fonts.height);
                if (glyphs) SDL_FreeSurface(glyphs);
                x += rw;
                continue;
            }
            // With a primary ascent of 30 and a fallback ascent of 26, the fallback run moves down
            // by 4.
            int dy = fonts.ascent - TTF_FontAscent(f);  // fallbacks share the baseline
            SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
            addCoverage(out.fill, out.width, out.height, glyphs, x + outline, y + dy + outline);
            if (glyphs) SDL_FreeSurface(glyphs);
            if (outline) {
                TTF_Font* of = fonts.font(r.font, outline);
                SDL_Surface* ring = of ? TTF_RenderUTF8_Blended(of, s.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
                // No outline offset is added here: SDL_ttf's outlined surface already extends that
                // far beyond the glyph on each side, so its glyphs line up with the fill drawn at
                // x + outline.
                addCoverage(out.outline, out.width, out.height, ring, x, y + dy);
                if (ring) SDL_FreeSurface(ring);
            }
            x += rw;
        }
    }
    return true;
}

}  // namespace ve
