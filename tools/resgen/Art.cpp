/*
 * Draws flat shapes with captions into SDL surfaces from JSON descriptions, and writes images and
 * text to disk. placeholder turns a description into colours, sizes and positions, then calls
 * shape before text so that the caption lands on top. Fonts come from a cache keyed by point size:
 * init sets the font path that it needs, and shutdown empties it before SDL_ttf closes.
 */
#include "Art.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace resgen {

namespace {

std::string g_font;
std::map<int, TTF_Font*> g_fonts;

// Opens each size once and keeps it until shutdown, so callers borrow the pointer and must not
// close it. A failed open is stored as null too, and that size is not tried again.
TTF_Font* fontAt(int size) {
    auto it = g_fonts.find(size);
    if (it != g_fonts.end()) return it->second;
    TTF_Font* f = g_font.empty() ? nullptr : TTF_OpenFont(g_font.c_str(), size);
    g_fonts[size] = f;
    return f;
}

int hexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

SDL_Vertex vert(float x, float y, Rgba c) { return SDL_Vertex{{x, y}, {c.r, c.g, c.b, c.a}, {0, 0}}; }

// Points of the shape's outline, clockwise, for a triangle fan around the centre.
std::vector<SDL_FPoint> outlinePoints(const std::string& kind, float x, float y, float w, float h) {
    std::vector<SDL_FPoint> pts;
    const float pi = 3.14159265f;
    if (kind == "circle" || kind == "ellipse") {
        float rx = w / 2, ry = h / 2;
        // A circle takes the smaller radius and stays centred: a 100 by 60 area gives radius 30.
        if (kind == "circle") rx = ry = std::min(rx, ry);
        for (int i = 0; i < 64; ++i) {
            float a = 2 * pi * float(i) / 64;
            pts.push_back({x + w / 2 + rx * std::cos(a), y + h / 2 + ry * std::sin(a)});
        }
    } else if (kind == "diamond") {
        pts = {{x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h / 2}};
    } else if (kind == "roundrect") {
        float r = std::min(w, h) * 0.18f;
        // Corners run top right, bottom right, bottom left, top left, and `start` must keep the
        // same order. With y growing downwards, rising angles turn clockwise: the first arc goes
        // from -90 degrees (top) to 0 (right).
        float cx[4] = {x + w - r, x + w - r, x + r, x + r}, cy[4] = {y + r, y + h - r, y + h - r, y + r};
        float start[4] = {-pi / 2, 0, pi / 2, pi};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= 8; ++i) {
                float a = start[c] + (pi / 2) * float(i) / 8;
                pts.push_back({cx[c] + r * std::cos(a), cy[c] + r * std::sin(a)});
            }
    } else {
        // Unknown kinds end up here as well and become a plain rectangle.
        pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    }
    return pts;
}

// Each outline edge forms one triangle with the centre, and the modulo joins the last point to the
// first. The centre must therefore have a straight view of the whole outline.
void fillFan(SDL_Renderer* r, const std::vector<SDL_FPoint>& pts, float cx, float cy, Rgba c) {
    std::vector<SDL_Vertex> v;
    for (size_t i = 0; i < pts.size(); ++i) {
        const SDL_FPoint& a = pts[i];
        const SDL_FPoint& b = pts[(i + 1) % pts.size()];
        v.push_back(vert(cx, cy, c));
        v.push_back(vert(a.x, a.y, c));
        v.push_back(vert(b.x, b.y, c));
    }
    SDL_RenderGeometry(r, nullptr, v.data(), int(v.size()), nullptr, 0);
}

}  // namespace

Rgba parseColor(const Json::Value& v, Rgba fallback) {
    if (!v.isString()) return fallback;
    std::string s = v.asString();
    if (s.size() != 7 && s.size() != 9) return fallback;
    if (s[0] != '#') return fallback;
    // The last two digits start as ff, so "#ff8000" gives 255, 128, 0 with alpha 255.
    int n[8] = {0, 0, 0, 0, 0, 0, 15, 15};
    for (size_t i = 1; i < s.size(); ++i) {
        n[i - 1] = hexNibble(s[i]);
        if (n[i - 1] < 0) return fallback;
    }
    return {Uint8(n[0] * 16 + n[1]), Uint8(n[2] * 16 + n[3]), Uint8(n[4] * 16 + n[5]), Uint8(n[6] * 16 + n[7])};
}

Rgba shade(Rgba c, float f) {
    // Clamping comes before the cast, since a factor above 1 could exceed what a Uint8 holds.
    auto s = [f](Uint8 v) { return Uint8(std::clamp(float(v) * f, 0.0f, 255.0f)); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

Rgba inkFor(Rgba c) {
    // Green weighs most in perceived brightness. A fill of 120, 160, 220 comes to about 155 and
    // gets dark ink; its 0.6 shade comes to about 93 and gets white.
    float lum = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return lum > 140 ? Rgba{30, 30, 30, 255} : Rgba{255, 255, 255, 255};
}

bool Art::init(const std::string& font) {
    if (TTF_Init() != 0) return false;
    g_font = font;
    // Opening one size here proves that the font path works; the font stays cached for later use.
    return fontAt(16) != nullptr;
}

void Art::shutdown() {
    for (auto& [size, f] : g_fonts)
        if (f) TTF_CloseFont(f);
    g_fonts.clear();
    TTF_Quit();
}

const std::string& Art::fontPath() { return g_font; }

// Returns a fully transparent surface, or null on failure. The caller owns it, and savePng does
// not free it.
SDL_Surface* Art::newSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, 0);
    return s;
}

void Art::shape(SDL_Surface* dst, const SDL_Rect& area, const std::string& kind, Rgba fill, Rgba outline,
                int outlineWidth) {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(dst);
    if (!r) return;
    // Clipping keeps the drawing inside `area`, so neighbours on the same surface stay intact.
    SDL_RenderSetClipRect(r, &area);
    float x = float(area.x), y = float(area.y), w = float(area.w), h = float(area.h);
    float cx = x + w / 2, cy = y + h / 2;
    if (kind == "frame") {
        fillFan(r, outlinePoints("rect", x, y, w, h), cx, cy, outline);
        float ow = float(std::max(outlineWidth, 2));
        SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
        // Without blending, the transparent colour replaces the pixels and cuts the hole; blended,
        // alpha 0 would change nothing. `fill` plays no part in a frame.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_Rect inner{int(x + ow), int(y + ow), int(w - 2 * ow), int(h - 2 * ow)};
        SDL_RenderFillRect(r, &inner);
    } else {
        float ow = float(outlineWidth);
        // The outline is the full shape in the outline colour; the fill then covers all but a rim
        // `ow` wide.
        if (ow > 0) fillFan(r, outlinePoints(kind, x, y, w, h), cx, cy, outline);
        fillFan(r, outlinePoints(kind, x + ow, y + ow, w - 2 * ow, h - 2 * ow), cx, cy, fill);
    }
    // Queued drawing must reach the surface before the renderer goes; the surface itself lives on.
    SDL_RenderPresent(r);
    SDL_DestroyRenderer(r);
}

bool Art::text(SDL_Surface* dst, const std::string& utf8, int cx, int cy, int maxW, int maxH, Rgba color,
               int pointSize) {
    if (utf8.empty()) return true;
    for (int size = pointSize; size >= 6; size -= (size > 20 ? 2 : 1)) {
        TTF_Font* f = fontAt(size);
        if (!f) return false;
        int tw = 0, th = 0;
        TTF_SizeUTF8(f, utf8.c_str(), &tw, &th);
        // Size 6 is drawn even when it does not fit, so a long caption may overflow rather than
        // vanish.
        if ((tw > maxW || th > maxH) && size > 6) continue;
        SDL_Surface* t = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{color.r, color.g, color.b, color.a});
        if (!t) return false;
        SDL_SetSurfaceBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_Rect d{cx - t->w / 2, cy - t->h / 2, t->w, t->h};
        SDL_BlitSurface(t, nullptr, dst, &d);
        SDL_FreeSurface(t);
        return true;
    }
    return false;
}

// Missing or mistyped keys fall back to defaults derived from the area. A 240 by 96 roundrect gets
// an outline of 4, a starting font size of 32 and 232 pixels for its caption.
void Art::placeholder(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc) {
    Rgba fill = parseColor(desc["color"], {120, 160, 220, 255});
    Rgba outline = parseColor(desc["outline"], shade(fill, 0.6f));
    std::string kind = desc["shape"].isString() ? desc["shape"].asString() : "roundrect";
    int ow = desc["outlineWidth"].isInt() ? desc["outlineWidth"].asInt() : std::max(1, std::min(area.w, area.h) / 24);
    shape(dst, area, kind, fill, outline, ow);
    std::string caption = desc["caption"].isString() ? desc["caption"].asString() : "";
    Rgba ink = parseColor(desc["textColor"], inkFor(kind == "frame" ? outline : fill));
    int pt = desc["fontSize"].isInt() ? desc["fontSize"].asInt() : std::clamp(std::min(area.w, area.h) / 3, 8, 40);
    int cy = area.y + area.h / 2;
    // A frame's middle is a hole, so its caption moves to the top edge.
    if (kind == "frame") cy = area.y + std::max(area.h / 8, pt / 2 + 2);
    // Round and pointed shapes narrow away from the middle, so their captions get 70 percent of
    // the width.
    int maxW = (kind == "circle" || kind == "ellipse" || kind == "diamond") ? area.w * 7 / 10 : area.w - 8;
    text(dst, caption, area.x + area.w / 2, cy, maxW, area.h - 4, ink, pt);
}

bool Art::savePng(SDL_Surface* s, const std::string& path) {
    if (!ensureParentDir(path)) return false;
    if (IMG_SavePNG(s, path.c_str()) != 0) {
        std::fprintf(stderr, "resgen: cannot write %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

bool ensureParentDir(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    return !ec;
}

bool writeText(const std::string& path, const std::string& text) {
    if (!ensureParentDir(path)) return false;
    // Binary mode keeps line endings exactly as given.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
        std::fprintf(stderr, "resgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace resgen
