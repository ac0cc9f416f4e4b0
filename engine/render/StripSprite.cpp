/*
 * Draws one tall frame as a column of strip textures, loading and dropping each strip as it moves
 * past the window. The property list is read once into a Layout, whose strips the node takes over;
 * after that draw() does the work, measuring each strip's place on screen and then releasing,
 * requesting, loading or drawing it. Loads from the worker come back through onStripLoaded(),
 * which acts on the flags draw() left on the strip. Textures are shared with TextureCache, so a
 * strip is dropped there only when the reference count shows no other holder.
 */
#include "engine/render/StripSprite.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

namespace {

// Skips to the first digit, so "{640,4096}" gives w = 640 and h = 4096. The comma must directly
// follow the first number, both values must lie in 1..65536, and w and h stay untouched on
// failure.
bool parseSize(const std::string& s, int& w, int& h) {
    const char* p = s.c_str();
    while (*p && (*p < '0' || *p > '9')) ++p;
    char* end = nullptr;
    long a = std::strtol(p, &end, 10);
    if (end == p || *end != ',') return false;
    p = end + 1;
    long b = std::strtol(p, &end, 10);
    if (end == p || a <= 0 || b <= 0 || a > 1 << 16 || b > 1 << 16) return false;
    w = int(a), h = int(b);
    return true;
}

struct Span {
    float x0, y0, x1, y1;
    // Strict comparisons: boxes that only share an edge do not meet, so a strip ending exactly at
    // the window's border is not on screen.
    bool meets(const Span& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Span grown(float by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
};

// All four corners are transformed because a rotated or flipped node can make any of them the
// extreme one. Under rotation the box is larger than the strip itself, so a strip counts as near
// slightly early rather than late.
Span bounds(const AffineTransform& t, float x0, float y0, float x1, float y1) {
    const Vec2 p[4] = {t.apply({x0, y0}), t.apply({x1, y0}), t.apply({x0, y1}), t.apply({x1, y1})};
    Span s{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Vec2& q : p) {
        s.x0 = std::min(s.x0, q.x), s.y0 = std::min(s.y0, q.y);
        s.x1 = std::max(s.x1, q.x), s.y1 = std::max(s.y1, q.y);
    }
    return s;
}

}  // namespace

StripSprite* StripSprite::create(const std::string& list, const std::string& frame) {
    auto* s = new StripSprite();
    s->initWithStripList(list, frame);
    s->autorelease();
    return s;
}

StripSprite::~StripSprite() {
    for (Strip& s : strips_) letGo(s);
}

// May leave `out` partly filled when it fails, so callers pass a fresh Layout and ignore it on
// false.
bool StripSprite::readLayout(const std::string& list, const std::string& frame, Layout& out) {
    ValueMap dict;
    if (!PropertyList::readFile(list, dict)) return false;  // PropertyList logs the file
    const ValueMap& frames = dict["frames"].asValueMap();
    auto it = frames.find(frame);
    if (it == frames.end()) {
        log("StripSprite: no frame \"%s\" in \"%s\"", frame.c_str(), list.c_str());
        return false;
    }
    const ValueMap& f = it->second.asValueMap();
    auto get = [&f](const char* k) -> const Value* {
        auto v = f.find(k);
        return v == f.end() ? nullptr : &v->second;
    };
    const Value* size = get("size");
    const Value* rows = get("stripRows");
    const Value* gutter = get("gutter");
    const Value* files = get("strips");
    int stripRows = rows ? rows->asInt() : 0;
    out.gutter = gutter ? gutter->asInt() : 0;
    // The number of files must be the height divided by stripRows, rounded up: 1000 rows in strips
    // of 256 need (1000 + 255) / 256 = 4 files.
    if (!size || !files || !parseSize(size->asString(), out.width, out.height) || stripRows <= 0 || out.gutter < 0 ||
        out.gutter > 16 || files->asValueVector().size() != size_t((out.height + stripRows - 1) / stripRows)) {
        log("StripSprite: bad frame \"%s\" in \"%s\"", frame.c_str(), list.c_str());
        return false;
    }
    auto* fu = FileUtils::getInstance();
    int row = 0;
    for (const Value& v : files->asValueVector()) {
        Strip s;
        s.file = v.asString();
        s.path = fu->fullPathForFilename(s.file);
        s.row0 = row;
        // The last strip takes what remains: 1000 - 768 = 232 rows in that example.
        s.rows = std::min(stripRows, out.height - row);
        row += s.rows;
        out.strips.push_back(std::move(s));
    }
    return true;
}

// On failure the strips are left as they were; a new node then has none and draw() returns at
// once, which is why create() can ignore the result.
bool StripSprite::initWithStripList(const std::string& list, const std::string& frame) {
    Layout layout;
    if (!readLayout(list, frame, layout)) return false;
    strips_ = std::move(layout.strips);
    gutter_ = layout.gutter;
    setContentSize(Size(float(layout.width), float(layout.height)));
    // Strips preloaded for this node's first frame are taken now: a scene
    // change would drop what only the cache holds before that frame is drawn.
    auto* cache = TextureCache::getInstance();
    for (Strip& s : strips_)
        if (Texture* t = s.path.empty() ? nullptr : cache->getTextureForKey(s.path)) s.texture = t;
    return true;
}

std::vector<std::string> StripSprite::stripFiles(const std::string& list, const std::string& frame, float fromBottom,
                                                 float toBottom) {
    Layout layout;
    std::vector<std::string> files;
    if (!readLayout(list, frame, layout)) return files;
    for (const Strip& s : layout.strips) {
        // Strips count rows from the top but the range counts from the bottom, so flip them. With
        // height 1000, the strip at row0 768 with 232 rows covers 0 to 232, and the range [0, 232)
        // selects it alone.
        const float bottom = float(layout.height - s.row0 - s.rows), top = float(layout.height - s.row0);
        if (bottom < toBottom && fromBottom < top) files.push_back(s.file);
    }
    return files;
}

int StripSprite::getResidentStripCount() const {
    return int(std::count_if(strips_.begin(), strips_.end(), [](const Strip& s) { return bool(s.texture); }));
}

bool StripSprite::isStripResident(int index) const {
    return index >= 0 && index < int(strips_.size()) && strips_[size_t(index)].texture;
}

// The strip must hold nothing by the time the count is read, or its own reference would be counted
// too. The local reference keeps the texture alive during the removal.
void StripSprite::letGo(Strip& s) {
    RefPtr<Texture> t = std::move(s.texture);
    s.texture.reset();
    // Two references left, this one and the cache's: nothing else shows it.
    if (t && t->getReferenceCount() == 2) TextureCache::getInstance()->removeTexture(t.get());
}

void StripSprite::onStripLoaded(Texture* texture) {
    // `requested` stays set here, so draw() does not ask the worker again and the strip waits
    // until it is on screen.
    if (!texture) return;  // the cache logged the file; a later frame loads it in place
    for (Strip& s : strips_) {
        if (s.path != texture->getPath()) continue;
        s.requested = false;
        // draw() may have loaded the strip itself while the worker was busy; that texture is kept.
        if (s.wanted && !s.texture) s.texture = texture;
        // The strip went out of range while its file was being decoded. Unless something else
        // holds the texture, it leaves the cache again.
        if (!s.wanted) {
            RefPtr<Texture> held(texture);
            if (held->getReferenceCount() == 2) TextureCache::getInstance()->removeTexture(texture);
        }
        return;
    }
}

void StripSprite::draw(Renderer* renderer, const AffineTransform& t) {
    if (strips_.empty()) return;
    const Size win = Director::getInstance()->getWinSize();
    const Span screen{0, 0, win.width, win.height};
    const Size cs = getContentSize();
    const Strip& first = strips_.front();
    // A full strip's height on screen: how far ahead strips load.
    const Span one = bounds(t, 0, 0, cs.width, float(first.rows));
    const float reach = one.y1 - one.y0;
    // Loading starts within one reach and release comes beyond two, so a small scroll back and
    // forth does not reload a strip. With a reach of 256 and a window 720 high, strips load inside
    // -256..976 and go outside -512..1232.
    const Span ahead = screen.grown(reach), around = screen.grown(2 * reach);
    auto* cache = TextureCache::getInstance();
    GLRenderer* gl = drawutil::gl(renderer);
    const Color4B c = drawutil::nodeColor(*this);
    for (Strip& s : strips_) {
        const float y0 = cs.height - float(s.row0 + s.rows), y1 = cs.height - float(s.row0);
        const Span where = bounds(t, 0, y0, cs.width, y1);
        const bool shown = where.meets(screen);
        if (!where.meets(around)) {
            // Cleared even if a request is still pending, because onStripLoaded() reads it to
            // decide whether to keep the result. `requested` is left alone, so coming back into
            // range does not queue the file twice.
            s.wanted = false;
            letGo(s);
            continue;
        }
        // Between the two distances `wanted` keeps its earlier value.
        if (where.meets(ahead)) s.wanted = true;
        if (!s.wanted || s.path.empty() || s.failed) continue;
        if (!s.texture) {
            if (shown) {  // the scroll outran the worker: load it now rather than show a gap
                s.texture = cache->addImage(s.path);
                ++lateLoads_;
                // Without this flag a broken file would be decoded again in each frame that shows
                // the strip.
                s.failed = !s.texture;  // logged once by the cache
            } else if (!s.requested) {
                s.requested = true;
                cache->addImageAsync(s.path, this, &StripSprite::onStripLoaded);
            }
        }
        if (!gl || !s.texture) continue;
        // A strip loaded ahead goes to GL now, so its decoded copy goes too.
        if (!shown) {
            if (s.texture->hasPixels() && s.texture->isFromFile()) s.texture->getGLName();
            continue;
        }
        // The strip's rows sit inside a gutter of its neighbours' edge pixels.
        const float tw = float(s.texture->getPixelsWide()), th = float(s.texture->getPixelsHigh());
        const float g = float(gutter_);
        // Texture coordinates skip the gutter. With a gutter of 1 and 256 rows in a texture 258
        // high, top is 1/258 and bot 257/258; bot goes with y0 because texture rows run downwards
        // while node y runs up.
        const float l = g / tw, r = (g + cs.width) / tw, top = g / th, bot = (g + float(s.rows)) / th;
        Vertex q[4] = {{t.apply({0, y0}), c, {l, bot}},
                       {t.apply({cs.width, y0}), c, {r, bot}},
                       {t.apply({0, y1}), c, {l, top}},
                       {t.apply({cs.width, y1}), c, {r, top}}};
        gl->drawQuad(s.texture.get(), q, blend_);
    }
}

}  // namespace ve
