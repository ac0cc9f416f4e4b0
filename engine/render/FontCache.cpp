/*
 * Turns a label's font name into a file path and keeps an open SDL_ttf handle for each path and
 * pixel size. Callers pass the result of resolve to get, which starts SDL_ttf on demand. The cache
 * owns the handles, so pointers from get must not be used after clear.
 */
#include "engine/render/FontCache.h"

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
    // TTF_CloseFont must not run once SDL_ttf has shut down.
    if (TTF_WasInit())
        for (auto& [k, f] : fonts_)
            if (f) TTF_CloseFont(f);
    fonts_.clear();
    failed_.clear();
}

std::string FontCache::resolve(const std::string& fontName) const {
    auto* fu = FileUtils::getInstance();
    // Only the tail is lower-cased, so "Title.TTF" counts as a font file too.
    auto endsWith = [&fontName](const char* ext) {
        std::string e(ext);
        if (fontName.size() < e.size()) return false;
        std::string tail = fontName.substr(fontName.size() - e.size());
        for (auto& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        return tail == e;
    };
    if (endsWith(".ttf") || endsWith(".otf") || endsWith(".ttc")) {
        std::string full = fu->fullPathForFilename(fontName);
        if (full.empty()) {
            size_t slash = fontName.find_last_of('/');
            if (slash != std::string::npos) full = fu->fullPathForFilename(fontName.substr(slash + 1));
        }
        return full;
    }
    return fu->fullPathForFilename(kDefaultFont);
}

TTF_Font* FontCache::get(const std::string& fullPath, int pixelSize) {
    if (fullPath.empty() || pixelSize <= 0) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("FontCache: SDL_ttf init failed: %s", TTF_GetError());
        return nullptr;
    }
    auto key = std::make_pair(fullPath, pixelSize);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fullPath.c_str(), pixelSize);
    // failed_ is keyed by path alone, so a bad file asked for at sizes 20 and 24 is logged once.
    if (!f && !failed_[fullPath]) {
        failed_[fullPath] = true;
        log("FontCache: cannot open font \"%s\"", fullPath.c_str());
    }
    // A null is stored too, so a failed open is not tried again until clear.
    fonts_[key] = f;
    return f;
}

}  // namespace ve
