/*
 * Reads sprite sheets from property lists and serves their frames by name. The public loaders
 * differ only in where the texture comes from and share load, which resolves the path, finds the
 * texture, parses the frames and stores them in frames_. sheets_ remembers which names each full
 * path added; this prevents a second read and lets a sheet's frames be removed together. Clearing
 * everything must empty both maps, or a removed sheet would still count as loaded.
 */
#include "engine/render/SpriteFrameCache.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

namespace {

// Numbers of "{{x,y},{w,h}}" / "{x,y}" in order; false unless exactly `count`.
bool parseNumbers(const std::string& s, float* out, int count) {
    // Brackets, commas and spaces are skipped, so "{{2,4},{30,16}}" yields 2, 4, 30, 16. A lone
    // sign or a surplus number fails, and out may by then be partly filled.
    int n = 0;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            if (end == p) return false;
            if (n >= count) return false;
            out[n++] = v;
            p = end;
        } else {
            ++p;
        }
    }
    return n == count;
}

// Keeps the slash, so "ui/hud.plist" gives "ui/"; without a slash the result is empty. Either can
// go straight before a file name.
std::string dirOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    static SpriteFrameCache instance;
    return &instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { return load(plist, "", nullptr); }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile) {
    return load(plist, textureFile, nullptr);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture* texture) {
    return load(plist, "", texture);
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    return !full.empty() && sheets_.count(full);
}

bool SpriteFrameCache::load(const std::string& plist, const std::string& textureFile, Texture* texture) {
    auto* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(plist);
    if (full.empty()) {
        log("SpriteFrameCache: sheet not found: \"%s\"", plist.c_str());
        return false;
    }
    // The key is the resolved path, so different spellings of one file count once. A texture
    // passed for a sheet already loaded is ignored.
    if (sheets_.count(full)) return true;
    ValueMap dict;
    if (!PropertyList::readFile(full, dict)) return false;  // PropertyList logs the file
    const ValueMap& frames = dict["frames"].asValueMap();
    if (frames.empty()) {
        log("SpriteFrameCache: sheet \"%s\" has no frames", plist.c_str());
        return false;
    }
    const ValueMap& meta = dict["metadata"].asValueMap();
    int format = meta.count("format") ? meta.at("format").asInt() : 2;
    // The caller's texture wins; next come textureFile, the metadata, and the sheet's own name, as
    // in "hud.plist" to "hud.png". This is settled before any frame is stored, so a failure here
    // leaves the cached frames unchanged.
    if (!texture) {
        std::string texName = textureFile;
        if (texName.empty() && meta.count("textureFileName")) texName = meta.at("textureFileName").asString();
        if (texName.empty()) {
            size_t dot = plist.find_last_of('.');
            texName = (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
        }
        std::string besideSheet = dirOf(full) + texName;
        texture = TextureCache::getInstance()->addImage(fu->isFileExist(besideSheet) ? besideSheet : texName);
        if (!texture) {
            log("SpriteFrameCache: sheet \"%s\" lacks its texture \"%s\"", plist.c_str(), texName.c_str());
            return false;
        }
    }
    std::vector<std::string> names;
    for (const auto& [name, v] : frames) {
        const ValueMap& f = v.asValueMap();
        auto str = [&f](const char* k) { return f.count(k) ? f.at(k).asString() : std::string(); };
        auto num = [&f](const char* k) { return f.count(k) ? f.at(k).asFloat() : 0.0f; };
        float r[4] = {}, o[2] = {}, s[2] = {};
        bool rotated = false;
        bool ok = true;
        // The layout is chosen per entry: separate number keys for format 0 or when neither
        // rectangle key exists, else textureRect, else frame.
        if (format == 0 || (!f.count("frame") && !f.count("textureRect"))) {
            r[0] = num("x"), r[1] = num("y"), r[2] = num("width"), r[3] = num("height");
            o[0] = num("offsetX"), o[1] = num("offsetY");
            s[0] = num("originalWidth"), s[1] = num("originalHeight");
            ok = r[2] > 0 && r[3] > 0;
        } else if (f.count("textureRect")) {
            ok = parseNumbers(str("textureRect"), r, 4);
            // Offset and size are optional, so these results are ignored: absent strings leave
            // zeros, and SpriteFrame then takes the rectangle's size as the original.
            parseNumbers(str("spriteOffset"), o, 2);
            parseNumbers(str("spriteSourceSize"), s, 2);
            rotated = f.count("textureRotated") && f.at("textureRotated").asBool();
        } else {
            ok = parseNumbers(str("frame"), r, 4);
            parseNumbers(str("offset"), o, 2);
            parseNumbers(str("sourceSize"), s, 2);
            rotated = f.count("rotated") && f.at("rotated").asBool();
        }
        // One bad entry is skipped and doesn't fail the sheet.
        if (!ok) {
            log("SpriteFrameCache: bad frame \"%s\" in \"%s\"", name.c_str(), plist.c_str());
            continue;
        }
        // Negative source sizes lose their sign, -64 becoming 64.
        SpriteFrame* frame = SpriteFrame::create(texture, Rect(r[0], r[1], r[2], r[3]), rotated, Vec2(o[0], o[1]),
                                                 Size(std::abs(s[0]), std::abs(s[1])));
        if (!frame) continue;
        frames_[name] = frame;
        names.push_back(name);
    }
    sheets_[full] = std::move(names);
    return true;
}

// Makes no entry in sheets_, so load and isSheetLoaded take no notice of it.
void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (frame && !name.empty()) frames_[name] = frame;
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    if (it == frames_.end()) {
        log("SpriteFrameCache: frame not found: \"%s\"", name.c_str());
        return nullptr;
    }
    // The cache keeps its own reference; a caller that stores the pointer must retain it to
    // outlast a removal.
    return it->second.get();
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plist);
    auto it = sheets_.find(full);
    if (it == sheets_.end()) return;
    // Sprites showing these frames keep drawing, as they hold the texture themselves.
    for (const auto& n : it->second) frames_.erase(n);
    sheets_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    frames_.clear();
    sheets_.clear();
}

}  // namespace ve
