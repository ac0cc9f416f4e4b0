#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ve {

// Wraps text into lines no wider than a width, the way Chinese text is set: a
// line may break between any two CJK characters and at spaces between Latin
// words; a closing mark (，。、！？）」 …) never starts a line, an opening one
// （「“ never ends one; a paragraph never ends on a line of one or two
// characters when characters can be moved down from the line above. A word
// wider than the whole line is cut between characters. "\n" ends a paragraph.
class LineBreaker {
public:
    // Width of a run of text, in the same unit as the wrap width.
    using Measure = std::function<float(std::string_view)>;

    static std::vector<std::string> wrap(const std::string& text, float maxWidth, const Measure& measure);

    // UTF-8 decoding that never reads past the end: a stray byte is one code point of its own.
    static char32_t decode(std::string_view s, size_t& pos);
    static bool isClosing(char32_t c);
    static bool isOpening(char32_t c);
    static bool isCjk(char32_t c);
};

}  // namespace ve
