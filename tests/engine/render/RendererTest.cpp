/*
 * Draws small scenes offscreen and probes the frame read back, to check placement, flipping,
 * tinting, batching, flat shapes and screenshots. Each test builds nodes, passes the root to
 * render() and compares pixels at points worked out from the node positions, or reads the draw
 * call count of that last frame. Frame coordinates have y pointing up, while texture and PNG rows
 * run top down, which matters wherever a test mixes the two. The window and its renderer are
 * shared by the whole binary.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <SDL_image.h>

#include "RenderTestSupport.h"
#include "engine/core/Node.h"
#include "engine/render/DrawNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"

using namespace ve;
using namespace ve::test;

namespace {

class RendererTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use renderer()
    // without checking it.
    void SetUp() override { ASSERT_NE(renderer(), nullptr) << "no offscreen GLES2 context"; }
    void TearDown() override { AutoreleasePool::getInstance()->drain(); }
};

}  // namespace

TEST_F(RendererTest, SpriteShowsItsColourAtItsPositionAndNowhereElse) {
    Node* root = Node::create();
    Sprite* s = Sprite::createWithTexture(solidTexture(40, 20, {255, 0, 0, 255}));
    s->setPosition(100, 200);  // centre; covers x 80..120, y 190..210
    root->addChild(s);
    Image img = render(root);
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 960);
    // Points just inside two corners, then points two pixels or so beyond each edge, then one far
    // away.
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {{100, 200, true}, {81, 191, true}, {118, 208, true}, {78, 200, false},
                  {122, 200, false}, {100, 188, false}, {100, 212, false}, {500, 800, false}};
    for (const auto& p : probes)
        EXPECT_EQ(near(img.at(p.x, p.y), {255, 0, 0, 255}), p.red) << p.x << "," << p.y;
    int red = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) red += near(img.at(x, y), {255, 0, 0, 255});
    // The exact area: a sprite scaled by a pixel, blurred at its edges or drawn twice would change
    // the count.
    EXPECT_EQ(red, 40 * 20);
}

TEST_F(RendererTest, FlipMirrorsTheTexture) {
    Texture* tex = twoToneTexture(40, 40, {255, 0, 0, 255}, {0, 0, 255, 255});
    struct Case {
        bool flipX, flipY;
        // The colour expected at x = 305, left of the centre at 320. flipY alone must leave it as
        // it was.
        Color4B left;
    } cases[] = {{false, false, {255, 0, 0, 255}}, {true, false, {0, 0, 255, 255}}, {false, true, {255, 0, 0, 255}}};
    for (const auto& c : cases) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition(320, 480);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        Image img = render(s);
        EXPECT_TRUE(near(img.at(305, 480), c.left)) << c.flipX << c.flipY;
        EXPECT_FALSE(near(img.at(335, 480), c.left)) << c.flipX << c.flipY;
    }
    // A vertical split flips with flipY.
    std::vector<uint8_t> px(size_t(40) * 40 * 4, 255);
    // The buffer starts as opaque white; clearing green and blue in rows 0 to 19 leaves the upper
    // half red.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) px[(size_t(y) * 40 + x) * 4 + 1] = 0, px[(size_t(y) * 40 + x) * 4 + 2] = 0;
    Sprite* s = Sprite::createWithTexture(Texture::createWithPixels(40, 40, px.data()));
    s->setPosition(320, 480);
    Image up = render(s);
    EXPECT_TRUE(near(up.at(320, 495), {255, 0, 0, 255}));  // top rows of the image are red
    s->setFlipY(true);
    Image down = render(s);
    // 465 is 15 below the centre, so the red half has moved from the top to the bottom.
    EXPECT_TRUE(near(down.at(320, 465), {255, 0, 0, 255}));
}

TEST_F(RendererTest, TextureRectShowsThatPartOfTheTexture) {
    Texture* tex = twoToneTexture(40, 20, {0, 255, 0, 255}, {0, 0, 255, 255});
    // Exactly the blue right half. If the rectangle were ignored, the left probe below would find
    // green.
    Sprite* s = Sprite::createWithTexture(tex, Rect(20, 0, 20, 20));
    EXPECT_EQ(s->getContentSize(), Size(20, 20));
    s->setPosition(50, 50);
    Image img = render(s);
    EXPECT_TRUE(near(img.at(45, 45), {0, 0, 255, 255}));
    EXPECT_TRUE(near(img.at(55, 55), {0, 0, 255, 255}));
}

TEST_F(RendererTest, ColourAndOpacityTintTheSprite) {
    Sprite* s = Sprite::createWithTexture(solidTexture(20, 20, {255, 255, 255, 255}));
    s->setPosition(50, 50);
    s->setColor({0, 255, 0});
    s->setOpacity(128);
    Image img = render(s, {0, 0, 0, 1});
    Color4B c = img.at(50, 50);
    // White tinted green at opacity 128 over black: 255 * 128 / 255 = 128.
    EXPECT_NEAR(c.g, 128, 3);
    EXPECT_EQ(c.r, 0);
}

TEST_F(RendererTest, SpritesSharingTextureAndBlendAreOneDrawCall) {
    Texture* a = solidTexture(8, 8, {255, 0, 0, 255});
    Texture* b = solidTexture(8, 8, {0, 255, 0, 255});
    struct Case {
        std::vector<int> textures;  // 0 = a, 1 = b
        // Draw order is kept, so each change of texture starts a new call: a, b, a, b needs four,
        // while a, a, b, b needs two.
        int drawCalls;
    } cases[] = {{{0, 0, 0, 0}, 1}, {{0, 1, 0, 1}, 4}, {{0, 0, 1, 1}, 2}};
    for (const auto& c : cases) {
        Node* root = Node::create();
        int i = 0;
        for (int t : c.textures) {
            Sprite* s = Sprite::createWithTexture(t ? b : a);
            s->setPosition(float(20 + 20 * i++), 20);
            root->addChild(s);
        }
        render(root);
        EXPECT_EQ(renderer()->getLastFrameDrawCalls(), c.drawCalls);
    }
    // A different blend breaks the batch.
    Node* root = Node::create();
    for (int i = 0; i < 3; ++i) {
        Sprite* s = Sprite::createWithTexture(a);
        // Same texture throughout, but normal, additive, normal makes three runs, as the first and
        // last can't be joined across the middle one.
        if (i == 1) s->setBlendFunc(BlendFunc::additive());
        root->addChild(s);
    }
    render(root);
    EXPECT_EQ(renderer()->getLastFrameDrawCalls(), 3);
}

TEST_F(RendererTest, TexturesUploadedMidFrameDoNotRecolourEarlierSprites) {
    // Each texture is new, so each is uploaded while the previous batch is pending.
    Node* root = Node::create();
    const Color4B colours[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 3; ++i) {
        Sprite* s = Sprite::createWithTexture(solidTexture(20, 20, colours[i]));
        // Centres at 50, 90 and 130 with sprites 20 wide, so none covers another and each probe
        // sees a single texture.
        s->setPosition(float(50 + 40 * i), 50);
        root->addChild(s);
    }
    // Left at the origin, it covers 0 to 20 both ways, clear of the sprites. It shows that
    // untextured drawing doesn't pick up the last sprite's texture.
    root->addChild(LayerColor::create({255, 255, 0, 255}, 20, 20));  // flat colour after them
    Image img = render(root);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(img.at(50 + 40 * i, 50), colours[i])) << i;
    EXPECT_TRUE(near(img.at(10, 10), {255, 255, 0, 255}));
}

TEST_F(RendererTest, LayerColorAndDrawNodeFillTheirShapes) {
    Node* root = Node::create();
    LayerColor* layer = LayerColor::create({0, 0, 255, 255}, 100, 50);
    layer->setPosition(10, 10);
    root->addChild(layer);
    DrawNode* d = DrawNode::create();
    Vec2 tri[3] = {{300, 300}, {400, 300}, {350, 400}};
    // Border width 0 and a transparent border colour, so only the fill is tested.
    d->drawPolygon(tri, 3, {1, 1, 0, 1}, 0, {0, 0, 0, 0});
    d->drawSolidRect({500, 500}, {520, 520}, {0, 1, 0, 1});
    root->addChild(d);
    Image img = render(root);
    EXPECT_TRUE(near(img.at(60, 30), {0, 0, 255, 255}));
    // The layer's position is its lower left corner, so it spans x 10 to 110 and 115 lies just
    // outside.
    EXPECT_FALSE(near(img.at(115, 30), {0, 0, 255, 255}));
    // At y = 320 the triangle spans x 310 to 390; at y = 395 only about 347 to 353, so the second
    // probe misses it though it is within the bounding box.
    EXPECT_TRUE(near(img.at(350, 320), {255, 255, 0, 255}));
    EXPECT_FALSE(near(img.at(305, 395), {255, 255, 0, 255}));  // outside the triangle
    EXPECT_TRUE(near(img.at(510, 510), {0, 255, 0, 255}));
}

TEST_F(RendererTest, CustomDrawFillsRectAndPolygon) {
    struct Custom : Node {
        // Shapes are given in the node's own coordinates and t carries them to the canvas. With
        // the node at (200, 100) the rectangle covers x 200 to 230 and the polygon 300 to 330.
        void draw(Renderer* r, const AffineTransform& t) override {
            auto* gl = dynamic_cast<GLRenderer*>(r);
            gl->drawSolidRect(Rect(0, 0, 30, 30), t, {1, 0, 1, 1});
            Vec2 pts[4] = {{100, 0}, {130, 0}, {130, 30}, {100, 30}};
            gl->drawSolidPolygon(pts, 4, t, {0, 1, 1, 1});
        }
    };
    auto* n = new Custom();
    n->setPosition(200, 100);
    Image img = render(n);
    EXPECT_TRUE(near(img.at(215, 115), {255, 0, 255, 255}));
    EXPECT_TRUE(near(img.at(315, 115), {0, 255, 255, 255}));
    // In the gap between the two shapes.
    EXPECT_FALSE(near(img.at(260, 115), {255, 0, 255, 255}));
    // Made with new and not handed to the autorelease pool, so the test gives up its own
    // reference.
    n->release();
}

TEST_F(RendererTest, ScreenshotIsAnOpaquePngAtDesignResolution) {
    Sprite* s = Sprite::createWithTexture(solidTexture(64, 64, {0, 255, 0, 255}));
    s->setPosition(32, 32);  // bottom-left corner of the canvas
    render(s, {0.2f, 0.2f, 0.2f, 0.0f});  // a framebuffer left translucent
    TempDir dir;
    std::string path = (dir.path / "shot.png").string();
    ASSERT_TRUE(window()->saveScreenshot(path));
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 640);
    EXPECT_EQ(png->h, 960);
    Texture* t = Texture::createWithSurface(png);
    // Freed before any pixel is read, so the checks below rely on the texture having its own copy.
    SDL_FreeSurface(png);
    // PNG rows run top down: the sprite is at the bottom.
    EXPECT_TRUE(near(t->getPixel(10, 950), {0, 255, 0, 255}));
    // Ten rows from the top of the PNG, far from the sprite: this would be green if the rows were
    // written upside down.
    EXPECT_FALSE(near(t->getPixel(10, 10), {0, 255, 0, 255}));
    // The picture is what the screen shows: every pixel opaque.
    EXPECT_EQ(t->getPixel(10, 10).a, 255);
    // The clear colour, 0.2 * 255 = 51, kept as it was although the frame was cleared with alpha
    // 0.
    EXPECT_TRUE(near(t->getPixel(10, 10), {51, 51, 51, 255}));
    // A folder that doesn't exist must give false, not a silent success.
    EXPECT_FALSE(window()->saveScreenshot("/nonexistent-dir/shot.png"));
}

// Uses plain TEST instead of the fixture, so it never asks for the renderer: size and pixels must
// come from memory alone.
TEST(TextureNoContext, TexturesAndSpritesNeedNoGLUntilDrawn) {
    Texture* t = solidTexture(4, 4, {1, 2, 3, 255});
    Sprite* s = Sprite::createWithTexture(t);
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_FALSE(t->isUploaded());
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(t->getPixel(0, 0), (Color4B{1, 2, 3, 255}));
    // Outside the 4 x 4 texture a read gives transparent black.
    EXPECT_EQ(t->getPixel(9, 9), (Color4B{0, 0, 0, 0}));
    // There is no fixture here to drain the pool afterwards.
    AutoreleasePool::getInstance()->drain();
}
