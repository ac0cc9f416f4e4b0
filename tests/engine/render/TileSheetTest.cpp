#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/TextureCache.h"

using namespace ve;
using namespace ve::test;

// Every face of the generated tile sheet carries a code pixel at the middle of
// its left edge: (type*50+10, value*25+5, state*60+15). Checking it for each
// rectangle of the tile table proves the faces sit where the table says.
TEST(TileSheet, RectanglesHoldTheRightFaces) {
    useGameResources();
    Texture* sheet = TextureCache::getInstance()->addImage("mahjong.png");
    ASSERT_NE(sheet, nullptr);
    const int base[5][3][2] = {{{0, 0}, {0, 91}, {0, 170}},     {{0, 250}, {0, 342}, {0, 422}},
                               {{0, 500}, {0, 594}, {0, 672}},  {{180, 753}, {156, 845}, {156, 925}},
                               {{0, 753}, {0, 845}, {0, 925}}};
    const int counts[5] = {9, 9, 9, 4, 3};
    int checked = 0;
    for (int type = 0; type < 5; ++type)
        for (int state = 0; state < 3; ++state)
            for (int value = 0; value < counts[type]; ++value) {
                int w = state == 0 ? 60 : 52, h = state == 0 ? 91 : 79;
                int x = base[type][state][0] + value * w, y = base[type][state][1];
                Color4B code = sheet->getPixel(x + 3, y + h / 2);
                EXPECT_EQ(code, (Color4B{uint8_t(type * 50 + 10), uint8_t(value * 25 + 5), uint8_t(state * 60 + 15), 255}))
                    << "type " << type << " value " << value << " state " << state;
                // An opaque face fills the rectangle, not its neighbours'.
                EXPECT_EQ(sheet->getPixel(x + w / 2, y + 3).a, 255);
                EXPECT_EQ(sheet->getPixel(x + w / 2, y + h - 4).a, 255);
                ++checked;
            }
    EXPECT_EQ(checked, 34 * 3);
    EXPECT_EQ(sheet->getPixel(469 + 3, 594 + 79 / 2), (Color4B{10, 5, 195, 255}));  // the back
    EXPECT_EQ(sheet->getPixel(469 + 26, 594 + 40).a, 255);
    EXPECT_GE(sheet->getPixelsWide(), 540);
    EXPECT_GE(sheet->getPixelsHigh(), 1004);
    AutoreleasePool::getInstance()->drain();
}
