/*
 * Checks the input box in two ways. Its static text helpers are called directly on strings, with
 * no scene. The widget itself runs inside a live scene: a box is added, a tap gives it focus, text
 * then arrives through the shared input method, and the result is read back from the box. That
 * order matters, because the typed text names no target and goes through the input method rather
 * than to the box. Limits are counted in bytes, so the cases mix characters of different UTF-8
 * lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellUiFixture.h"
#include "engine/platform/InputMethod.h"
#include "engine/render/TextFieldTTF.h"
#include "ui/CInputBox.h"

namespace {

const std::string kHan = "\xe4\xb8\xad";  // one three-byte character
// Gives 3 * n bytes, which the byte limits below rely on: han(7) is 21 bytes and fits in 22,
// han(8) is 24 and does not. Zero or a negative n gives an empty string.
std::string han(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kHan;
    return s;
}

class CInputBoxTest : public ShellUiFixture {
protected:
    // With the default height the box starts at (100, 200) and is 40 high, so the tests' tap at
    // (110, 210) lands just inside its lower left corner.
    CInputBox* addBox(float width, float height = 40, int maxLength = 22) {
        CInputBox* box = CInputBox::create("type here", ve::Size(width, height), maxLength, INPUT_MODE_ANY);
        box->setPosition(100, 200);
        scene_->addChild(box);
        frame();
        return box;
    }
    // Takes no box: the text goes to the process-wide input method, so a test must tap its box
    // first.
    void type(const std::string& s) {
        ve::InputMethod::getInstance()->dispatchInsertText(s.data(), s.size());
    }
};

}  // namespace

// The accepted strings hold 0 or 6 bytes above ASCII, the refused ones 1, 2 or 5: the count has to
// be a multiple of three.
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
    // The limit is in bytes, and a negative one acts like zero. In "ab" plus two characters, the
    // first three-byte character ends at byte 5, so a cut at 4 drops it whole and a cut at 5 keeps
    // it.
    const Case cases[] = {
        {"hello", 3, "hel"},
        {"hello", 10, "hello"},
        {"hello", 0, ""},
        {"hello", -4, ""},
        {han(8), 22, han(7)},  // 24 bytes cut at 22 -> 7 whole characters
        {han(8), 21, han(7)},
        {han(3), 4, han(1)},
        {han(3), 2, ""},
        {"ab" + han(2), 4, "ab"},  // cut inside the first character
        {"ab" + han(2), 5, "ab" + han(1)},
        {han(1) + "a", 4, han(1) + "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CInputBox::SubMaxLength(c.text, c.n), c.expected) << c.text << " / " << c.n;
}

// The closing check has 19 + 4 = 23 bytes against a limit of 22, so the emoji goes entirely and 19
// letters stay.
TEST(CInputBoxText, SubMaxLengthNeverCutsACharacterOfAnyLength) {
    // Texts as lists of whole characters of 1 to 4 bytes; every cut must keep
    // exactly the characters that end at or before it.
    const std::vector<std::vector<std::string>> texts = {
        {"a", "b", "c", "\xf0\x9f\x98\x80"},                           // ASCII then an emoji
        {"\xc3\xa9", "\xc3\xa9", "\xe5\xbc\xa0"},                     // "\u00e9\u00e9\u5f20"
        {"\xf0\x9f\x98\x80", "x", "\xd7\x98", kHan, "\xf0\x90\x8d\x88", "y"},
        {kHan, "\xc3\xa9", "\xc3\xa9", "\xf0\x9f\x91\x8d", kHan},
    };
    for (const auto& chars : texts) {
        std::string text;
        for (const std::string& c : chars) text += c;
        // Runs one past the text's size, so the uncut text and a limit beyond its end are covered
        // too.
        for (int n = 0; n <= static_cast<int>(text.size()) + 1; ++n) {
            std::string expected;
            // Stopping at the first character that does not fit keeps the expected text a prefix.
            // Without the break, a cut at 2 of a three-byte character followed by a two-byte one
            // would skip the first and wrongly take the second.
            for (const std::string& c : chars)
                if (expected.size() + c.size() <= static_cast<size_t>(n)) expected += c;
                else break;
            EXPECT_EQ(CInputBox::SubMaxLength(text, n), expected) << "cut at " << n << " of " << text;
        }
    }
    // 19 ASCII bytes then an emoji, cut at the 22-byte limit.
    EXPECT_EQ(CInputBox::SubMaxLength(std::string(19, 'a') + "\xf0\x9f\x98\x80", 22), std::string(19, 'a'));
}

TEST(CInputBoxText, TrimSpacesDropsAsciiAndIdeographicSpacesAround) {
    // The ideographic space, three bytes in UTF-8. The cases mix it with ASCII spaces on one side,
    // so both kinds must be stripped in turn, while a space between letters stays.
    const std::string wide = "\xE3\x80\x80";
    const std::pair<std::string, std::string> cases[] = {
        {" " + kHan + "a ", kHan + "a"}, {wide + " x" + wide, "x"}, {"a b", "a b"}, {"   ", ""}, {"", ""},
        {wide + wide, ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CInputBox::TrimSpaces(in), out) << in;
}

TEST(CInputBoxText, FilterSpecialCharCutsAtTheFirstNewline) {
    EXPECT_EQ(CInputBox::FilterSpecialChar("abc"), "abc");
    EXPECT_EQ(CInputBox::FilterSpecialChar("ab\ncd\nef"), "ab");
    EXPECT_EQ(CInputBox::FilterSpecialChar("\nabc"), "");
    EXPECT_EQ(CInputBox::FilterSpecialChar(""), "");
}

// The placeholder is set yet the content is empty: the hint does not count as typed text.
TEST_F(CInputBoxTest, BuildsItsFieldAsTheGameExpects) {
    CInputBox* box = addBox(300);
    ve::TextFieldTTF* field = box->getTextField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(box->getName(), "CInputBox");
    EXPECT_EQ(field->getParent(), box);
    EXPECT_EQ(field->getPosition(), ve::Vec2(0, 0));
    EXPECT_EQ(field->getAnchorPoint(), ve::Vec2(0, 0));
    EXPECT_FLOAT_EQ(field->getFontSize(), 30);
    EXPECT_EQ(field->getFontName(), "FZLTTHBJW.ttf");
    EXPECT_EQ(field->getPlaceHolder(), "type here");
    EXPECT_EQ(box->GetContent(), "");
    EXPECT_EQ(box->getTouchPriority(), -129);
    EXPECT_FALSE(box->isSwallowsTouches());
}

TEST_F(CInputBoxTest, ByteLimitKeepsWholeCharacters) {
    struct Case {
        const char* what;
        std::vector<std::string> inserts;
        std::string expected;
    };
    // Inserts add up against one limit of 22 bytes. After "abcde" 17 bytes are left, which hold
    // five three-byte characters (15 bytes) and not a sixth.
    const Case cases[] = {
        {"seven Chinese characters fill 22 bytes", {han(8)}, han(7)},
        {"an eighth inserts nothing", {han(7), han(1)}, han(7)},
        {"twenty-two ASCII characters", {"abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrstuv"},
        {"a paste crossing the limit inside a character", {"abcde", han(7)}, "abcde" + han(5)},
        {"a newline ends the insertion", {"ab\ncd"}, "ab"},
        {"text after a newline is dropped", {"x", "\nyz"}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wide enough that the byte limit, not the width, does the cutting.
        CInputBox* box = addBox(600);
        tap(110, 210);  // focus
        ASSERT_TRUE(box->isEditing());
        for (const std::string& s : c.inserts) type(s);
        EXPECT_EQ(box->GetContent(), c.expected);
        // The next case puts its box at the same spot, so the old one must be gone before the next
        // tap.
        box->removeFromParent();
        frame();
    }
}

// Refusing a too-wide insertion whole once left a 36-letter paste as an empty field.
TEST_F(CInputBoxTest, TextWiderThanTheBoxIsCutAtTheLastCharacterThatFits) {
    for (const std::string& unit : {std::string("W"), kHan}) {
        SCOPED_TRACE(unit);
        CInputBox* box = addBox(120);
        tap(110, 210);
        type("ab");
        std::string wide;
        for (int i = 0; i < 7; ++i) wide += unit;  // within 22 bytes, far wider than 120 points
        type(wide);
        const std::string kept = box->GetContent();
        // Has to stop the test on failure: sizes are unsigned, so the subtraction of 2 below would
        // wrap around on a shorter string.
        ASSERT_GT(kept.size(), 2u);
        EXPECT_EQ(kept.compare(0, 2, "ab"), 0);
        EXPECT_EQ((kept.size() - 2) % unit.size(), 0u) << "whole characters only";
        EXPECT_LT(kept.size(), 2 + wide.size());
        EXPECT_LE(box->getTextField()->getContentSize().width, 120);
        type(unit);
        EXPECT_EQ(box->GetContent(), kept) << "the last character that fits was taken";
        box->removeFromParent();
        frame();
    }
    CInputBox* box = addBox(120);
    tap(110, 210);
    type("ab");
    ve::InputMethod::getInstance()->dispatchDeleteBackward();
    EXPECT_EQ(box->GetContent(), "a");  // deleting is the field's own
}

TEST_F(CInputBoxTest, TapInsideFocusesTapElsewhereUnfocusesAndPassesThrough) {
    TouchCounter* below = TouchCounter::create();
    // Placed under the box, it counts the touches that the box lets through.
    scene_->addChild(below, -1);
    CInputBox* box = addBox(200);
    tap(150, 220);
    EXPECT_TRUE(box->isEditing());
    EXPECT_TRUE(ve::InputMethod::getInstance()->isAttached(box->getTextField()));
    EXPECT_EQ(below->began, 1);  // not swallowed
    tap(500, 700);
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(ve::InputMethod::getInstance()->isAttached(box->getTextField()));
    EXPECT_EQ(below->began, 2);

    // The tap elsewhere took the focus away, so the box needs it again for its removal to have
    // something to release.
    tap(150, 220);
    // Holds a reference so that the box can still be questioned after its parent lets go of it.
    ve::RefPtr<CInputBox> keep(box);
    box->removeFromParent();  // leaving the stage lets the keyboard go
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(ve::InputMethod::getInstance()->isAttached(box->getTextField()));
}

TEST_F(CInputBoxTest, CursorBlinksSixtyFramesOnTwentyOneOff) {
    CInputBox* box = addBox(300);
    int shown = 0;
    for (int i = 0; i < 81; ++i) shown += box->stepCursor() ? 1 : 0;
    EXPECT_EQ(shown, 0);  // not editing
    tap(110, 210);
    for (int cycle = 0; cycle < 2; ++cycle) {
        shown = 0;
        // One cycle is 60 + 21 = 81 steps, with the counter staying in 0 to 80. Any 81 steps in a
        // row contain 60 shown ones, whatever count they start from, and the second round proves
        // that the counter wraps.
        for (int i = 0; i < 81; ++i) {
            shown += box->stepCursor() ? 1 : 0;
            EXPECT_GE(box->getBlinkCounter(), 0);
            EXPECT_LE(box->getBlinkCounter(), 80);
        }
        EXPECT_EQ(shown, 60);
    }
    // The placeholder's width does not push the cursor along.
    EXPECT_EQ(box->getCursorX(), 0);  // empty: at the start
    type("abc");
    box->stepCursor();
    EXPECT_GT(box->getCursorX(), 0);
    // With text present the cursor stands at its right end, as far in as the text is wide.
    EXPECT_FLOAT_EQ(box->getCursorX(), box->getTextField()->getContentSize().width);
}
