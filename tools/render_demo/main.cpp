// render_demo [--out shot.png] [--resources <dir>] [--seconds 1.5]
// Builds one scene with every node kind of the render module, runs it headless
// on the test clock (so the picture is the same every time) and saves the frame.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Menu.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Armature.h"
#include "engine/render/ArmatureAnimation.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawNode.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/LayerColor.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/ParticleBatchNode.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextFieldTTF.h"
#include "engine/render/Window.h"

using namespace ve;

namespace {

// Adds a dark 18-point label to `parent` at z 10, above the z values used for the other scene
// children (-10 to 5), so a caption isn't hidden by the art it names.
Label* caption(Node* parent, const std::string& text, float x, float y) {
    Label* l = Label::create(text, "FZLTTHBJW.ttf", 18);
    l->setColor({40, 40, 40});
    l->setPosition(x, y);
    parent->addChild(l, 10);
    return l;
}

// Adds the nodes section by section, mostly to the scene itself, with fixed coordinates meant for
// the 640x960 frame set in main. Everything here loads by file name, so the search paths have to
// be set before this is called.
Scene* buildScene() {
    auto* frames = SpriteFrameCache::getInstance();
    // Both sheets are loaded first because the spinner, the walker and the walk animation below
    // ask for frames by name, not by file.
    frames->addSpriteFramesWithFile("gameui.plist");
    frames->addSpriteFramesWithFile("demo_sheet.plist");

    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create({236, 232, 220, 255}), -10);

    // Parallax: two placeholder layers moving at different ratios.
    ParallaxNode* parallax = ParallaxNode::create();
    // The Vec2 pair is movement ratio, then offset. The ratio is the share of the node's own shift
    // that a layer takes: with the node at x -60, the sky moves by -18 and the hills by the full
    // -60.
    parallax->addChild(Sprite::create("demo_sky.png"), -2, Vec2(0.3f, 0.3f), Vec2(320, 870));
    parallax->addChild(Sprite::create("demo_hills.png"), -1, Vec2(1, 1), Vec2(380, 780));
    parallax->setPosition(-60, 0);
    scene->addChild(parallax, -5);
    caption(scene, "ParallaxNode", 90, 935);

    // Mahjong tiles cut from the sheet by texture rectangles, one flipped.
    const float faces[][4] = {{0, 0, 60, 91}, {240, 250, 60, 91}, {480, 500, 60, 91}, {180, 753, 60, 91},
                              {0, 753, 60, 91}, {469, 594, 52, 79}};
    // The rectangles follow the layout that generateTiles in resgen draws: {240, 250} is the fifth
    // 60-pixel tile of the row at y 250, and the 52x79 entry is the tile back. A step of 66 leaves
    // 6 units between 60-wide tiles and puts the last at x 390, clear of the flipped one at 460.
    for (int i = 0; i < 6; ++i) {
        Sprite* tile = Sprite::create("mahjong.png", Rect(faces[i][0], faces[i][1], faces[i][2], faces[i][3]));
        tile->setPosition(60 + i * 66.0f, 560);
        scene->addChild(tile);
    }
    Sprite* flipped = Sprite::create("mahjong.png", Rect(60, 0, 60, 91));
    flipped->setFlipY(true);
    flipped->setPosition(460, 560);
    scene->addChild(flipped);
    caption(scene, "Sprite: texture rect, flip", 150, 500);

    // A frame sprite rotating and an Animate on another.
    Sprite* spinner = Sprite::createWithSpriteFrameName("UI_ui_34.png");
    spinner->setPosition(570, 560);
    spinner->setRotation(30);
    scene->addChild(spinner);
    Animation* walk = Animation::create();
    // Builds demo_walk_1.png to demo_walk_4.png. At 0.2 s a frame one pass takes 0.8 s, so the
    // default 1.5 s run stops 0.7 s into the second pass, in the fourth frame's slot.
    for (int i = 1; i <= 4; ++i) walk->addSpriteFrameWithName("demo_walk_" + std::to_string(i) + ".png");
    walk->setDelayPerUnit(0.2f);
    Sprite* walker = Sprite::createWithSpriteFrameName("demo_walk_1.png");
    walker->setPosition(70, 430);
    walker->runAction(RepeatForever::create(Animate::create(walk)));
    scene->addChild(walker);
    caption(scene, "Animate", 70, 385);

    // Armature playing its first animation, looped.
    Armature* arm = Armature::create("demo_walker");
    arm->setPosition(170, 430);
    arm->getAnimation()->playWithIndex(0);
    scene->addChild(arm);
    caption(scene, "Armature", 170, 385);

    // Nine-slice panel at two sizes.
    Scale9Sprite* panel = Scale9Sprite::create("demo_panel.png", Rect(), Rect(20, 20, 50, 50));
    panel->setPreferredSize(Size(200, 90));
    panel->setPosition(330, 430);
    scene->addChild(panel);
    // The text is a sibling of the panel at the same position, not its child, and is added after
    // it so that it comes later in the drawing order.
    Label* inPanel = Label::create("Scale9Sprite", "FZLTTHBJW.ttf", 20);
    inPanel->setColor({90, 60, 20});
    inPanel->setPosition(330, 430);
    scene->addChild(inPanel);

    // Clipping: a tile sheet seen through a circle, and an inverted clip.
    Sprite* stencil = Sprite::create("demo_stencil.png");
    ClippingNode* clip = ClippingNode::create(stencil);
    // The stencil is a textured sprite, so its alpha has to decide which pixels count; the low
    // threshold keeps soft edge pixels and drops the empty corners.
    clip->setAlphaThreshold(0.05f);
    clip->addChild(Sprite::create("mahjong.png", Rect(0, 250, 300, 200)));
    clip->setPosition(120, 220);
    clip->setScale(0.8f);
    scene->addChild(clip);
    caption(scene, "ClippingNode", 120, 115);
    DrawNode* hole = DrawNode::create();
    // The fifth point repeats the first, so the call below passes 4, the number of distinct
    // corners. The pentagon further down has five distinct points and passes 5.
    Vec2 star[5] = {{0, 50}, {-45, -30}, {0, -10}, {45, -30}, {0, 50}};
    hole->drawPolygon(star, 4, {1, 1, 1, 1}, 0, {0, 0, 0, 0});
    ClippingNode* inverted = ClippingNode::create(hole);
    inverted->setInverted(true);
    inverted->addChild(LayerColor::create({60, 120, 200, 255}, 140, 140));
    // The layer is the sole child, so index 0 is the one just added. Moving it by half of its 140
    // size centres it on the origin, where the hole is drawn; the hole reaches from -45 to 45 and
    // so lies wholly inside the layer.
    inverted->getChildren()[0]->setPosition(-70, -70);
    inverted->setPosition(330, 230);
    scene->addChild(inverted);
    caption(scene, "inverted", 330, 140);

    // DrawNode shapes.
    DrawNode* draw = DrawNode::create();
    Vec2 poly[5] = {{0, 0}, {80, 0}, {100, 60}, {40, 100}, {-20, 60}};
    draw->drawPolygon(poly, 5, {0.95f, 0.55f, 0.2f, 1}, 3, {0.4f, 0.2f, 0.05f, 1});
    draw->drawDot({140, 50}, 20, {0.3f, 0.7f, 0.3f, 1});
    // Shape coordinates are relative to the node: with the position set below, this line runs from
    // (440, 160) to (620, 160) in the scene.
    draw->drawSegment({-20, -20}, {160, -20}, 3, {0.2f, 0.2f, 0.6f, 1});
    draw->setPosition(460, 180);
    scene->addChild(draw);
    caption(scene, "DrawNode", 530, 140);

    // Particles in a batch.
    ParticleSystem* sparks = ParticleSystem::create("demo_particle.plist");
    // The batch is created from the particle system's own texture, so the system has to exist
    // first and both draw from the same image. The position goes on the batch and carries the
    // system with it.
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(sparks->getTexture(), 500);
    batch->addChild(sparks);
    batch->setPosition(540, 300);
    scene->addChild(batch, 5);
    caption(scene, "ParticleSystem", 540, 270);

    // Labels: TrueType with shadow, a wrapped block, bitmap font.
    Label* title = Label::create("Vesmora 渲染演示", "fonts/FZLTTHBJW.ttf", 40);
    title->setColor({255, 214, 64});
    title->enableShadow(Size(3, -3), 0.6f);
    title->setPosition(320, 740);
    scene->addChild(title);
    Label* block = Label::create("TrueType label in a 280x80 box, centred both ways. 中文换行测试。", "Arial", 18,
                                 Size(280, 80), TextHAlignment::CENTER, TextVAlignment::CENTER);
    block->setColor({30, 30, 90});
    block->setPosition(470, 650);
    scene->addChild(block);
    LabelBMFont* number = LabelBMFont::create("12345", "Number.fnt");
    number->setPosition(140, 650);
    scene->addChild(number);
    caption(scene, "LabelBMFont", 140, 615);

    // Menu with an image item, and a text field with its placeholder.
    MenuItemImage* item = MenuItemImage::create("demo_panel.png", "demo_stencil.png");
    Menu* menu = Menu::create(item);
    menu->setPosition(560, 430);
    scene->addChild(menu);
    caption(scene, "MenuItemImage", 560, 375);
    // Nothing is typed during the run, so the picture shows the placeholder text.
    TextFieldTTF* field = TextFieldTTF::textFieldWithPlaceHolder("TextFieldTTF: tap to type", Size(300, 36),
                                                                 TextHAlignment::LEFT, "FZLTTHBJW.ttf", 22);
    field->setVerticalAlignment(TextVAlignment::CENTER);
    field->setPosition(330, 40);
    scene->addChild(field);
    return scene;
}

}  // namespace

// Sets up files, window, clock and director in that order, then builds the scene, advances it once
// and saves the picture. Exit codes: 0 when the picture was written, 1 when the window or the save
// failed, 2 for bad arguments.
int main(int argc, char** argv) {
    std::string out = "render_demo.png";
    std::string resources = std::string(VESMORA_SOURCE_DIR) + "/resources";
    double seconds = 1.5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A flag needs a value after it: as the last argument it fails the `i + 1 < argc` test and
        // falls through to the usage message. `++i` consumes the value so the loop doesn't read it
        // as a flag.
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--resources" && i + 1 < argc) resources = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: render_demo [--out shot.png] [--resources dir] [--seconds s]\n");
            return 2;
        }
    }
    // SDL reads this variable when video starts, so it must be set before Window::open. A value
    // already in the environment wins, which lets a caller pick another driver.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto* fu = FileUtils::getInstance();
    fu->setResourceRoot(resources);
    fu->setSearchPaths({"Resources", "LayoutRes", "GameAnimation", "GameConfig", "GameFont", "GameFrame", "GameSound",
                        "GameTexture", "MaJiang", "Video"});
    auto window = Window::open({"render demo", 640, 960, true, false});
    if (!window) return 1;
    // Switched on before the scene is built, so that actions and animations started in buildScene
    // run on test time from the beginning.
    Clock::useTestClock(true);
    auto* director = Director::getInstance();
    director->setFrameSize(640, 960);
    director->setRenderer(window->getRenderer());
    director->runWithScene(buildScene());
    // Time has to pass before the screenshot, or animations and particles would be caught at their
    // starting state. A `--seconds` value that isn't a number becomes 0 through atof.
    director->advance(float(seconds));
    bool ok = window->saveScreenshot(out);
    std::printf("%s %s (%d draw calls)\n", ok ? "wrote" : "failed to write", out.c_str(),
                window->getRenderer()->getLastFrameDrawCalls());
    // The director is a singleton that outlives this function, so its scene is dropped while the
    // renderer is still set, and then the pointer borrowed from the window is cleared.
    director->reset();
    director->setRenderer(nullptr);
    return ok ? 0 : 1;
}
