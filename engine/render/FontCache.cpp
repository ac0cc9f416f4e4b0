/*
 * Finds font files and keeps them open in one process-wide cache. resolve turns a font name into a
 * full path, which get opens or returns from the cache; the fallback list is built on first use,
 * and its files are probed through the same get. The cache owns the fonts: clear closes them, so
 * pointers handed out earlier must not be used after it.
 */
#include "engine/render/FontCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace ve {

FontCache* FontCache::getInstance() {
    static FontCache instance;
    return &instance;
}

FontCache::~FontCache() { clear(); }

void FontCache::clear() {
    // Once SDL_ttf has shut down its fonts can no longer be closed, so the entries are only
    // dropped. Null entries come from failed opens.
    if (TTF_WasInit())
        for (auto& [k, f] : fonts_)
            if (f) TTF_CloseFont(f);
    fonts_.clear();
    failed_.clear();
    fallbacks_.clear();
    fallbacksResolved_ = false;
}

std::string FontCache::resolve(const std::string& fontName) const {
    auto* fu = FileUtils::getInstance();
    auto endsWith = [&fontName](const char* ext) {
        std::string e(ext);
        if (fontName.size() < e.size()) return false;
        std::string tail = fontName.substr(fontName.size() - e.size());
        for (auto& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        return tail == e;
    };
    if (endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc")) {
        // If fonts/Title.TTF is not found as given, Title.TTF is tried. Failing that, the result
        // is empty, for which get returns null; the default font serves only names without a font
        // extension.
        std::string full = fu->fullPathForFilename(fontName);
        if (full.empty()) {
            size_t slash = fontName.find_last_of('/');
            if (slash != std::string::npos) full = fu->fullPathForFilename(fontName.substr(slash + 1));
        }
        return full;
    }
    return fu->fullPathForFilename(kDefaultFont);
}

namespace {

const char* const kFallbackFiles[] = {"NotoColorEmoji.ttf", "NotoSansSymbols2-Regular.ttf",
                                      "NotoSansSymbols-Regular.ttf"};
// Each ends with a slash because the file name is appended directly.
const char* const kSystemFontDirs[] = {"/usr/share/fonts/truetype/noto/", "/system/fonts/"};

bool readable(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    SDL_RWclose(rw);
    return true;
}

}  // namespace

void FontCache::setFallbackFiles(const std::vector<std::string>& files) {
    fallbacks_.clear();
    // Set even if no file turns up, so an empty list stands until clear or another call.
    fallbacksResolved_ = true;
    auto* fu = FileUtils::getInstance();
    for (const auto& f : files) {
        if (f.empty()) continue;
        std::string full = fu->fullPathForFilename("GameFont/" + f);
        if (full.empty()) full = fu->fullPathForFilename(f);
        for (const char* dir : kSystemFontDirs)
            if (full.empty() && readable(dir + f)) full = dir + f;
        if (full.empty()) continue;
        // At 24 pixels, a font of height 33 is stored with false and one of height 128 with true.
        // A file that does not open is left out.
        TTF_Font* probe = get(full, 24);
        if (!probe) continue;
        // A colour font holds bitmaps of one size, far taller than asked for.
        fallbacks_.push_back({full, TTF_FontHeight(probe) > 48});
    }
}

const std::vector<FontCache::Fallback>& FontCache::fallbacks() {
    if (!fallbacksResolved_) setFallbackFiles({std::begin(kFallbackFiles), std::end(kFallbackFiles)});
    return fallbacks_;
}

TTF_Font* FontCache::get(const std::string& fullPath, int pixelSize, int outline) {
    if (fullPath.empty() || pixelSize <= 0) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("FontCache: SDL_ttf init failed: %s", TTF_GetError());
        return nullptr;
    }
    // The outline is part of the key because it is set on the font object itself, and a shared
    // object would change for its other users.
    auto key = std::make_tuple(fullPath, pixelSize, outline);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fullPath.c_str(), pixelSize);
    // The null is cached too, so this key is not tried again before clear. failed_ goes by path
    // alone: sizes 12 and 24 of one bad file log a single line.
    if (!f && !failed_[fullPath]) {
        failed_[fullPath] = true;
        log("FontCache: cannot open font \"%s\"", fullPath.c_str());
    }
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    fonts_[key] = f;
    return f;
}

}  // namespace ve
