/*
 * Reads text .fnt files into glyph, kerning and page data. `get` resolves the path, consults its
 * cache and otherwise loads the text for `parse`, which splits each line with `fields` and
 * converts values with `num`. A configuration enters the cache only after it has parsed and its
 * page path has been resolved, so a failed load is tried again on the next call.
 */
#include "engine/render/BMFontConfiguration.h"

#include <memory>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace ve {

namespace {

// key=value pairs of one line; quoted values lose their quotes.
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t eq = line.find('=', i);
        if (eq == std::string::npos) break;
        std::string key = line.substr(i, eq - i);
        // The first slice of a line still carries the tag: "char id=65" yields "char id", cut down
        // to "id".
        size_t sp = key.find_last_of(' ');
        if (sp != std::string::npos) key = key.substr(sp + 1);
        size_t v = eq + 1;
        std::string value;
        // Quoted values may contain spaces, as in file="my font.png"; without a closing quote the
        // value runs to the end of the line.
        if (v < line.size() && line[v] == '"') {
            size_t end = line.find('"', v + 1);
            if (end == std::string::npos) end = line.size();
            value = line.substr(v + 1, end - v - 1);
            i = end + 1;
        } else {
            size_t end = line.find(' ', v);
            if (end == std::string::npos) end = line.size();
            value = line.substr(v, end - v);
            i = end;
        }
        out[key] = value;
    }
    return out;
}

// A missing key or a value that does not start with a number counts as 0.
float num(const std::map<std::string, std::string>& f, const char* k) {
    auto it = f.find(k);
    if (it == f.end()) return 0;
    char* end = nullptr;
    float v = std::strtof(it->second.c_str(), &end);
    return end == it->second.c_str() ? 0 : v;
}

}  // namespace

bool BMFontConfiguration::parse(const std::string& text, BMFontConfiguration& out) {
    std::istringstream in(text);
    std::string line;
    bool common = false;
    while (std::getline(in, line)) {
        // `getline` leaves the carriage return of CRLF files, which would otherwise end up in the
        // last value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto f = fields(line);
        // The space in each tag matters: it keeps "chars count=..." from matching "char " and
        // "kernings count=..." from matching "kerning ".
        if (line.rfind("common ", 0) == 0) {
            out.lineHeight = num(f, "lineHeight");
            out.base = num(f, "base");
            common = true;
        } else if (line.rfind("page ", 0) == 0) {
            // Only page 0 is kept; a page line without an id also reads as 0.
            if (num(f, "id") == 0) out.pageFile = f["file"];
        } else if (line.rfind("char ", 0) == 0) {
            Char c;
            c.rect = Rect(num(f, "x"), num(f, "y"), num(f, "width"), num(f, "height"));
            c.xOffset = num(f, "xoffset");
            c.yOffset = num(f, "yoffset");
            c.xAdvance = num(f, "xadvance");
            out.chars[uint32_t(num(f, "id"))] = c;
        } else if (line.rfind("kerning ", 0) == 0) {
            // Widening to 64 bits must come before the shift. The pair 65, 86 gives 65 * 2^32 + 86
            // = 279172874326.
            uint64_t key = (uint64_t(uint32_t(num(f, "first"))) << 32) | uint32_t(num(f, "second"));
            out.kerning[key] = num(f, "amount");
        }
    }
    return common && out.lineHeight > 0 && !out.pageFile.empty();
}

const BMFontConfiguration* BMFontConfiguration::get(const std::string& fntFile) {
    // Entries are not removed, and each sits in its own allocation, so returned pointers stay
    // valid as the map grows.
    static std::map<std::string, std::unique_ptr<BMFontConfiguration>> cache;
    auto* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(fntFile);
    if (full.empty()) {
        log("LabelBMFont: font not found: \"%s\"", fntFile.c_str());
        return nullptr;
    }
    auto it = cache.find(full);
    if (it != cache.end()) return it->second.get();
    std::string text;
    if (!fu->getFileData(full, text)) return nullptr;
    auto cfg = std::make_unique<BMFontConfiguration>();
    if (!parse(text, *cfg)) {
        log("LabelBMFont: not a text .fnt file: \"%s\"", fntFile.c_str());
        return nullptr;
    }
    size_t slash = full.find_last_of('/');
    std::string beside = (slash == std::string::npos ? std::string() : full.substr(0, slash + 1)) + cfg->pageFile;
    // The image next to the font wins: "fonts/a.fnt" with page "a.png" tries "fonts/a.png" first,
    // then the general file lookup.
    cfg->pageFile = fu->isFileExist(beside) ? beside : fu->fullPathForFilename(cfg->pageFile);
    auto* raw = cfg.get();
    cache[full] = std::move(cfg);
    return raw;
}

}  // namespace ve
