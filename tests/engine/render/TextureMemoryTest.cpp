#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include "RenderTestSupport.h"
#include "engine/render/GLContextState.h"
#include "engine/render/Sprite.h"

using namespace ve;
using namespace ve::test;

namespace {

// A w x h PNG of one colour, written by SDL_image.
std::string writePng(const TempDir& dir, const std::string& name, int w, int h, Color4B c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    std::string path = (dir.path / name).string();
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

Color4B centre(Texture* t) {
    Sprite* s = Sprite::createWithTexture(t);
    s->setPosition(320, 480);
    Image img = render(s);
    return img.at(320, 480);
}

class TextureMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(renderer(), nullptr) << "no offscreen GLES2 context"; }
    void TearDown() override { AutoreleasePool::getInstance()->drain(); }
    TempDir dir;
};

}  // namespace

TEST_F(TextureMemoryTest, OnlyTexturesThatCanBeDecodedAgainLetTheirPixelsGoOnUpload) {
    RefPtr<Texture> fromFile(Texture::createWithFile(writePng(dir, "a.png", 16, 8, {200, 10, 10, 255})));
    RefPtr<Texture> fromPixels(solidTexture(16, 8, {10, 200, 10, 255}));
    ASSERT_TRUE(fromFile && fromPixels);
    EXPECT_TRUE(fromFile->hasPixels());  // readable until drawn, as in tests without GL
    EXPECT_EQ(fromFile->getPixel(3, 3), (Color4B{200, 10, 10, 255}));

    EXPECT_TRUE(near(centre(fromFile.get()), {200, 10, 10, 255}));
    EXPECT_TRUE(near(centre(fromPixels.get()), {10, 200, 10, 255}));
    EXPECT_FALSE(fromFile->hasPixels());
    EXPECT_EQ(fromFile->getPixel(3, 3), (Color4B{0, 0, 0, 0}));
    EXPECT_TRUE(fromPixels->hasPixels());

    // Changed in place (as the video's frames are), a file texture keeps its pixels from then on.
    const uint8_t blue[4] = {0, 0, 250, 255};
    fromFile->updateRegion(0, 0, 1, 1, blue, 4);
    EXPECT_EQ(fromFile->getPixel(0, 0), (Color4B{0, 0, 250, 255}));
    EXPECT_EQ(fromFile->getPixel(5, 5), (Color4B{200, 10, 10, 255}));
    centre(fromFile.get());
    EXPECT_TRUE(fromFile->hasPixels());
}

// A context of its own on the test window stands for the one a phone's host
// makes again after the app comes back: no name of the old one is valid there.
TEST_F(TextureMemoryTest, ANewContextDecodesFileTexturesAgainAndRebuildsTheRenderer) {
    RefPtr<Texture> tex(Texture::createWithFile(writePng(dir, "b.png", 32, 32, {20, 40, 230, 255})));
    ASSERT_TRUE(tex);
    EXPECT_TRUE(near(centre(tex.get()), {20, 40, 230, 255}));
    ASSERT_FALSE(tex->hasPixels());

    SDL_Window* win = window()->getSDLWindow();
    SDL_GLContext original = SDL_GL_GetCurrentContext();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext fresh = SDL_GL_CreateContext(win);
    ASSERT_NE(fresh, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(win, fresh);
    GLContextState::contextCreated();
    EXPECT_FALSE(tex->isUploaded());
    {
        LogCapture log;
        EXPECT_TRUE(near(centre(tex.get()), {20, 40, 230, 255}));
        EXPECT_EQ(log.count("new GL context"), 1u);
    }
    EXPECT_TRUE(tex->isUploaded());
    EXPECT_FALSE(tex->hasPixels());

    // Back to the test binary's own context, so later tests draw there.
    SDL_GL_MakeCurrent(win, original);
    SDL_GL_DeleteContext(fresh);
    GLContextState::contextCreated();
    EXPECT_TRUE(near(centre(tex.get()), {20, 40, 230, 255}));
}
