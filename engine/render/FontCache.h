#pragma once

#include <map>
#include <string>
#include <utility>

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
    // Null when the file cannot be opened (logged once per file).
    TTF_Font* get(const std::string& fullPath, int pixelSize);
    void clear();
    ~FontCache();

private:
    FontCache() = default;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::map<std::string, bool> failed_;
};

}  // namespace ve
