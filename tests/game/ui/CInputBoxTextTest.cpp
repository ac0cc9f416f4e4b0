/*
 * Checks the static text functions of the input box on plain strings, with no scene, fixture or
 * focus, so a failure here points at the functions and not at touch or keyboard handling. Lengths
 * are bytes of UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/CInputBox.h"

namespace {
const std::string kHan = "\xe4\xb8\xad";  // one three-byte character
std::string han(int n) {
    std::string s;
    // han(8) is 24 bytes, and han(0) is empty.
    for (int i = 0; i < n; ++i) s += kHan;
    return s;
}
}  // namespace

TEST(CInputBoxText, IsGouHZLSCountsHighBytes) {
    EXPECT_TRUE(CInputBox::IsGouHZLS(""));
    EXPECT_TRUE(CInputBox::IsGouHZLS("abc"));
    EXPECT_TRUE(CInputBox::IsGouHZLS(han(2) + "x"));
    EXPECT_FALSE(CInputBox::IsGouHZLS(kHan.substr(0, 1)));
    EXPECT_FALSE(CInputBox::IsGouHZLS(kHan.substr(0, 2)));
    EXPECT_FALSE(CInputBox::IsGouHZLS(han(1) + "\xc3\xa9"));  // a two-byte character breaks the count
}

TEST(CInputBoxText, SubMaxLengthKeepsWholeCharacters) {
    struct Case {
        std::string text;
        int n;
        std::string expected;
    };
    // Seven characters take 21 bytes, so limits of 21 and 22 give the same result; the eighth
    // would need 24.
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"hello", 10, "hello"},
        {"hello", 0, ""},
        {"hello", -4, ""},
        {han(8), 22, han(7)},          // 24 bytes cut at 22 -> 7 whole characters
        {han(8), 21, han(7)},
        {han(3), 4, han(1)},
        {han(3), 2, ""},
        {"ab" + han(2), 4, "ab"},      // cut inside the first character
        {"ab" + han(2), 5, "ab" + han(1)},
        {han(1) + "a", 4, han(1) + "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CInputBox::SubMaxLength(c.text, c.n), c.expected) << c.text << " / " << c.n;
}

TEST(CInputBoxText, FilterSpecialCharCutsAtTheFirstNewline) {
    EXPECT_EQ(CInputBox::FilterSpecialChar("abc"), "abc");
    EXPECT_EQ(CInputBox::FilterSpecialChar("ab\ncd\nef"), "ab");
    // A leading newline leaves nothing in front of the cut.
    EXPECT_EQ(CInputBox::FilterSpecialChar("\nabc"), "");
    EXPECT_EQ(CInputBox::FilterSpecialChar(""), "");
}
