/*
 * Checks UTF-8 decoding, counting, cutting and trimming on valid and malformed byte strings. The
 * first test runs a table of texts through the validity check, the character count and a five-byte
 * cut, then decodes and re-encodes each text. The second walks one mixed string by byte offsets
 * and trims spaces at its ends.
 */
#include "engine/core/Utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t count;
    // In "mixed" the characters end at bytes 1, 3, 6 and 10, so a five-byte limit cuts at 3.
    std::size_t fit5;  // Utf8::fit(text, 5)
};

// 1- to 4-byte characters, and the malformed forms a client or a server meets.
const Case kCases[] = {
    {"ascii", "hello!", true, 6, 5},
    {"two-byte", "\xC3\xA9t\xC3\xA9", true, 3, 5},                        // été
    {"three-byte", "\xE5\xB0\x8F\xE6\x98\x8E", true, 2, 3},                // 小明
    {"four-byte", "a\xF0\x9F\x98\x80", true, 2, 5},                         // a😀
    {"mixed", "a\xC3\xA9\xE5\xB0\x8F\xF0\x9F\x98\x80", true, 4, 3},
    {"stray continuation", "a\x80z", false, 3, 3},
    {"bad lead", "\xFF\xFE", false, 2, 2},
    {"overlong slash", "\xC0\xAF", false, 2, 2},
    {"surrogate", "\xED\xA0\x80", false, 3, 3},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false, 4, 4},
    {"cut after its lead", "ab\xE5\xB0", false, 4, 4},
    {"lead then ascii", "\xE5" "ab", false, 3, 3},
    {"empty", "", true, 0, 0},
};

TEST(Utf8Test, DecodesCountsAndCutsMixedTexts) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ve::Utf8::valid(c.text), c.valid);
        EXPECT_EQ(ve::Utf8::count(c.text), c.count);
        EXPECT_EQ(ve::Utf8::fit(c.text, 5), c.fit5);
        // Every malformed byte decodes as one replacement character, so re-encoding what was
        // decoded gives back a valid text of the same character count.
        std::string again;
        char32_t cp;
        // No increment here: next() moves i itself, and must do so on malformed bytes too or the
        // loop would not end.
        for (std::size_t i = 0; i < c.text.size();) {
            ve::Utf8::next(c.text, i, cp);
            ve::Utf8::append(again, cp);
        }
        EXPECT_TRUE(ve::Utf8::valid(again));
        EXPECT_EQ(ve::Utf8::count(again), c.count);
        if (c.valid) {
            EXPECT_EQ(again, c.text);
        }
    }
}

TEST(Utf8Test, PrefixPreviousAndTrimKeepCharactersWhole) {
    const std::string s = "a\xE5\xB0\x8F\xF0\x9F\x98\x80z";  // a 小 😀 z
    EXPECT_EQ(ve::Utf8::prefix(s, 0), 0u);
    // Takes a character count and gives a byte offset: 1 byte for the letter plus 3 for the next
    // character.
    EXPECT_EQ(ve::Utf8::prefix(s, 2), 4u);
    EXPECT_EQ(ve::Utf8::prefix(s, 99), s.size());
    EXPECT_EQ(ve::Utf8::previous(s, s.size()), s.size() - 1);
    // From offset 8 one step back crosses all four bytes of the emoji.
    EXPECT_EQ(ve::Utf8::previous(s, s.size() - 1), 4u);
    EXPECT_EQ(ve::Utf8::previous(s, 4), 1u);
    EXPECT_EQ(ve::Utf8::previous(s, 0), 0u);
    // U+3000, the ideographic space, is trimmed like the ASCII one, while the space between the
    // two characters stays.
    EXPECT_EQ(ve::Utf8::trim(" \xE3\x80\x80\xE5\xB0\x8F \xE6\x98\x8E\xE3\x80\x80 "), "\xE5\xB0\x8F \xE6\x98\x8E");
    EXPECT_EQ(ve::Utf8::trim("\tMo\n"), "\tMo\n") << "only spaces: a control character is the caller's to refuse";
    EXPECT_EQ(ve::Utf8::trim("   "), "");
}

}  // namespace
