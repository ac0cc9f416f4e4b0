#pragma once

#include <SDL.h>

#include <string>

#include <json/json.h>

namespace resgen {

struct Rgba {
    Uint8 r = 200, g = 200, b = 200, a = 255;
};

// "#rrggbb" or "#rrggbbaa"; anything else gives `fallback`.
Rgba parseColor(const Json::Value& v, Rgba fallback);
// Darker or lighter shade for outlines and captions.
Rgba shade(Rgba c, float factor);
// Black or white, whichever reads better on `c`.
Rgba inkFor(Rgba c);

// Draws placeholder art into RGBA32 surfaces through SDL's software renderer and SDL_ttf.
class Art {
public:
    static bool init(const std::string& fontPath);
    static void shutdown();

    // Fills `area` of `dst` with a shape: "rect", "roundrect", "circle", "ellipse", "diamond", "frame".
    static void shape(SDL_Surface* dst, const SDL_Rect& area, const std::string& kind, Rgba fill, Rgba outline,
                      int outlineWidth);
    // Text centred on (cx, cy), shrunk until it fits maxW x maxH. Returns false without a font.
    static bool text(SDL_Surface* dst, const std::string& utf8, int cx, int cy, int maxW, int maxH, Rgba color,
                     int pointSize);
    // One placeholder: shape, outline and caption (caption "" draws none).
    static void placeholder(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc);

    static SDL_Surface* newSurface(int w, int h);
    static bool savePng(SDL_Surface* s, const std::string& path);
    static const std::string& fontPath();
};

bool ensureParentDir(const std::string& path);
// Writes `text` to `path`, making its folder; false (with a line on stderr) when it cannot.
bool writeText(const std::string& path, const std::string& text);
// `s` as one single-quoted shell word.
std::string shellQuote(const std::string& s);

}  // namespace resgen
