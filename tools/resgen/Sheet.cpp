/*
 * Draws the pictures a JSON description asks for and saves them as PNG files, with property lists
 * or a .fnt text that say where each piece lies. A frame sheet passes through collectFrames, which
 * expands series into Frame records, then pack, which sets their positions and the sheet size,
 * then drawEntry for each frame; writeStrips finally cuts tall frames out of the finished surface.
 * Single images share drawEntry, while the tile sheet has a fixed layout and the font builder
 * renders and packs its own glyphs.
 */
#include "Sheet.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <vector>

#include "Art.h"
#include "JsonPlist.h"
#include "Svg.h"

namespace resgen {

namespace {

// One picture on a sheet. collectFrames leaves x and y at 0 until pack sets them; desc is a
// private copy of the JSON entry, so a series member can carry its own caption, color and vars
// into drawEntry.
struct Frame {
    std::string name;
    int w = 0, h = 0;
    int x = 0, y = 0;
    Json::Value desc;
};

// A value of the wrong type counts as missing, so a size given as a string falls back too.
int intOr(const Json::Value& v, int fallback) { return v.isInt() ? v.asInt() : fallback; }
std::string strOr(const Json::Value& v, const std::string& fallback) {
    return v.isString() ? v.asString() : fallback;
}

std::string joinPath(const std::string& dir, const std::string& rel) {
    if (dir.empty()) return rel;
    return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

std::string rectText(int x, int y, int w, int h) {
    std::ostringstream o;
    o << "{{" << x << "," << y << "},{" << w << "," << h << "}}";
    return o.str();
}

// A series member's template values: "vars" with %d filled, the member of
// "varsCycle" for this step merged over them, and n itself.
Json::Value seriesVars(const Json::Value& f, int n, int from) {
    Json::Value vars(Json::objectValue);
    auto merge = [&vars, n](const Json::Value& src) {
        if (!src.isObject()) return;
        for (const auto& key : src.getMemberNames())
            vars[key] = src[key].isString() ? Json::Value(expandPattern(src[key].asString(), n)) : src[key];
    };
    // Later writes win: a "varsCycle" member overrides "vars", and the n set at the end overrides
    // both. The cycle starts at the series' first member, so with from 5 and three entries, n = 8
    // gives (8 - 5) % 3 = 0, the first entry again.
    merge(f["vars"]);
    if (f["varsCycle"].isArray() && !f["varsCycle"].empty())
        merge(f["varsCycle"][Json::ArrayIndex(n - from) % f["varsCycle"].size()]);
    vars["n"] = n;
    return vars;
}

// Frames of a sheet, expanding {"pattern", "from", "to"} series.
bool collectFrames(const Json::Value& list, std::vector<Frame>& out) {
    for (const auto& f : list) {
        int w = intOr(f["w"], 0), h = intOr(f["h"], 0);
        if (w <= 0 || h <= 0) {
            std::fprintf(stderr, "resgen: frame without a size: %s\n", f.toStyledString().c_str());
            return false;
        }
        if (f["pattern"].isString()) {
            // A pattern without "to" makes a single frame. A "to" below "from" makes none, and
            // generateSheet refuses the sheet if that leaves it empty.
            int from = intOr(f["from"], 1), to = intOr(f["to"], from);
            for (int n = from; n <= to; ++n) {
                Frame fr{expandPattern(f["pattern"].asString(), n), w, h, 0, 0, f};
                // The caption may hold its own %d; without a caption the member's expanded name is
                // used.
                fr.desc["caption"] = expandPattern(strOr(f["caption"], fr.name), n);
                if (f["colors"].isArray() && !f["colors"].empty())
                    fr.desc["color"] = f["colors"][Json::ArrayIndex(n - from) % f["colors"].size()];
                fr.desc["vars"] = seriesVars(f, n, from);
                out.push_back(fr);
            }
        } else if (f["name"].isString()) {
            Frame fr{f["name"].asString(), w, h, 0, 0, f};
            if (!f["caption"].isString()) fr.desc["caption"] = fr.name;
            out.push_back(fr);
        } else {
            std::fprintf(stderr, "resgen: frame without a name\n");
            return false;
        }
    }
    return true;
}

// Shelf packing, tallest first; returns the sheet size.
void pack(std::vector<Frame>& frames, int maxWidth, int padding, int& sheetW, int& sheetH) {
    // Sorting pointers leaves the frames themselves in description order, which later drawing and
    // listing follow, while positions are written straight into them. The vector must not grow
    // while these pointers are in use.
    std::vector<Frame*> order;
    for (auto& f : frames) order.push_back(&f);
    // The stable sort keeps frames of equal height in description order, so the same input gives
    // the same layout.
    std::stable_sort(order.begin(), order.end(), [](Frame* a, Frame* b) { return a->h > b->h; });
    int x = padding, y = padding, shelfH = 0;
    sheetW = 0;
    for (Frame* f : order) {
        // The test on x lets a frame wider than maxWidth stay on a shelf it starts, so the sheet
        // can come out wider than asked. With maxWidth 100 and padding 2, frames of 60x40, 50x30
        // and 30x20 land at (2,2), (2,44) and (54,44), giving an 86x76 sheet.
        if (x + f->w + padding > maxWidth && x > padding) {
            y += shelfH + padding;
            x = padding;
            shelfH = 0;
        }
        f->x = x;
        f->y = y;
        x += f->w + padding;
        shelfH = std::max(shelfH, f->h);
        // x already includes the padding to the right of this frame, so the widest shelf gives the
        // full sheet width.
        sheetW = std::max(sheetW, x);
    }
    sheetH = y + shelfH + padding;
}

// Frames taller than `rows` are also written as strips of that many rows, each
// with a gutter of one pixel from around it in the sheet (clamped at its edges),
// so a strip samples exactly as the sheet does; "<sheet>_strips.plist" lists them.
bool writeStrips(SDL_Surface* sheet, const std::vector<Frame>& frames, int rows, const std::string& name,
                 const std::string& folder, const std::string& outDir) {
    constexpr int kGutter = 1;
    Json::Value list;
    list["frames"] = Json::objectValue;
    int written = 0;
    for (const auto& f : frames) {
        if (f.h <= rows) continue;
        Json::Value entry;
        entry["size"] = "{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}";
        entry["stripRows"] = rows;
        entry["gutter"] = kGutter;
        entry["strips"] = Json::arrayValue;
        // The strips take the frame's name up to its last dot; a name without a dot is used whole.
        const std::string base = f.name.substr(0, f.name.find_last_of('.'));
        // The last strip holds whatever rows remain: a frame 150 high with 64 rows per strip gives
        // strips of 64, 64 and 22, before the gutters.
        for (int k = 0; k * rows < f.h; ++k) {
            const int n = std::min(rows, f.h - k * rows);
            const int sw = f.w + 2 * kGutter, sh = n + 2 * kGutter;
            SDL_Surface* strip = Art::newSurface(sw, sh);
            if (!strip) return false;
            for (int y = 0; y < sh; ++y) {
                // Strip row 0 is the gutter, taken from the sheet row just above this slice. For
                // later strips that is the last row of the slice before, so filtering across the
                // joint sees the true neighbour.
                const int sy = std::clamp(f.y + k * rows - kGutter + y, 0, sheet->h - 1);
                const auto* src = static_cast<const uint8_t*>(sheet->pixels) + size_t(sy) * size_t(sheet->pitch);
                auto* dst = static_cast<uint8_t*>(strip->pixels) + size_t(y) * size_t(strip->pitch);
                for (int x = 0; x < sw; ++x) {
                    const int sx = std::clamp(f.x - kGutter + x, 0, sheet->w - 1);
                    // The four bytes of a pixel are copied as they are, alpha included, with no
                    // blending.
                    std::copy_n(src + size_t(sx) * 4, 4, dst + size_t(x) * 4);
                }
            }
            const std::string file = base + "_strip" + std::to_string(k) + ".png";
            const bool ok = Art::savePng(strip, joinPath(outDir, folder + "/" + file));
            SDL_FreeSurface(strip);
            if (!ok) return false;
            entry["strips"].append(file);
            ++written;
        }
        list["frames"][f.name] = entry;
    }
    // Asking for strips that no frame needs is an error, and it makes generateSheet fail although
    // its PNG and plist are already written.
    if (!written) {
        std::fprintf(stderr, "resgen: sheet %s asks for strips but no frame is taller than %d rows\n", name.c_str(), rows);
        return false;
    }
    std::printf("strips %s/%s_strips.plist (%d strips of %d rows)\n", folder.c_str(), name.c_str(), written, rows);
    return writeText(joinPath(outDir, folder + "/" + name + "_strips.plist"), plistFromJson(list));
}

}  // namespace


// Only an SVG entry can report failure; a placeholder counts as drawn.
bool drawEntry(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc) {
    if (desc["svg"].isString()) return Svg::draw(dst, area, desc);
    Art::placeholder(dst, area, desc);
    return true;
}

// Follows the caption defaults of collectFrames and generateImage, so those must change together
// with this. An explicit empty caption keeps an entry off the list, and a series is listed once,
// under its unexpanded pattern.
std::vector<std::string> placeholderCaptions(const Json::Value& doc) {
    std::vector<std::string> found;
    // Without a caption key a placeholder shows its own name.
    for (const auto& sheet : doc["sheets"])
        for (const auto& f : sheet["frames"]) {
            if (f["svg"].isString()) continue;
            std::string name = strOr(f["name"], strOr(f["pattern"], "?"));
            std::string caption = strOr(f["caption"], name);
            if (!caption.empty()) found.push_back(strOr(sheet["name"], "?") + ":" + name + ": \"" + caption + "\"");
        }
    for (const auto& im : doc["images"]) {
        if (im["svg"].isString()) continue;
        std::string file = strOr(im["file"], "?");
        // With no slash in the name, npos + 1 wraps to 0 and the whole name is taken.
        std::string caption = strOr(im["caption"], file.substr(file.find_last_of('/') + 1));
        if (!caption.empty()) found.push_back(file + ": \"" + caption + "\"");
    }
    return found;
}

// Handles the first percent sign alone: "coin%03d.png" with 7 gives "coin007.png", while a width
// without the leading zero pads with spaces.
std::string expandPattern(const std::string& pattern, int n) {
    size_t p = pattern.find('%');
    if (p == std::string::npos) return pattern;
    size_t q = p + 1;
    int width = 0;
    bool zero = false;
    if (q < pattern.size() && pattern[q] == '0') {
        zero = true;
        ++q;
    }
    while (q < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[q]))) width = width * 10 + (pattern[q++] - '0');
    // Text that merely contains a percent sign, such as "100%", comes back unchanged.
    if (q >= pattern.size() || pattern[q] != 'd') return pattern;
    std::string num = std::to_string(n);
    if (int(num.size()) < width) num = std::string(size_t(width) - num.size(), zero ? '0' : ' ') + num;
    return pattern.substr(0, p) + num + pattern.substr(q + 1);
}

bool generateSheet(const Json::Value& desc, const std::string& outDir) {
    std::string name = strOr(desc["name"], "");
    std::string folder = strOr(desc["folder"], "GameFrame");
    if (name.empty()) {
        std::fprintf(stderr, "resgen: sheet without a name\n");
        return false;
    }
    std::vector<Frame> frames;
    if (!collectFrames(desc["frames"], frames) || frames.empty()) {
        std::fprintf(stderr, "resgen: sheet %s has no usable frames\n", name.c_str());
        return false;
    }
    int padding = intOr(desc["padding"], 2);
    int maxWidth = intOr(desc["maxWidth"], 1024);
    int w = 0, h = 0;
    // Packing must come before the surface is made, since it decides the surface's size.
    pack(frames, maxWidth, padding, w, h);
    if (w > 4096 || h > 4096)
        std::fprintf(stderr, "resgen: warning: sheet %s is %dx%d; many GLES2 devices stop at 4096\n", name.c_str(), w, h);
    SDL_Surface* s = Art::newSurface(w, h);
    Json::Value plist;
    plist["frames"] = Json::objectValue;
    for (const auto& f : frames) {
        if (!drawEntry(s, SDL_Rect{f.x, f.y, f.w, f.h}, f.desc)) {
            SDL_FreeSurface(s);
            return false;
        }
        // Frames are placed untrimmed and unrotated, so the offset is zero and the source
        // rectangle covers the full size. Entries are keyed by name: of two frames with the same
        // name, both are drawn but the later one is listed.
        Json::Value fr;
        fr["frame"] = rectText(f.x, f.y, f.w, f.h);
        fr["offset"] = "{0,0}";
        fr["rotated"] = false;
        fr["sourceColorRect"] = rectText(0, 0, f.w, f.h);
        fr["sourceSize"] = "{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}";
        plist["frames"][f.name] = fr;
    }
    std::string png = name + ".png";
    plist["metadata"]["format"] = 2;
    plist["metadata"]["textureFileName"] = png;
    plist["metadata"]["realTextureFileName"] = png;
    plist["metadata"]["size"] = "{" + std::to_string(w) + "," + std::to_string(h) + "}";
    bool ok = Art::savePng(s, joinPath(outDir, folder + "/" + png)) &&
              writeText(joinPath(outDir, folder + "/" + name + ".plist"), plistFromJson(plist));
    // The strips are cut from the finished surface, so this has to run before it is freed.
    // Requests below 16 rows are raised to 16.
    if (ok && desc["strips"].isInt()) ok = writeStrips(s, frames, std::max(desc["strips"].asInt(), 16), name, folder, outDir);
    SDL_FreeSurface(s);
    if (ok) std::printf("sheet %s/%s (%zu frames, %dx%d)\n", folder.c_str(), name.c_str(), frames.size(), w, h);
    return ok;
}

bool generateImage(const Json::Value& desc, const std::string& outDir) {
    std::string file = strOr(desc["file"], "");
    int w = intOr(desc["w"], 0), h = intOr(desc["h"], 0);
    if (file.empty() || w <= 0 || h <= 0) {
        std::fprintf(stderr, "resgen: image needs file, w and h\n");
        return false;
    }
    Json::Value d = desc;
    // The default caption is written to a copy, as the caller's description is const.
    if (!d["caption"].isString()) {
        size_t slash = file.find_last_of('/');
        d["caption"] = slash == std::string::npos ? file : file.substr(slash + 1);
    }
    SDL_Surface* s = Art::newSurface(w, h);
    bool ok = drawEntry(s, SDL_Rect{0, 0, w, h}, d) && Art::savePng(s, joinPath(outDir, file));
    SDL_FreeSurface(s);
    if (ok) std::printf("image %s (%dx%d)\n", file.c_str(), w, h);
    return ok;
}

// The tile sheet: fixed rectangles per (type, state); each face carries a code
// pixel (type*50+10, value*25+5, state*60+15) at the middle of its left edge so
// tests can tell faces apart without reading the glyphs.
bool generateTiles(const Json::Value& desc, const std::string& outDir) {
    std::string file = strOr(desc["file"], "MaJiang/mahjong.png");
    // Top left corner of value 0 for each type and state; further values follow to the right.
    // Types 3 and 4 share rows: the three tiles of type 4 come first, so type 3 starts at 3 * 60 =
    // 180 or 3 * 52 = 156.
    const int base[5][3][2] = {{{0, 0}, {0, 91}, {0, 170}},
                               {{0, 250}, {0, 342}, {0, 422}},
                               {{0, 500}, {0, 594}, {0, 672}},
                               {{180, 753}, {156, 845}, {156, 925}},
                               {{0, 753}, {0, 845}, {0, 925}}};
    const int counts[5] = {9, 9, 9, 4, 3};
    std::string face = strOr(desc["svg"], "art/tiles/face.svg");
    // A failed drawing does not stop the loops, but it keeps the sheet from being saved.
    bool ok = true;
    SDL_Surface* s = Art::newSurface(540, 1004);
    // The largest results, 210 for type 4, 205 for value 8 and 195 for state 3, still fit in a
    // byte.
    auto stamp = [s](int x, int y, int type, int value, int state) {
        Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
        p[0] = Uint8(type * 50 + 10);
        p[1] = Uint8(value * 25 + 5);
        p[2] = Uint8(state * 60 + 15);
        p[3] = 255;
    };
    for (int type = 0; type < 5; ++type) {
        for (int state = 0; state < 3; ++state) {
            int fw = state == 0 ? 60 : 52, fh = state == 0 ? 91 : 79;
            for (int value = 0; value < counts[type]; ++value) {
                int x = base[type][state][0] + value * fw, y = base[type][state][1];
                // One pixel of margin: neighbouring rows of the table share an edge line.
                Json::Value d;
                d["svg"] = face;
                d["vars"]["suit"] = type;
                d["vars"]["v"] = value + 1;
                d["vars"]["state"] = state;
                if (!Svg::draw(s, SDL_Rect{x, y, fw, fh}, d)) ok = false;
                // Stamped after drawing, or the face would cover the pixel. Type 1, value 3, state
                // 2 sits at (156, 422), so its pixel is at (159, 461) and holds 60, 80, 135.
                stamp(x + 3, y + fh / 2, type, value, state);
            }
        }
    }
    // The back.
    Json::Value back;
    back["svg"] = face;
    back["vars"]["suit"] = -1;
    back["vars"]["v"] = 0;
    back["vars"]["state"] = 1;
    if (!Svg::draw(s, SDL_Rect{469, 594, 52, 79}, back)) ok = false;
    // State 3 is used by no face, so the back's code of 10, 5, 195 is unique. The back stands just
    // right of the nine tiles of type 2, state 1, which end at 9 * 52 = 468.
    stamp(469 + 3, 594 + 79 / 2, 0, 0, 3);
    ok = ok && Art::savePng(s, joinPath(outDir, file));
    SDL_FreeSurface(s);
    if (ok) std::printf("tiles %s\n", file.c_str());
    return ok;
}

bool generateBitmapFont(const Json::Value& desc, const std::string& outDir) {
    std::string name = strOr(desc["name"], "");
    std::string folder = strOr(desc["folder"], "GameFont");
    std::string chars = strOr(desc["chars"], "0123456789");
    int size = intOr(desc["size"], 32);
    if (name.empty()) {
        std::fprintf(stderr, "resgen: bitmap font without a name\n");
        return false;
    }
    // SDL_ttf must already be initialised by the caller's side. The font stays open until its
    // height and ascent have been written to the .fnt text.
    TTF_Font* font = TTF_OpenFont(Art::fontPath().c_str(), size);
    if (!font) {
        std::fprintf(stderr, "resgen: cannot open caption font for %s\n", name.c_str());
        return false;
    }
    int outline = intOr(desc["outline"], 2);
    Rgba fill = parseColor(desc["color"], {255, 214, 64, 255});
    Rgba edge = parseColor(desc["outlineColor"], {90, 50, 10, 255});
    // A rendered character and its place on the page. The surface belongs to this record until the
    // final loop has copied it and frees it.
    struct Glyph {
        Uint32 cp;
        SDL_Surface* s;
        int x, y;
    };
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < chars.size();) {
        // UTF-8 to code points.
        unsigned char c = static_cast<unsigned char>(chars[i]);
        Uint32 cp = c;
        int len = 1;
        // The lead byte gives the sequence length and the top bits; each following byte adds six.
        // The bytes C3 A9 give 3, then 3 * 64 + 41 = 233.
        if (c >= 0xF0) { cp = c & 7; len = 4; } else if (c >= 0xE0) { cp = c & 15; len = 3; } else if (c >= 0xC0) { cp = c & 31; len = 2; }
        for (int k = 1; k < len && i + size_t(k) < chars.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(chars[i + size_t(k)]) & 63);
        std::string one = chars.substr(i, size_t(len));
        i += size_t(len);
        // Each character is rendered twice, once widened by the outline and once plain. The wide
        // one extends past the plain one by the outline on every side, which is why the fill is
        // laid at (outline, outline).
        TTF_SetFontOutline(font, outline);
        SDL_Surface* back = TTF_RenderUTF8_Blended(font, one.c_str(), SDL_Color{edge.r, edge.g, edge.b, 255});
        TTF_SetFontOutline(font, 0);
        SDL_Surface* front = TTF_RenderUTF8_Blended(font, one.c_str(), SDL_Color{fill.r, fill.g, fill.b, 255});
        if (!back || !front) continue;
        SDL_Surface* g = Art::newSurface(back->w, back->h);
        SDL_SetSurfaceBlendMode(back, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceBlendMode(front, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(back, nullptr, g, nullptr);
        SDL_Rect d{outline, outline, front->w, front->h};
        SDL_BlitSurface(front, nullptr, g, &d);
        SDL_FreeSurface(back);
        SDL_FreeSurface(front);
        glyphs.push_back({cp, g, 0, 0});
    }
    // Glyphs fill rows from left to right in the order of "chars", with a pixel between them and
    // at the page edge. The width is fixed and the height grows with the rows.
    int pageW = 256, x = 1, y = 1, rowH = 0;
    for (auto& g : glyphs) {
        if (x + g.s->w + 1 > pageW) {
            x = 1;
            y += rowH + 1;
            rowH = 0;
        }
        g.x = x;
        g.y = y;
        x += g.s->w + 1;
        rowH = std::max(rowH, g.s->h);
    }
    int pageH = y + rowH + 1;
    SDL_Surface* page = Art::newSurface(pageW, pageH);
    std::ostringstream fnt;
    // The line grows by the outline above and below, but the baseline moves down by the upper one
    // alone.
    int lineHeight = TTF_FontHeight(font) + 2 * outline;
    fnt << "info face=\"" << name << "\" size=" << size
        << " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << TTF_FontAscent(font) + outline << " scaleW=" << pageW
        << " scaleH=" << pageH << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << name << ".png\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    for (auto& g : glyphs) {
        SDL_Rect d{g.x, g.y, g.s->w, g.s->h};
        // Blending is off so that the glyph's own alpha is copied to the page unchanged.
        SDL_SetSurfaceBlendMode(g.s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(g.s, nullptr, page, &d);
        // Advancing by one outline less than the image width lets neighbouring outlines overlap: a
        // glyph 24 wide with outline 2 advances 22.
        fnt << "char id=" << g.cp << " x=" << g.x << " y=" << g.y << " width=" << g.s->w << " height=" << g.s->h
            << " xoffset=0 yoffset=0 xadvance=" << g.s->w - outline << " page=0 chnl=15\n";
        SDL_FreeSurface(g.s);
    }
    TTF_CloseFont(font);
    bool ok = Art::savePng(page, joinPath(outDir, folder + "/" + name + ".png")) &&
              writeText(joinPath(outDir, folder + "/" + name + ".fnt"), fnt.str());
    SDL_FreeSurface(page);
    if (ok) std::printf("bitmap font %s/%s.fnt (%zu glyphs)\n", folder.c_str(), name.c_str(), glyphs.size());
    return ok;
}

}  // namespace resgen
