#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ve {
class Label;
class LabelWidget;
}  // namespace ve

// Keeps one line of text inside its box. Texts from the server (names, titles)
// have no length limit, so a screen hands them here instead of setting them
// directly: the text is shown as it is when it fits, else scaled down (no lower
// than `minScale`), else cut at a character boundary and ended with "…".
// Widths are the label's own measured widths, in the parent's points.
class CTextFit {
public:
    static constexpr const char* kEllipsis = "…";

    // Sets the fitted text and the scale (1 when it fits) on `label` and returns
    // the text shown. A width <= 0 shows `text` as it is; a null label does
    // nothing. One line only: give the label no wrapping text area.
    static std::string fit(ve::Label* label, const std::string& text, float maxWidth, float minScale = 1.0f);
    static std::string fit(ve::LabelWidget* label, const std::string& text, float maxWidth,
                           float minScale = 1.0f);

    // Byte offsets where the characters of UTF-8 `text` start; a stray or
    // truncated sequence counts one character per byte, so a cut never splits
    // a valid character and never reads past the end.
    static std::vector<std::size_t> charStarts(const std::string& text);
};
