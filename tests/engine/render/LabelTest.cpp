/*
 * Checks how labels measure their text, find fonts, draw, and share atlas pages. Some tests only
 * read sizes, log lines or texture pixels; others render offscreen and count the pixels near a
 * colour, with loose thresholds so that the exact glyph shapes don't matter. The fixture points
 * file lookup at the game's resources before each test and drains the autorelease pool after it.
 * The atlas singleton and the house outline outlive a single test, so whoever sets the outline
 * must clear it again.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextAtlas.h"

using namespace ve;
using namespace ve::test;

namespace {

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { useGameResources(); }
    void TearDown() override { AutoreleasePool::getInstance()->drain(); }
};

}  // namespace

TEST_F(LabelTest, ContentSizeGrowsWithItsText) {
    Label* l = Label::create("1", "FZLTTHBJW.ttf", 20);
    ASSERT_TRUE(l->hasFont());
    Size one = l->getContentSize();
    EXPECT_GT(one.width, 0);
    EXPECT_GT(one.height, 0);
    l->setString("1234567890");
    Size ten = l->getContentSize();
    // Five times and not ten, because digits may differ in width and be spaced unevenly; the
    // height of a single line must not change at all.
    EXPECT_GT(ten.width, one.width * 5);
    EXPECT_EQ(ten.height, one.height);
    l->setString("12\n34");
    EXPECT_GT(l->getContentSize().height, one.height * 1.5f);
    l->setFontSize(40);
    // The text still has two lines, so doubling the font size should give about four times the
    // height of the first single line. Three leaves room for rounding and line spacing.
    EXPECT_GT(l->getContentSize().height, one.height * 3);
    l->setString("");
    // Empty text has no height either, not the height of an empty line.
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
}

TEST_F(LabelTest, DimensionsFixTheSizeAndWrapTheText) {
    // A height of 0 leaves the height to the text. Twenty ideographs, each about 20 wide, fit some
    // five to a line, so about four lines are expected.
    Label* l = Label::create("一二三四五六七八九十一二三四五六七八九十", "FZLTTHBJW.ttf", 20, Size(100, 0));
    EXPECT_EQ(l->getContentSize().width, 100);
    EXPECT_GT(l->getContentSize().height, 40);  // wrapped onto several lines
    // With both dimensions given, the box is the content size, however little of it the text
    // fills.
    l->setDimensions(Size(300, 200));
    EXPECT_EQ(l->getContentSize(), Size(300, 200));
}

TEST_F(LabelTest, FontNamesResolve) {
    struct Case {
        const char* font;
        bool hasFont;
        size_t logLines;
    } cases[] = {
        {"FZLTTHBJW.ttf", true, 0},
        {"fonts/FZLTTHBJW.ttf", true, 0},  // folder form resolves to the same file
        {"Arial", true, 0},                // a family name: default font, silently
        {"", true, 0},
        {"missing_font.ttf", false, 1},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the line count starts at zero and covers only this label's
        // creation.
        LogCapture logs;
        Label* l = Label::create("abc", c.font, 24);
        // A font that can't be found still gives a label, one with hasFont() false and no size, so
        // callers need no null check.
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->hasFont(), c.hasFont) << c.font;
        // The total is compared, so an unexpected message about anything else fails the case too.
        EXPECT_EQ(logs.lines.size(), c.logLines) << c.font;
        if (c.logLines) {
            EXPECT_EQ(logs.count("missing_font.ttf"), 1u);
        }
        if (!c.hasFont) {
            EXPECT_EQ(l->getContentSize(), Size(0, 0));
        }
    }
}

TEST_F(LabelTest, DrawsInItsColourWithShadowUnderIt) {
    ASSERT_NE(renderer(), nullptr);
    // Solid squares give large areas of pure colour, where the thin strokes of letters would be
    // mostly blended edges.
    Label* l = Label::create("■■■■", "FZLTTHBJW.ttf", 40);
    l->setColor({0, 255, 0});
    l->setPosition(320, 480);
    // Y points up, so (6, -6) moves the shadow right and down.
    l->enableShadow(Size(6, -6), 1.0f);
    // On a white background, black pixels can only come from the shadow.
    Image img = render(l, {1, 1, 1, 1});
    int green = 0, black = 0;
    for (int y = 440; y < 520; ++y)
        for (int x = 200; x < 440; ++x) {
            Color4B c = img.at(x, y);
            // Each match adds 1. near() compares red, green and blue and ignores alpha.
            green += near(c, {0, 255, 0, 255}, 10);
            black += near(c, {0, 0, 0, 255}, 10);
        }
    EXPECT_GT(green, 200);
    EXPECT_GT(black, 20);  // the shadow shows below-right of the glyphs
}

TEST_F(LabelTest, BitmapFontLaysOutGlyphsFromTheFntFile) {
    LabelBMFont* one = LabelBMFont::create("1", "Number.fnt");
    LabelBMFont* three = LabelBMFont::create("123", "Number.fnt");
    ASSERT_TRUE(one->hasFont());
    EXPECT_GT(one->getContentSize().width, 0);
    // More than twice one glyph's width for three glyphs, which allows for digits of different
    // advance.
    EXPECT_GT(three->getContentSize().width, one->getContentSize().width * 2);
    EXPECT_EQ(three->getContentSize().height, one->getContentSize().height);
    ASSERT_NE(renderer(), nullptr);
    three->setPosition(320, 480);
    Image img = render(three, {0, 0, 0, 1});
    int lit = 0;
    // Red above 128 on a black background counts as lit; the area is centred on the label at (320,
    // 480).
    for (int y = 440; y < 520; ++y)
        for (int x = 250; x < 390; ++x) lit += img.at(x, y).r > 128;
    EXPECT_GT(lit, 50);
}

TEST_F(LabelTest, MissingBitmapFontIsAnEmptyLabelAndOneLogLine) {
    LogCapture logs;
    LabelBMFont* l = LabelBMFont::create("12", "NoSuchFont.fnt");
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->hasFont());
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
    EXPECT_EQ(logs.count("NoSuchFont.fnt"), 1u);
    // Together with the count above this means one line in total: the font is named once and
    // nothing else is logged.
    EXPECT_EQ(logs.lines.size(), 1u);
}

TEST_F(LabelTest, LabelsShareAtlasPagesSoTheyBatchAndReuseSpace) {
    ASSERT_NE(renderer(), nullptr);
    Node* root = Node::create();
    std::vector<Label*> labels;
    for (int i = 0; i < 50; ++i) {
        Label* l = Label::create("金币 " + std::to_string(i), "FZLTTHBJW.ttf", 20);
        // Five columns 120 apart and ten rows 90 apart: x runs from 60 to 540 and y from 40 to
        // 850, inside the 640 x 960 canvas.
        l->setPosition(float(60 + (i % 5) * 120), float(40 + (i / 5) * 90));
        l->enableShadow(Size(1, -1), 0.5f);
        root->addChild(l);
        labels.push_back(l);
    }
    render(root);
    // Fifty labels with their shadows make one draw call only if they use the same texture and
    // blend mode, so a glyph image landing on a second page would show up here.
    EXPECT_EQ(renderer()->getLastFrameDrawCalls(), 1);
    size_t pages = TextAtlas::getInstance()->getPageCount();
    // A counter that changes every frame must not fill the atlas.
    for (int n = 0; n < 3000; ++n) labels[0]->setString(std::to_string(n * 7919));
    EXPECT_EQ(TextAtlas::getInstance()->getPageCount(), pages);
    // Drawn as the root this time. Its parent sits at the origin, so the label is still at (60,
    // 40), inside the area counted below.
    Image img = render(labels[0], {0, 0, 0, 1});
    int lit = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 0; x < 200; ++x) lit += img.at(x, y).r > 128;
    EXPECT_GT(lit, 20);  // the last text shows
}

TEST_F(LabelTest, OutlineIsDrawnInItsColourUnderTheFillAndFollowsTheNodeColour) {
    ASSERT_NE(renderer(), nullptr);
    const Color4B ink{0x5a, 0x34, 0x18, 255}, orange{0xff, 0x8c, 0x1a, 255};
    Label* l = Label::create("■■■■", "FZLTTHBJW.ttf", 40);
    l->setPosition(320, 480);
    l->enableOutline({ink.r, ink.g, ink.b}, 3);
    EXPECT_EQ(l->getOutlineWidth(), 3);
    auto count = [](const Image& img, Color4B c) {
        int n = 0;
        for (int y = 430; y < 530; ++y)
            for (int x = 180; x < 460; ++x) n += near(img.at(x, y), c, 12);
        return n;
    };
    // Orange is neither the fill nor the outline colour, so the background adds to neither count.
    Image white = render(l, {orange.r / 255.0f, orange.g / 255.0f, orange.b / 255.0f, 1});
    EXPECT_GT(count(white, {255, 255, 255, 255}), 600);
    EXPECT_GT(count(white, ink), 400);  // a band around every square
    l->setColor({0, 200, 0});
    Image green = render(l, {orange.r / 255.0f, orange.g / 255.0f, orange.b / 255.0f, 1});
    EXPECT_GT(count(green, {0, 200, 0, 255}), 600);
    EXPECT_GT(count(green, ink), 400);  // the outline keeps its own colour
    // No white left means the whole fill took the new colour, with no untinted copy showing
    // beneath it.
    EXPECT_EQ(count(green, {255, 255, 255, 255}), 0);
    l->disableOutline();
    EXPECT_EQ(count(render(l, {orange.r / 255.0f, orange.g / 255.0f, orange.b / 255.0f, 1}), ink), 0);
}

// The bundled font lacks emoji and many symbols; each must come from a
// fallback font instead of the font's missing-glyph box.
TEST_F(LabelTest, CharactersTheFontLacksAreDrawnFromFallbacksNotAsBoxes) {
    // Reads the label's own rectangle out of its texture, which may be a page shared with other
    // labels. Nothing is rendered, so this test needs no GL context. A label without a texture
    // gives an empty vector.
    auto pixels = [](Label* l) {
        std::vector<Color4B> out;
        Texture* tex = l->getTexture();
        Rect r = l->getTextureRect();
        if (!tex) return out;
        for (int y = int(r.getMinY()); y < int(r.getMaxY()); ++y)
            for (int x = int(r.getMinX()); x < int(r.getMaxX()); ++x) out.push_back(tex->getPixel(x, y));
        return out;
    };
    // Private-use characters are in no font: they show what a box looks like.
    Label* boxes = Label::create("\uE000\uE000", "FZLTTHBJW.ttf", 24);
    std::vector<Color4B> box = pixels(boxes);
    ASSERT_FALSE(box.empty());
    struct Case {
        const char* what;
        const char* text;
        bool colour;
    } cases[] = {
        {"emoji nickname", "😀😀", true},
        {"playing card", "🂡🂡", false},
        {"alchemy symbol", "🜁🜁", false},
    };
    for (const auto& c : cases) {
        Label* l = Label::create(c.text, "FZLTTHBJW.ttf", 24);
        std::vector<Color4B> px = pixels(l);
        ASSERT_FALSE(px.empty()) << c.what;
        EXPECT_LE(l->getContentSize().height, boxes->getContentSize().height) << c.what << ": scaled to the line";
        // Images of different size count as different in every pixel, and the loop below is then
        // skipped. At equal size only alpha is compared, that is the shape, and more than a tenth
        // of the pixels must differ.
        size_t differ = px.size() != box.size() ? px.size() : 0;
        for (size_t i = 0; i < px.size() && px.size() == box.size(); ++i) differ += px[i].a != box[i].a;
        EXPECT_GT(differ, px.size() / 10) << c.what << " looks like the missing-glyph box";
        int coloured = 0;
        // Opaque yellow to orange, as in an emoji face. White or grey has equal channels and can't
        // have red above 200 with blue below 90.
        for (const auto& p : px) coloured += p.a > 200 && p.r > 200 && p.g > 120 && p.b < 90;
        if (c.colour) {
            EXPECT_GT(coloured, 20) << c.what << ": drawn in colour";
        } else {
            EXPECT_EQ(coloured, 0) << c.what;
        }
    }
}

TEST_F(LabelTest, TheHouseOutlineGoesOnLightTextThatSetsNoneOfItsOwn) {
    ASSERT_NE(renderer(), nullptr);
    const Color3B ink{0x5a, 0x34, 0x18};
    // Static, so it applies to labels made from here on until it is cleared.
    Label::setHouseOutline(ink);
    // Light text without a setting of its own gets the house width for its size, dark or strong
    // colours get none, and an explicit choice wins either way, including the choice of no
    // outline.
    struct Case {
        const char* what;
        Color3B colour;
        float size;
        int explicitWidth;  // -1: none set, 0: disableOutline
        int outline;
    } cases[] = {
        {"white button title", {255, 255, 255}, 24, -1, Label::houseOutlineWidth(24)},
        {"cream ribbon title", {255, 240, 190}, 34, -1, Label::houseOutlineWidth(34)},
        {"ink body text", ink, 24, -1, 0},
        {"orange figure", {200, 60, 20}, 28, -1, 0},
        {"white, outline refused", {255, 255, 255}, 24, 0, 0},
        {"ink with its own outline", ink, 24, 2, 2},
    };
    for (const auto& c : cases) {
        Label* l = Label::create("确定", "FZLTTHBJW.ttf", c.size);
        l->setColor(c.colour);
        if (c.explicitWidth == 0) l->disableOutline();
        if (c.explicitWidth > 0) l->enableOutline({255, 255, 255}, c.explicitWidth);
        render(l);  // a colour set after creation takes effect when drawn
        EXPECT_EQ(l->getOutlineWidth(), c.outline) << c.what;
    }
    // The cases above take their expected widths from this same function, so fixed numbers are
    // needed to pin the function itself.
    EXPECT_EQ(Label::houseOutlineWidth(22), 2);
    EXPECT_EQ(Label::houseOutlineWidth(28), 3);
    EXPECT_EQ(Label::houseOutlineWidth(34), 6);
    // Left set, it could outline light labels in later tests, such as the next one, which expects
    // plain text to stay on a one-channel page. Only EXPECTs stand between setting and clearing,
    // so a failed check can't skip this.
    Label::clearHouseOutline();
}

// Plain text keeps one byte a pixel (its coverage, tinted when drawn); text whose colours are in its
// image keeps RGBA; a plain and a coloured label never share a page.
TEST_F(LabelTest, PlainTextGoesToOneChannelPagesColouredTextToRgbaPages) {
    struct Case {
        const char* text;
        int outline;
        bool alphaOnly;
    };
    // The first two cases differ only in the outline, the third has no outline but an emoji:
    // either one alone is enough to need RGBA.
    const Case cases[] = {{"金币 100", 0, true}, {"金币 100", 2, false}, {"赞😀", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " outline " + std::to_string(c.outline));
        Label* l = Label::create(c.text, "FZLTTHBJW.ttf", 24);
        if (c.outline) l->enableOutline({0x5a, 0x34, 0x18}, c.outline);
        ASSERT_NE(l->getTexture(), nullptr);
        EXPECT_EQ(l->getTexture()->isAlphaOnly(), c.alphaOnly);
        EXPECT_EQ(l->getTexture()->getBytesPerPixel(), c.alphaOnly ? 1 : 4);
    }
}

// A page starts short and grows as images arrive; what it held keeps its place, and GL is given
// the grown page.
TEST_F(LabelTest, AnAtlasPageGrowsAndKeepsWhatItHeld) {
    ASSERT_NE(renderer(), nullptr);
    // An atlas of its own instead of the singleton, so page and byte counts start from nothing and
    // other tests' labels don't affect them.
    TextAtlas atlas;
    const std::vector<uint8_t> coverage(100 * 30, 200);
    TextAtlas::Slot first;
    ASSERT_TRUE(atlas.add(100, 30, coverage.data(), 100, true, first));
    // Kept across the growth below: the page has to grow in place as the same Texture, or this
    // pointer and the sprite would show the old one.
    Texture* page = first.page;
    EXPECT_EQ(page->getPixelsHigh(), TextAtlas::kFirstPageHeight);
    Sprite* shown = Sprite::createWithTexture(page, first.rect);
    shown->setPosition(320, 480);
    render(shown);  // uploaded at its first size
    std::vector<TextAtlas::Slot> more(12);
    const std::vector<uint8_t> tall(100 * 200, 90);
    // Twelve images of 100 x 200 need 240000 pixels besides the first, enough to outgrow the first
    // height but not to open a second page.
    for (TextAtlas::Slot& s : more) ASSERT_TRUE(atlas.add(100, 200, tall.data(), 100, true, s));
    EXPECT_EQ(atlas.getPageCount(), 1u);
    EXPECT_GT(page->getPixelsHigh(), TextAtlas::kFirstPageHeight);
    // One byte a pixel, so the bytes equal the area of the page at its new height.
    EXPECT_EQ(atlas.getBytes(), size_t(page->getPixelsWide()) * size_t(page->getPixelsHigh()));
    EXPECT_EQ(page->getPixel(int(first.rect.getMidX()), int(first.rect.getMidY())).a, 200);
    // The sprite was made before the page grew. Its rectangle is in pixels, so its texture
    // coordinates must be worked out from the new height or it would sample the wrong rows.
    Image img = render(shown);
    // White at coverage 200 over black gives 255 * 200 / 255 = 200 in each channel.
    EXPECT_TRUE(near(img.at(320, 480), {200, 200, 200, 255}, 4));
    for (TextAtlas::Slot& s : more) atlas.remove(s);
    atlas.remove(first);
}
