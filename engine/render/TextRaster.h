#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/TextAlignment.h"

typedef struct _TTF_Font TTF_Font;

namespace ve {

// Lays text out (LineBreaker) and rasterises it with SDL_ttf into separate
// planes, so a label can colour fill and outline independently. Characters
// the font lacks come from the FontCache fallbacks; colour glyphs land in a
// plane of their own and are never tinted.
class TextRaster {
public:
    struct Style {
        std::string fontPath;
        int size = 20;
        int outline = 0;  // pixels around each glyph
        TextHAlignment h = TextHAlignment::LEFT;
        TextVAlignment v = TextVAlignment::TOP;
        Size box;  // wrap width and box; zero sides fit the text
    };
    struct Image {
        int width = 0, height = 0;  // box plus `pad` on every side
        int pad = 0;
        Size box;                   // the text's box (the label's content size)
        std::vector<uint8_t> fill;     // coverage, width x height, rows top to bottom
        std::vector<uint8_t> outline;  // coverage, empty without an outline
        std::vector<uint8_t> colour;   // RGBA of colour glyphs, empty when there are none
        bool empty() const { return width == 0 || height == 0; }
    };

    // False when the font cannot be opened. Empty text gives an image of the box only.
    static bool render(const std::string& text, const Style& style, Image& out);

    // One run per font: `font` -1 is the style's font, else an index into the fallbacks.
    struct Run {
        std::string_view text;
        int font;
    };
    static std::vector<Run> runs(std::string_view text, TTF_Font* primary);
};

}  // namespace ve
