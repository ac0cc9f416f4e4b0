/*
 * Decodes, measures, cuts and encodes UTF-8 text, with all offsets in bytes. The measuring and
 * cutting functions step through next(), so they agree on where each character ends, even in
 * malformed text. trim() compares raw bytes instead, and its result is a view into the caller's
 * text.
 */
#include "engine/core/Utf8.h"

namespace ve {

// `i` must be below s.size(): the lead byte is read before any bounds check.
bool Utf8::next(std::string_view s, std::size_t& i, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; a stray continuation byte gets 0 and falls
    // through to the replacement.
    const std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (len == 1) {
        cp = lead;
        ++i;
        return true;
    }
    if (len != 0 && i + len <= s.size()) {
        // Keeps the lead's payload bits: for length 3, 0x7F >> 3 = 0x0F.
        char32_t v = lead & (0x7F >> len);
        std::size_t k = 1;
        for (; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) break;
            v = (v << 6) | (c & 0x3F);
        }
        // Smallest value allowed per length, which rejects overlong forms: C0 80 decodes to 0,
        // below 0x80.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (k == len && v >= kLeast[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
            cp = v;
            i += len;
            return true;
        }
    }
    cp = kReplacement;
    // Skips one byte, not `len`, so in E3 41 the 'A' is still read.
    ++i;
    return false;
}

bool Utf8::valid(std::string_view s) {
    char32_t cp;
    for (std::size_t i = 0; i < s.size();)
        if (!next(s, i, cp)) return false;
    return true;
}

std::size_t Utf8::count(std::string_view s) {
    char32_t cp;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) next(s, i, cp);
    return n;
}

std::size_t Utf8::prefix(std::string_view s, std::size_t chars) {
    char32_t cp;
    std::size_t i = 0;
    for (; i < s.size() && chars > 0; --chars) next(s, i, cp);
    return i;
}

std::size_t Utf8::fit(std::string_view s, std::size_t maxBytes) {
    char32_t cp;
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        next(s, i, cp);
        // With two 3-byte characters and maxBytes 5, `i` reaches 3, then 6, and 3 is returned.
        if (i > maxBytes) break;
        end = i;
    }
    return end;
}

// Scans from the start, so the cost grows with `pos`; a `pos` inside a character gives that
// character's start.
std::size_t Utf8::previous(std::string_view s, std::size_t pos) {
    char32_t cp;
    std::size_t last = 0;
    for (std::size_t i = 0; i < s.size() && i < pos;) {
        last = i;
        next(s, i, cp);
    }
    return last;
}

std::string_view Utf8::trim(std::string_view s) {
    static constexpr std::string_view kWide = "\xE3\x80\x80";
    std::size_t b = 0, e = s.size();
    for (;;) {
        if (b < e && s[b] == ' ') ++b;
        else if (e - b >= 3 && s.substr(b, 3) == kWide) b += 3;
        else break;
    }
    for (;;) {
        if (e > b && s[e - 1] == ' ') --e;
        else if (e - b >= 3 && s.substr(e - 3, 3) == kWide) e -= 3;
        else break;
    }
    return s.substr(b, e - b);
}

void Utf8::append(std::string& out, char32_t cp) {
    // Replaced before encoding, so next() accepts whatever is written here.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace ve
