/*
 * Checks how a text is split into UTF-8 characters and how it is fitted into a box of a given
 * width, by shrinking the label, cutting the text, or both. The fitting cases send the same text
 * through a Label and a LabelWidget, then compare the returned text with what each label holds and
 * with its drawn width. The character starts, tested first on their own, later serve to show that
 * a cut falls between characters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ShellUiFixture.h"
#include "engine/render/Label.h"
#include "engine/ui/LabelWidget.h"
#include "ui/CTextFit.h"
#include "ui/CommonFunction.h"

namespace {

class CTextFitTest : public ShellUiFixture {};

// compare clamps its count to the length of s, so a head longer than s gives false and not an
// exception.
bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

}  // namespace

TEST_F(CTextFitTest, CharStartsFollowUtf8AndSurviveBadBytes) {
    struct Case {
        std::string text;
        std::vector<std::size_t> starts;
    };
    // Each Chinese character here takes three bytes, so the A of the third case starts at byte 6.
    // A byte that begins no complete sequence counts as a character of its own, which keeps the
    // scan moving through broken text.
    const Case cases[] = {
        {"", {}},
        {"ab", {0, 1}},
        {"主播A", {0, 3, 6}},
        {"a\xF0\x9F\x98\x80z", {0, 1, 5}},   // a four-byte character
        {"\xE4\xB8", {0, 1}},                // a cut three-byte sequence: one per byte
        {"\x80x\xFF", {0, 1, 2}},            // stray continuation and invalid lead
        {"\xC3(", {0, 1}},                   // a lead without its continuation
    };
    for (const Case& c : cases) EXPECT_EQ(CTextFit::charStarts(c.text), c.starts) << c.text;
}

// Whatever the text, the label drawn never runs past its box, keeps whole
// characters and ends with the ellipsis only when cut.
TEST_F(CTextFitTest, FittedLabelNeverExceedsItsBox) {
    struct Case {
        const char* what;
        std::string text;
        // A minScale of 1 leaves no room to shrink, so such a text can only be cut; 0.8 lets the
        // label go down to four fifths of its size before anything is cut.
        float width, minScale;
        bool cut, scaled;
    };
    const Case cases[] = {
        {"short name fits as it is", "Lina", 200, 1, false, false},
        {"long latin name is cut", "Player_with_a_really_long_nickname_1234567890", 150, 1, true, false},
        {"long chinese title is cut", "主播的第一支特别长特别长特别长的视频标题", 180, 1, true, false},
        {"slightly long text shrinks instead", "剩余23小时59分", 150, 0.8f, false, true},
        {"too long to shrink: shrinks and cuts", "剩余23小时59分剩余23小时59分剩余23小时59分", 130, 0.8f, true, true},
        {"emoji and broken bytes", "名字😀😀😀😀😀😀😀😀😀😀😀😀\xE4\xB8", 120, 1, true, false},
        {"a box narrower than one character", "很长的名字", 5, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ve::RefPtr<ve::Label> label(ve::Label::create("", CommonFunction::kFontName, 24));
        ve::RefPtr<ve::LabelWidget> widget(ve::LabelWidget::create("", CommonFunction::kFontName, 24));
        const std::string a = CTextFit::fit(label.get(), c.text, c.width, c.minScale);
        const std::string b = CTextFit::fit(widget.get(), c.text, c.width, c.minScale);
        EXPECT_EQ(a, b) << "both kinds of label fit alike";
        EXPECT_EQ(label->getString(), a);
        EXPECT_EQ(widget->getStringValue(), b);
        // The size check must come first: size() is unsigned, so for a text under three bytes the
        // subtraction would wrap and compare would throw.
        const bool ends = a.size() >= 3 && a.compare(a.size() - 3, 3, CTextFit::kEllipsis) == 0;
        EXPECT_EQ(ends, c.cut) << a;
        EXPECT_EQ(label->getScale() < 1.0f, c.scaled);
        EXPECT_GE(label->getScale(), c.minScale);
        if (c.cut) {
            const std::string head = a.substr(0, a.size() - 3);
            EXPECT_TRUE(startsWith(c.text, head)) << a;
            const auto starts = CTextFit::charStarts(c.text);
            // charStarts has no entry for the end of the text, so a head as long as the whole text
            // is allowed separately. An empty head passes through the start at 0.
            EXPECT_TRUE(head.size() == c.text.size() ||
                        std::find(starts.begin(), starts.end(), head.size()) != starts.end())
                << "cut inside a character: " << a;
            if (c.width > 30) {
                EXPECT_GT(head.size(), 0u) << "room for at least one character";
            }
        } else {
            EXPECT_EQ(a, c.text);
        }
        if (c.width > 30) {  // a lone ellipsis may be wider than a sliver of a box
            // The content size does not include the scale, so the drawn width is the product of
            // the two; 0.01 absorbs float rounding.
            EXPECT_LE(label->getContentSize().width * label->getScale(), c.width + 0.01f);
            EXPECT_LE(widget->getContentSize().width * widget->getScale(), c.width + 0.01f);
        }
    }
}

// The first fit leaves the label shrunk. The second text needs no shrinking, so the scale has to
// return to exactly 1 and not carry over.
TEST_F(CTextFitTest, RefittingAShorterTextRestoresTheScale) {
    ve::RefPtr<ve::Label> label(ve::Label::create("", CommonFunction::kFontName, 20));
    CTextFit::fit(label.get(), "剩余23小时59分", 100, 0.5f);
    EXPECT_LT(label->getScale(), 1.0f);
    EXPECT_EQ(CTextFit::fit(label.get(), "剩余9秒", 100, 0.5f), "剩余9秒");
    EXPECT_EQ(label->getScale(), 1.0f);
    // The cast picks the Label overload, which a bare nullptr could not do. Without a label the
    // text comes back unchanged.
    EXPECT_EQ(CTextFit::fit(static_cast<ve::Label*>(nullptr), "x", 10), "x");
}
