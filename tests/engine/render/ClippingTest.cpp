/*
 * Draws a red full-screen layer through ClippingNode stencils and reads pixels back to see where
 * the red survives. Each test builds a small node tree, renders it as one frame, then probes
 * points inside and outside the expected shape. Colours are compared with near(), which ignores
 * alpha.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"

using namespace ve;
using namespace ve::test;

namespace {

// Without a renderer the fatal assertion in SetUp skips the test body, so the tests can use the
// images from render() without checking them.
class ClippingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(renderer(), nullptr); }
    void TearDown() override { AutoreleasePool::getInstance()->drain(); }

    // A red full-screen layer clipped by a 100x100 square stencil at (100,100)-(200,200).
    static ClippingNode* clippedRed(Node* stencil) {
        ClippingNode* clip = ClippingNode::create(stencil);
        clip->addChild(LayerColor::create({255, 0, 0, 255}, 640, 960));
        return clip;
    }
    static DrawNode* square() {
        DrawNode* d = DrawNode::create();
        d->drawSolidRect({100, 100}, {200, 200}, {1, 1, 1, 1});
        return d;
    }
};

const Color4B kRed{255, 0, 0, 255};

}  // namespace

TEST_F(ClippingTest, ContentShowsOnlyInsideTheStencil) {
    Image img = render(clippedRed(square()));
    EXPECT_TRUE(near(img.at(150, 150), kRed));
    EXPECT_FALSE(near(img.at(90, 150), kRed));
    EXPECT_FALSE(near(img.at(250, 250), kRed));
}

TEST_F(ClippingTest, InvertedLeavesTheStencilShapeUncovered) {
    ClippingNode* clip = clippedRed(square());
    clip->setInverted(true);
    Image img = render(clip);
    EXPECT_FALSE(near(img.at(150, 150), kRed));
    EXPECT_TRUE(near(img.at(90, 150), kRed));
    EXPECT_TRUE(near(img.at(400, 700), kRed));
}

TEST_F(ClippingTest, AlphaThresholdCutsTransparentStencilPixels) {
    // Stencil sprite 100x100 centred at (150,150); its right half is transparent.
    auto stencil = [] {
        // Alpha is 0 from texture column 50 on, so on screen the opaque half is x 100..150 and the
        // transparent half x 150..200.
        Sprite* s = Sprite::createWithTexture(solidTexture(100, 100, {255, 255, 255, 255}, true));
        s->setPosition(150, 150);
        return s;
    };
    struct Case {
        // At 1.0 the transparent half still counts as stencil, while the lower thresholds drop its
        // alpha 0 pixels. The probe at x 180 lies in that half.
        float threshold;
        bool rightHalfClipped;
    } cases[] = {{1.0f, false}, {0.05f, true}, {0.5f, true}};
    for (const auto& c : cases) {
        ClippingNode* clip = clippedRed(stencil());
        clip->setAlphaThreshold(c.threshold);
        Image img = render(clip);
        EXPECT_TRUE(near(img.at(120, 150), kRed)) << c.threshold;
        EXPECT_EQ(near(img.at(180, 150), kRed), !c.rightHalfClipped) << c.threshold;
        EXPECT_FALSE(near(img.at(250, 150), kRed)) << c.threshold;
    }
}

TEST_F(ClippingTest, NestedClipsIntersectAndStateIsRestoredAfter) {
    ClippingNode* outer = ClippingNode::create(square());
    DrawNode* right = DrawNode::create();
    // Overlaps the outer square in x 150..200, y 100..200. Of the probes at y 150, x 175 is in
    // both stencils, 125 in the outer alone and 300 in the inner alone.
    right->drawSolidRect({150, 0}, {640, 960}, {1, 1, 1, 1});
    ClippingNode* inner = clippedRed(right);
    outer->addChild(inner);
    Node* root = Node::create();
    root->addChild(outer);
    // Drawn after the clips: must not be clipped.
    LayerColor* after = LayerColor::create({0, 255, 0, 255}, 20, 20);
    // Lies outside both stencils, so the green square would vanish if clip state leaked past the
    // outer node.
    after->setPosition(500, 800);
    root->addChild(after);
    Image img = render(root);
    EXPECT_TRUE(near(img.at(175, 150), kRed));
    EXPECT_FALSE(near(img.at(125, 150), kRed));
    EXPECT_FALSE(near(img.at(300, 150), kRed));
    EXPECT_TRUE(near(img.at(510, 810), {0, 255, 0, 255}));
}

TEST_F(ClippingTest, WithoutStencilChildrenDrawUnclipped) {
    Image img = render(clippedRed(nullptr));
    EXPECT_TRUE(near(img.at(10, 10), kRed));
    EXPECT_TRUE(near(img.at(600, 900), kRed));
}
