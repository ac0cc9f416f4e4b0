/*
 * Draws one small scene into an open window and checks the contrast reported for each of its
 * texts. Five labels of different wording stand for five situations, so a result can be found
 * again by its text. The frame has to be drawn before it is measured, and it is read back before
 * and after to show that measuring leaves the picture alone. A second test checks the contrast
 * formula by itself, with known colour pairs and no window.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ContrastProbe.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"

using namespace vesmora_player;

namespace {

// Size 22 is checked again in the results. The labels share one x and differ in y, which decides
// what lies behind or over each.
ve::Label* label(ve::Node* root, const char* text, float y, ve::Color3B colour) {
    ve::Label* l = ve::Label::create(text, "FZLTTHBJW.ttf", 22);
    l->setPosition(320, y);
    l->setColor(colour);
    root->addChild(l);
    return l;
}

}  // namespace

TEST(ContrastProbe, MeasuresWhatBordersTheGlyphsAndSaysWhyATextIsLeftOut) {
    ve::FileUtils::getInstance()->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
    ve::FileUtils::getInstance()->setSearchPaths({"GameFont"});
    // The static keeps one window for repeated runs, and release() gives up ownership, so it stays
    // open until the process ends.
    static ve::Window* window = ve::Window::open({"probe", 640, 960, true, false}).release();
    ASSERT_NE(window, nullptr);
    ve::GLRenderer* r = window->getRenderer();
    const ve::Color3B ink{0x5a, 0x34, 0x18}, white{255, 255, 255};

    // Later children are drawn over earlier ones: the cream goes first, the sprite follows the
    // label it hides, and the black layer comes last.
    ve::Node* root = ve::Node::create();
    root->addChild(ve::LayerColor::create({255, 246, 220, 255}, 640, 960));  // cream
    label(root, "墨色文字", 800, ink);
    label(root, "白色文字", 700, white);
    label(root, "描边文字", 600, white)->enableOutline(ink, 3);
    label(root, "遮住的字", 400, ink);
    std::vector<uint8_t> grey(64 * 64 * 4, 128);
    // The fill set alpha to 128 too; raising each fourth byte to 255 makes the grey opaque, so it
    // really hides the text.
    for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
    ve::Sprite* cover = ve::Sprite::createWithTexture(ve::Texture::createWithPixels(64, 64, grey.data()));
    cover->setPosition(320, 400);
    // Stretches the 64 pixel square to 256 wide, more than four glyphs of size 22 need.
    cover->setScaleX(4);
    root->addChild(cover);
    label(root, "变暗的字", 200, ink);
    // The layer reaches up to y 300, so it dims the label at 200 and leaves those at 400 and above
    // alone.
    root->addChild(ve::LayerColor::create({0, 0, 0, 120}, 640, 300));

    r->beginFrame();
    root->visit(r, ve::AffineTransform::identity());
    r->endFrame();
    ve::Image before, after;
    ASSERT_TRUE(r->readFrame(before));
    std::map<std::string, ContrastProbe::Text> byText;
    for (const auto& t : ContrastProbe::measure(root, r, false)) byText[t.text] = t;
    ASSERT_TRUE(r->readFrame(after));
    EXPECT_EQ(after.rgba, before.rgba);  // the frame is left as it was

    // By the formula, the ink on cream gives about 10 and white on cream about 1.08, so both
    // limits leave room for softened glyph edges.
    EXPECT_GT(byText["墨色文字"].ratio, 7);
    EXPECT_LT(byText["白色文字"].ratio, 1.3);
    EXPECT_GT(byText["描边文字"].ratio, 7);  // white on its ink outline
    EXPECT_EQ(byText["遮住的字"].skipped, "covered");
    EXPECT_EQ(byText["变暗的字"].skipped, "dim layer");
    EXPECT_EQ(byText["墨色文字"].size, 22);

    // While a video plays nothing is measured, and nothing is drawn again.
    for (const auto& t : ContrastProbe::measure(root, r, true)) EXPECT_EQ(t.skipped, "video") << t.text;
    ve::AutoreleasePool::getInstance()->drain();
}

// The ratio is (lighter + 0.05) / (darker + 0.05): black and white give 1.05 / 0.05 = 21. The
// cases put the lighter colour first in some rows and second in others, so the order of the
// arguments must not matter.
TEST(ContrastProbe, RatioIsWcags) {
    struct Case {
        unsigned a[3], b[3];
        double ratio;
    } cases[] = {
        {{0, 0, 0}, {255, 255, 255}, 21.0},
        {{255, 255, 255}, {255, 255, 255}, 1.0},
        {{118, 118, 118}, {255, 255, 255}, 4.54},  // the usual lightest grey for body text
        {{255, 255, 255}, {255, 140, 26}, 2.33},  // white on the orange button body
    };
    for (const auto& c : cases) {
        double r = ContrastProbe::ratio(ContrastProbe::luminance(c.a[0], c.a[1], c.a[2]),
                                        ContrastProbe::luminance(c.b[0], c.b[1], c.b[2]));
        EXPECT_NEAR(r, c.ratio, 0.02);
    }
}
