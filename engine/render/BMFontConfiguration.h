#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Geometry.h"

namespace ve {

// A parsed text ".fnt" file, cached per full path for the process.
class BMFontConfiguration {
public:
    struct Char {
        Rect rect;  // in the page, pixels, y from the top
        float xOffset = 0, yOffset = 0, xAdvance = 0;
    };
    // Null, with one log line, when the file is missing or not a text .fnt.
    static const BMFontConfiguration* get(const std::string& fntFile);
    static bool parse(const std::string& text, BMFontConfiguration& out);

    float lineHeight = 0;
    float base = 0;
    std::string pageFile;  // full path
    std::map<uint32_t, Char> chars;
    std::map<uint64_t, float> kerning;  // (first << 32 | second) -> amount
};

}  // namespace ve
