#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "RenderTestSupport.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/StripSprite.h"
#include "engine/render/TextureCache.h"

using namespace ve;
using namespace ve::test;

namespace {

const char* const kList = "beijing_strips.plist";

// The map's backdrop: its three layers, their parallax ratios and scale.
struct Layer {
    const char* frame;
    int z;
    Vec2 ratio;
};
const Layer kLayers[] = {{"UI_zhucj1.png", -4, {0, 0.34f}}, {"UI_zhucj3.png", -3, {0, 0.68f}},
                         {"UI_zhucj2.png", -2, {1, 1}}};

ParallaxNode* backdrop(bool strips) {
    ParallaxNode* p = ParallaxNode::create();
    for (const Layer& l : kLayers) {
        Node* n = strips ? static_cast<Node*>(StripSprite::create(kList, l.frame))
                         : static_cast<Node*>(Sprite::createWithSpriteFrameName(l.frame));
        n->setAnchorPoint({0, 0});
        n->setScale(1.01f);
        p->addChild(n, l.z, l.ratio, {0, 0});
    }
    return p;
}

// What the frame loop does between frames once the worker is done.
void settle() {
    ASSERT_TRUE(TextureCache::getInstance()->waitForAsyncIdle(10));
    MainThreadQueue::getInstance()->drain();
    AutoreleasePool::getInstance()->drain();
}

class StripSpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(renderer(), nullptr) << "no offscreen GLES2 context";
        useGameResources();
    }
    void TearDown() override {
        settle();
        AutoreleasePool::getInstance()->drain();
        TextureCache::getInstance()->removeUnusedTextures();
    }
};

}  // namespace

// The map drags its parallax from 0 down to 960 - 4096; every layer crosses
// strip edges on the way. Drawn from strips it is the sheet's picture: the
// gutters leave no seam, and texture coordinates rounded over a strip rather
// than the sheet move a few pixels by one or two levels at most.
TEST_F(StripSpriteTest, TheBackdropFromStripsDrawsAsTheWholeSheetAtEveryScroll) {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("beijing.plist");
    RefPtr<ParallaxNode> sheet(backdrop(false)), strips(backdrop(true));
    for (float offset : {0.0f, -1.0f, -300.25f, -517.12f, -1034.5f, -1600.0f, -2222.75f, -3000.0f, -3136.0f}) {
        sheet->setPosition(0, offset);
        strips->setPosition(0, offset);
        Image a = render(sheet.get()), b = render(strips.get());
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        ASSERT_GT(a.width, 0);
        int differing = 0, worst = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const Color4B p = a.at(x, y), q = b.at(x, y);
                const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
                differing += d != 0;
                worst = std::max(worst, d);
            }
        EXPECT_LE(worst, 2) << "offset " << offset;
        EXPECT_LT(differing, a.width * a.height / 500) << "offset " << offset;
    }
    SpriteFrameCache::getInstance()->removeSpriteFramesFromFile("beijing.plist");
}

// Only the strips on screen and one strip's height around it are loaded; the
// ones ahead come from the worker before they show, so a drag never waits on
// a decode; strips left far behind leave the cache.
TEST_F(StripSpriteTest, OnlyStripsOnAndNearTheScreenStayLoadedWhileTheMapDrags) {
    RefPtr<StripSprite> sky(StripSprite::create(kList, "UI_zhucj1.png"));
    ASSERT_EQ(sky->getStripCount(), 8);  // 2048 rows of 256
    EXPECT_EQ(sky->getContentSize(), Size(640, 2048));
    sky->setAnchorPoint({0, 0});
    sky->setScale(1.01f);
    auto resident = [&] {
        std::string r;
        for (int i = 0; i < sky->getStripCount(); ++i) r += sky->isStripResident(i) ? '#' : '.';
        return r;
    };
    // Strip 0 is the top. At y 0 the screen shows rows 1098..2048: strips 4
    // to 7, loaded in place (nothing was preloaded); strip 3 is ahead.
    render(sky.get());
    EXPECT_EQ(resident(), "....####");
    EXPECT_EQ(sky->getLateLoadCount(), 4);
    settle();
    EXPECT_EQ(resident(), "...#####");

    // A drag of 20 points a frame up the whole sheet and back, the worker
    // keeping up between frames: nothing more is loaded late.
    for (float y = 0; y >= -2000; y -= 20) {
        sky->setPositionY(y);
        render(sky.get());
        settle();
    }
    EXPECT_EQ(sky->getLateLoadCount(), 4);
    // Rows 0..68 shown, strip 1 ahead, strip 2 within two strips' height.
    EXPECT_EQ(resident(), "###.....");
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey("UI_zhucj1_strip7.png"), nullptr);
    for (float y = -2000; y <= 0; y += 20) {
        sky->setPositionY(y);
        render(sky.get());
        settle();
    }
    EXPECT_EQ(sky->getLateLoadCount(), 4);
    EXPECT_EQ(resident(), "..######");  // strip 2 is not two strips' height away yet
}

TEST_F(StripSpriteTest, PreloadedStripsAreTakenAtCreationAndBadListsGiveAnEmptyNode) {
    // The bottom 950 rows and the 256 ahead of them: strips 3 to 7 of 8.
    const std::vector<std::string> files = StripSprite::stripFiles(kList, "UI_zhucj1.png", 0, 950 + 256);
    EXPECT_EQ(files, (std::vector<std::string>{"UI_zhucj1_strip3.png", "UI_zhucj1_strip4.png", "UI_zhucj1_strip5.png",
                                               "UI_zhucj1_strip6.png", "UI_zhucj1_strip7.png"}));
    for (const auto& f : files) TextureCache::getInstance()->addImageAsync(f, [](Texture*) {});
    settle();
    RefPtr<StripSprite> sky(StripSprite::create(kList, "UI_zhucj1.png"));
    TextureCache::getInstance()->removeUnusedTextures();  // the scene change between loading and the map
    EXPECT_EQ(sky->getResidentStripCount(), 5);
    sky->setAnchorPoint({0, 0});
    sky->setScale(1.01f);
    render(sky.get());
    EXPECT_EQ(sky->getLateLoadCount(), 0);

    TempDir dir;
    const std::string bad = dir.file("bad_strips.plist",
                                     "<plist><dict><key>frames</key><dict><key>a.png</key><dict>"
                                     "<key>size</key><string>{640,2048}</string><key>stripRows</key><integer>512</integer>"
                                     "<key>strips</key><array><string>only_one.png</string></array>"
                                     "</dict></dict></dict></plist>");
    struct Case {
        std::string list, frame;
    } cases[] = {{bad, "a.png"}, {kList, "no_such_frame.png"}, {dir.path.string() + "/missing.plist", "a.png"}};
    for (const Case& c : cases) {
        LogCapture log;
        RefPtr<StripSprite> s(StripSprite::create(c.list, c.frame));
        EXPECT_EQ(s->getStripCount(), 0) << c.frame;
        EXPECT_EQ(log.lines.size(), 1u) << c.frame;
        render(s.get());  // draws nothing, does not crash
        EXPECT_TRUE(StripSprite::stripFiles(c.list, c.frame, 0, 1e6f).empty());
    }
}
