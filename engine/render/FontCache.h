#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace ve {

// Open TrueType fonts by (file, pixel size), shared by every label.
class FontCache {
public:
    static FontCache* getInstance();

    // The default font every family name ("Arial", "") maps to.
    static constexpr const char* kDefaultFont = "FZLTTHBJW.ttf";

    // The font file for a label's font name: a file name (".ttf", ".otf",
    // ".ttc") through the search paths, then its bare file name; any other name
    // is a family name and gives the default font. "" when there is none.
    std::string resolve(const std::string& fontName) const;
    // Null when the file cannot be opened (logged once per file). A non-zero
    // outline gives a separate instance whose glyphs are that many pixels of
    // outline around the glyph.
    TTF_Font* get(const std::string& fullPath, int pixelSize, int outline = 0);

    // Fonts for characters the label's own font lacks, in the order they are
    // tried: each file through the search paths ("GameFont/..."), else the
    // system's font folders. Files that are missing are skipped.
    struct Fallback {
        std::string path;
        bool colour;  // fixed-size colour bitmaps, scaled to the line when drawn
    };
    const std::vector<Fallback>& fallbacks();
    // Replaces the list (tests; a host with fonts of its own). Empty file names are skipped.
    void setFallbackFiles(const std::vector<std::string>& files);
    void clear();
    ~FontCache();

private:
    FontCache() = default;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
    std::vector<Fallback> fallbacks_;
    bool fallbacksResolved_ = false;
    std::map<std::string, bool> failed_;
};

}  // namespace ve
