#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ve {

// UTF-8 as the engine, the game and the server read it. Decoding is strict (no overlong forms,
// no surrogates, nothing past U+10FFFF); a malformed byte counts as one character of its own
// (U+FFFD), so text from outside never stalls a loop and never loses the bytes around it.
// Depends on nothing but the standard library: the server uses it too.
class Utf8 {
public:
    static constexpr char32_t kReplacement = 0xFFFD;

    // The character at byte `i`, moving `i` past it; false (U+FFFD, `i` moved by one) for a
    // malformed or cut-off sequence.
    static bool next(std::string_view s, std::size_t& i, char32_t& cp);
    // Every byte belongs to a well-formed character.
    static bool valid(std::string_view s);
    // Characters, a malformed byte counting as one.
    static std::size_t count(std::string_view s);
    // Bytes of the first `chars` characters.
    static std::size_t prefix(std::string_view s, std::size_t chars);
    // The longest prefix of at most `maxBytes` bytes that ends between two characters.
    static std::size_t fit(std::string_view s, std::size_t maxBytes);
    // Where the character before byte `pos` starts (0 at the start).
    static std::size_t previous(std::string_view s, std::size_t pos);
    // Without the spaces a player types around a name, at both ends: ASCII and the ideographic space.
    static std::string_view trim(std::string_view s);
    static void append(std::string& out, char32_t cp);
};

}  // namespace ve
