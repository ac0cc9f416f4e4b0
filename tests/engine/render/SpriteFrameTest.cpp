/*
 * Covers the path from a sprite sheet file through the shared frame cache to the sprites that show
 * its frames. Sheets are either taken from the game resources or written to a scratch folder, then
 * loaded by path, and frames are looked up by name. Failed loads must leave the cache empty and
 * produce nodes that exist but show nothing. The last test checks how Scale9Sprite divides and
 * stretches a single frame, first by its computed slices and then by pixels.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

using namespace ve;
using namespace ve::test;

namespace {

// The frame cache is shared by the whole test binary, so it is emptied on both sides of each test.
// The frame count check for bad sheets relies on starting from zero.
class SpriteFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        useGameResources();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
    }
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        AutoreleasePool::getInstance()->drain();
    }
};

// Two 2x2 frames side by side in a 4x2 texture. The texture it names, tiny.png, is not written to
// the scratch folder, so loading works only when the caller supplies a texture.
const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>left.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{2,2}</string></dict>
  <key>right.png</key><dict><key>frame</key><string>{{2,0},{2,2}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{2,2}</string></dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>tiny.png</string></dict>
</dict></plist>)";

}  // namespace

TEST_F(SpriteFrameTest, GameSheetServesItsFramesByName) {
    auto* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("gameui.plist"));
    EXPECT_TRUE(cache->isSheetLoaded("gameui.plist"));
    SpriteFrame* f = cache->getSpriteFrameByName("UI_ui_34.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRect().size, Size(96, 96));
    Sprite* s = Sprite::createWithSpriteFrameName("UI_ui_34.png");
    EXPECT_EQ(s->getContentSize(), Size(96, 96));
    EXPECT_TRUE(s->isFrameDisplayed(f));
    // The frame's pixels are the loading sign's (opaque at its centre).
    Texture* t = f->getTexture();
    // The frame's rectangle is in texture pixels, so its midpoint can be passed straight to
    // getPixel().
    EXPECT_EQ(t->getPixel(int(f->getRect().getMidX()), int(f->getRect().getMidY())).a, 255);
}

TEST_F(SpriteFrameTest, SheetFramesCutTheirRectanglesAndSwapOnSetDisplayFrame) {
    TempDir dir;
    Texture* tiny = twoToneTexture(4, 2, {255, 0, 0, 255}, {0, 0, 255, 255});
    // Passing the texture along spares the cache from looking for tiny.png. Its left two columns
    // are red and its right two blue, matching the two frames.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(dir.file("tiny.plist", kSheet), tiny));
    Sprite* s = Sprite::createWithSpriteFrameName("left.png");
    // The 2x2 frame grows to 40x40, covering 80..120, so the probe at (100, 100) is far from the
    // edge shared with the other frame.
    s->setScale(20);
    s->setPosition(100, 100);
    ASSERT_NE(renderer(), nullptr);
    EXPECT_TRUE(near(render(s).at(100, 100), {255, 0, 0, 255}));
    s->setDisplayFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName("right.png"));
    EXPECT_EQ(s->getTextureRect(), Rect(2, 0, 2, 2));
    EXPECT_TRUE(near(render(s).at(100, 100), {0, 0, 255, 255}));
}

TEST_F(SpriteFrameTest, BadSheetsAndFramesLogOneLineAndLeaveEmptyNodes) {
    TempDir dir;
    // Breaks off inside the frames dictionary, so the file is found but cannot be parsed.
    std::string corrupt = dir.file("corrupt.plist", "<plist><dict><key>frames</key><dict>");
    std::string noTexture = dir.file("lonely.plist", kSheet);  // names tiny.png, which is absent
    struct Case {
        // What to load, and the text the log must name. For the sheet without its texture that is
        // the image, not the sheet.
        std::string sheet;
        std::string named;
    } cases[] = {{"no_such_sheet.plist", "no_such_sheet.plist"}, {corrupt, "corrupt.plist"},
                 {noTexture, "tiny.png"}};
    for (const auto& c : cases) {
        LogCapture logs;
        EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(c.sheet)) << c.sheet;
        EXPECT_GE(logs.count(c.named), 1u) << c.sheet;
        EXPECT_LE(logs.lines.size(), 2u) << c.sheet;
        // A failed sheet adds no frames at all, even when its frame list was readable and just the
        // texture was absent.
        EXPECT_EQ(SpriteFrameCache::getInstance()->getFrameCount(), 0u);
    }
    LogCapture logs;
    Sprite* s = Sprite::createWithSpriteFrameName("not_in_any_sheet.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), nullptr);
    EXPECT_EQ(logs.lines.size(), 1u);
    EXPECT_EQ(logs.count("not_in_any_sheet.png"), 1u);
    // Comes after the log checks, so anything it logs does not disturb the exact count of one
    // line.
    Scale9Sprite* n = Scale9Sprite::createWithSpriteFrameName("not_in_any_sheet.png");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getContentSize(), Size(0, 0));
}

TEST_F(SpriteFrameTest, NineSliceCornersKeepTheirSize) {
    // 30x30 picture: 10 px red border, blue centre.
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            bool centre = x >= 10 && x < 20 && y >= 10 && y < 20;
            uint8_t* p = px.data() + (size_t(y) * 30 + x) * 4;
            p[0] = centre ? 0 : 255, p[1] = 0, p[2] = centre ? 255 : 0, p[3] = 255;
        }
    Texture* t = Texture::createWithPixels(30, 30, px.data());
    t->setAliasTexParameters();  // exact slice edges, no filtering across them
    SpriteFrame* f = SpriteFrame::create(t, Rect(0, 0, 30, 30));
    // The inner rectangle is the blue centre, which leaves 10 px on each side as the border that
    // must not stretch.
    Scale9Sprite* s = Scale9Sprite::createWithSpriteFrame(f, Rect(10, 10, 10, 10));
    // Corners keep 10x10, so the centre gets 200 - 20 = 180 by 100 - 20 = 80, and slice 1 between
    // two corners is 180x10.
    s->setPreferredSize(Size(200, 100));
    EXPECT_EQ(s->getContentSize(), Size(200, 100));
    // Corners are at 0, 2, 6 and 8 and the centre at 4, so the nine slices are stored row by row.
    Rect slices[9];
    ASSERT_TRUE(s->computeSlices(slices));
    for (int i : {0, 2, 6, 8}) EXPECT_EQ(slices[i].size, Size(10, 10)) << i;
    EXPECT_EQ(slices[4].size, Size(180, 80));
    EXPECT_EQ(slices[1].size, Size(180, 10));

    s->setAnchorPoint({0, 0});
    s->setPosition(100, 100);  // covers 100..300 x 100..200
    ASSERT_NE(renderer(), nullptr);
    Image img = render(s);
    const Color4B red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_TRUE(near(img.at(105, 105), red));  // corner
    EXPECT_TRUE(near(img.at(295, 195), red));
    // Plain stretching would make the border about 66 px wide and 33 px high, and this point would
    // then be red.
    EXPECT_TRUE(near(img.at(112, 112), blue));  // just past a 10 px corner
    EXPECT_TRUE(near(img.at(200, 150), blue));
    EXPECT_TRUE(near(img.at(200, 105), red));  // bottom edge stays 10 px thick
    EXPECT_TRUE(near(img.at(200, 112), blue));
}
