/*
 * Breaks UTF-8 text into lines that fit a width, using a caller-supplied function to measure each
 * run. wrap() cuts the text into paragraphs at newlines; wrapParagraph() splits each into
 * unbreakable atoms, cuts atoms that are too wide, fills lines greedily and then evens out a very
 * short last line. The break rules live in atomsOf(), which asks isClosing, isOpening and isCjk
 * whether a character sticks to the one before it. All scanning goes through decode(), which
 * advances at least one byte per call, so malformed input cannot stall a loop.
 */
#include "engine/render/LineBreaker.h"

#include <algorithm>

namespace ve {

namespace {

constexpr size_t kShortestLastLine = 3;  // characters

bool isSpace(char32_t c) { return c == U' ' || c == U'\t'; }

size_t visibleCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();)
        if (!isSpace(LineBreaker::decode(s, i))) ++n;
    return n;
}

// Testing single bytes is enough, since in UTF-8 a space or tab byte is never part of a longer
// character.
std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && isSpace(char32_t(s.back()))) s.remove_suffix(1);
    return s;
}

// Unbreakable pieces: a CJK character with the marks glued to it, a Latin word with its spaces.
std::vector<std::string> atomsOf(std::string_view para) {
    std::vector<std::string> atoms;
    char32_t last = 0;
    for (size_t i = 0; i < para.size();) {
        size_t start = i;
        char32_t c = LineBreaker::decode(para, i);
        bool join = false;
        if (!atoms.empty()) {
            // This test comes before the CJK one because full-width marks also count as CJK and
            // would otherwise be split off. "Hi 你好，ok" gives the atoms "Hi ", "你", "好，" and "ok".
            if (isSpace(c) || LineBreaker::isClosing(c) || LineBreaker::isOpening(last))
                join = true;
            else if (isSpace(last) || LineBreaker::isCjk(c) || LineBreaker::isCjk(last))
                join = false;
            else
                join = true;  // inside a Latin word or number
        }
        if (join)
            atoms.back().append(para.substr(start, i - start));
        else
            atoms.emplace_back(para.substr(start, i - start));
        last = c;
    }
    return atoms;
}

std::string joined(const std::vector<std::string>& atoms, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s += atoms[i];
    return s;
}

void wrapParagraph(std::string_view para, float maxWidth, const LineBreaker::Measure& measure,
                   std::vector<std::string>& out) {
    // An empty paragraph still yields one line, which keeps blank lines in the text.
    if (para.empty()) {
        out.emplace_back();
        return;
    }
    // Split atoms wider than a line between their characters first.
    std::vector<std::string> atoms;
    for (auto& a : atomsOf(para)) {
        // Trailing spaces do not count towards the width, as they are trimmed when the line is
        // output.
        if (measure(trimEnd(a)) <= maxWidth) {
            atoms.push_back(std::move(a));
            continue;
        }
        std::string piece;
        for (size_t i = 0; i < a.size();) {
            size_t start = i;
            LineBreaker::decode(a, i);
            std::string next = piece + a.substr(start, i - start);
            // The check for an empty piece lets a single character wider than the line through as
            // its own atom, so each piece holds at least one character.
            if (!piece.empty() && measure(trimEnd(next)) > maxWidth) {
                atoms.push_back(piece);
                next = a.substr(start, i - start);
            }
            piece = std::move(next);
        }
        if (!piece.empty()) atoms.push_back(std::move(piece));
    }
    // Greedy fill: each line is a range of atoms.
    std::vector<size_t> starts{0};
    std::string line;
    for (size_t i = 0; i < atoms.size(); ++i) {
        std::string next = line + atoms[i];
        if (!line.empty() && measure(trimEnd(next)) > maxWidth) {
            starts.push_back(i);
            next = atoms[i];
        }
        line = std::move(next);
    }
    // The end marker makes line l the atoms from starts[l] up to starts[l + 1]; starts of {0, 4,
    // 7} means two lines.
    starts.push_back(atoms.size());
    // A short last line takes atoms from the line above while both stay sound.
    size_t n = starts.size() - 1;
    // Each pass moves one atom down, and only if the result fits and the line above stays at least
    // as long. With single-character atoms, lines of 5 and 1 become 4 and 2, then 3 and 3; lines
    // of 4 and 1 stop at 3 and 2. n stays fixed, so only the last two lines change.
    while (n >= 2) {
        size_t& cut = starts[n - 1];
        if (cut - starts[n - 2] < 2) break;
        std::string last = joined(atoms, cut, atoms.size());
        if (visibleCount(last) >= kShortestLastLine) break;
        std::string moved = atoms[cut - 1] + last;
        std::string above = joined(atoms, starts[n - 2], cut - 1);
        if (measure(trimEnd(moved)) > maxWidth || visibleCount(above) < visibleCount(moved)) break;
        --cut;
    }
    // The view points into the temporary from joined(), which lives until this statement ends,
    // long enough for emplace_back to copy it.
    for (size_t l = 0; l < n; ++l) out.emplace_back(trimEnd(joined(atoms, starts[l], starts[l + 1])));
}

}  // namespace

// pos must be inside s. The lead byte gives the length and the first bits, and each following byte
// adds six: E4 BD A0 goes 0x4, 0x13D, 0x4F60 (你). A bad or cut-off sequence consumes only its
// first byte, so the bytes after it are decoded afresh.
char32_t LineBreaker::decode(std::string_view s, size_t& pos) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(pos);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || pos + size_t(len) > s.size()) {
        ++pos;
        return c;
    }
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < len; ++k) {
        unsigned char cc = b(pos + size_t(k));
        if ((cc >> 6) != 0x2) {
            ++pos;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    pos += size_t(len);
    return cp;
}

bool LineBreaker::isClosing(char32_t c) {
    static constexpr std::u32string_view kClosing =
        U"，。、！？：；）」』】〕〉》〗〙〛”’…‥·・ー～々〃゛゜ぁぃぅぇぉっゃゅょァィゥェォッャュョ"
        U"﹐﹑﹒﹔﹕﹖﹗﹚﹜﹞！％），．：；？］｝｡｣､･,.!?:;)]}%";
    return kClosing.find(c) != std::u32string_view::npos;
}

bool LineBreaker::isOpening(char32_t c) {
    static constexpr std::u32string_view kOpening = U"（「『【〔〈《〖〘〚“‘﹙﹛﹝（［｛｢([{";
    return kOpening.find(c) != std::u32string_view::npos;
}

bool LineBreaker::isCjk(char32_t c) {
    // The quotes, ellipsis and middle dot lie outside these ranges and are listed singly.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           c == U'“' || c == U'”' || c == U'‘' || c == U'’' || c == U'…' || c == U'·' ||
           (c >= 0x1F000 && c <= 0x1FAFF);  // emoji stand alone like ideographs
}

std::vector<std::string> LineBreaker::wrap(const std::string& text, float maxWidth, const Measure& measure) {
    std::vector<std::string> lines;
    size_t from = 0;
    // Runs once more after a final newline, so "a\n" gives "a" and an empty line, and empty text
    // gives one empty line.
    while (true) {
        size_t nl = text.find('\n', from);
        std::string_view para(text.data() + from, (nl == std::string::npos ? text.size() : nl) - from);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        // Without a positive width paragraphs pass through whole, trailing spaces included.
        if (maxWidth > 0)
            wrapParagraph(para, maxWidth, measure, lines);
        else
            lines.emplace_back(para);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return lines;
}

}  // namespace ve
