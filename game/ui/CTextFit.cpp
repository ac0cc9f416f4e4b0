/*
 * Fits one line of text into a width, using the label itself as the ruler. Both fit overloads pass
 * fitWith two closures, one that sets a text and measures it and one that scales, so a single
 * algorithm serves both label classes. As measuring changes what the label shows, the chosen text
 * has to be set last.
 */
#include "ui/CTextFit.h"

#include <algorithm>
#include <functional>

#include "engine/core/Utf8.h"
#include "engine/render/Label.h"
#include "engine/ui/LabelWidget.h"

namespace {

// `show` sets a text and returns its unscaled width; `scale` applies a scale.
std::string fitWith(const std::string& text, float maxWidth, float minScale,
                    const std::function<float(const std::string&)>& show, const std::function<void(float)>& scale) {
    // A reused label may still be scaled down from an earlier text, and the return for a fitting
    // text leaves the scale alone.
    scale(1.0f);
    const float full = show(text);
    if (maxWidth <= 0 || full <= maxWidth) return text;
    // The lower bound keeps the division by `least` below from dividing by zero.
    const float least = std::clamp(minScale, 0.01f, 1.0f);
    // A text 200 wide in a box of 150 with minScale 0.5 passes (100 <= 150) and is scaled to 0.75.
    if (full * least <= maxWidth) {
        scale(maxWidth / full);
        return text;
    }
    scale(least);
    // Widths are measured unscaled, so the box grows instead: 100 points at scale 0.5 hold 200.
    const float room = maxWidth / least;
    // The longest head (whole characters) that fits with the ellipsis.
    const std::vector<std::size_t> starts = CTextFit::charStarts(text);
    // A head of 0 is assumed, not measured: if one character is too wide, the ellipsis stands
    // alone.
    std::size_t lo = 0, hi = starts.size();  // head of `lo` characters fits; `hi` does not
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (show(text.substr(0, starts[mid]) + CTextFit::kEllipsis) <= room)
            lo = mid;
        else
            hi = mid;
    }
    std::string shown = text.substr(0, lo < starts.size() ? starts[lo] : text.size());
    // Trailing blanks before the ellipsis read as a gap.
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    shown += CTextFit::kEllipsis;
    show(shown);
    return shown;
}

}  // namespace

std::vector<std::size_t> CTextFit::charStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    char32_t cp;
    for (std::size_t i = 0; i < text.size(); ve::Utf8::next(text, i, cp)) starts.push_back(i);
    return starts;
}

std::string CTextFit::fit(ve::Label* label, const std::string& text, float maxWidth, float minScale) {
    if (!label) return text;
    return fitWith(
        text, maxWidth, minScale,
        [label](const std::string& s) {
            label->setString(s);
            return label->getContentSize().width;
        },
        [label](float s) { label->setScale(s); });
}

std::string CTextFit::fit(ve::LabelWidget* label, const std::string& text, float maxWidth, float minScale) {
    if (!label) return text;
    return fitWith(
        text, maxWidth, minScale,
        [label](const std::string& s) {
            label->setText(s);
            return label->getContentSize().width;
        },
        [label](float s) { label->setScale(s); });
}
