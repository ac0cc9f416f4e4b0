/*
 * Exercises node types that depend on time, files or input: parallax, frame animation, armatures,
 * particles, image menu items and text fields. A scene runs under the Director on a test clock,
 * and the tests move time forward by exact amounts before checking state. Several tests need a
 * sprite sheet, armature or particle file from the game resources, and the failure tests check
 * that a missing or broken file gives a usable empty object plus a log line. Text input goes
 * through InputMethod to the attached field, which asks its delegate first.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/InputMethod.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Armature.h"
#include "engine/render/ArmatureAnimation.h"
#include "engine/render/LayerColor.h"
#include "engine/render/MenuItemImage.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/ParticleBatchNode.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextFieldDelegate.h"
#include "engine/render/TextFieldTTF.h"

using namespace ve;
using namespace ve::test;

namespace {

// Nodes on a running scene, driven by Director::step on the test clock.
class StagedTest : public ::testing::Test {
protected:
    void SetUp() override {
        useGameResources();
        // Switched on before the scene starts, so the scene runs on test time from its first step.
        Clock::useTestClock(true);
        scene_ = Scene::create();
        Director::getInstance()->runWithScene(scene_);
        Director::getInstance()->step(0);
    }
    // The director, frame cache, armature data and clock are shared by the whole test binary, so
    // state left here would reach later tests.
    void TearDown() override {
        Director::getInstance()->reset();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        Armature::removeAllArmatureFileInfo();
        Clock::useTestClock(false);
    }
    // Moves test time, not real time, so a three second wait costs no three seconds.
    void step(float seconds) { Director::getInstance()->advance(seconds); }
    Scene* scene_ = nullptr;
};

}  // namespace

TEST_F(StagedTest, ParallaxChildrenMoveByTheirRatio) {
    ParallaxNode* p = ParallaxNode::create();
    Node* far = Node::create();
    // This local hides the colour-comparing near() within the test; the checks below use
    // EXPECT_NEAR instead.
    Node* near = Node::create();
    Node* same = Node::create();
    // World position is the parent's position times the ratio, plus the offset. With the parent at
    // (100, -300) this child gets x = 100 * 0 + 10 = 10 and y = -300 * 0.34 + 20 = -82.
    p->addChild(far, -2, Vec2(0, 0.34f), Vec2(10, 20));
    p->addChild(near, -1, Vec2(0.5f, 1), Vec2(0, 0));
    p->addChild(same, 0, Vec2(1, 1), Vec2(5, 5));
    scene_->addChild(p);
    auto world = [](Node* n) { return n->convertToWorldSpace({0, 0}); };
    EXPECT_EQ(world(far), Vec2(10, 20));
    p->setPosition(100, -300);
    EXPECT_NEAR(world(far).x, 10, 1e-3);
    EXPECT_NEAR(world(far).y, 20 - 300 * 0.34f, 1e-3);
    EXPECT_NEAR(world(near).x, 50, 1e-3);
    EXPECT_NEAR(world(near).y, -300, 1e-3);
    EXPECT_NEAR(world(same).x, 105, 1e-3);
    EXPECT_NEAR(world(same).y, -295, 1e-3);
}

TEST_F(StagedTest, AnimateShowsEachFrameForItsDelayAndKeepsTheLast) {
    // Has to come before the frames are used, since both the animation and the sprite look them up
    // by name in the cache.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_sheet.plist"));
    Animation* anim = Animation::create();
    for (int i = 1; i <= 4; ++i) anim->addSpriteFrameWithName("demo_walk_" + std::to_string(i) + ".png");
    // Four frames at 0.25 s each give the duration of 1.0 s checked below.
    anim->setDelayPerUnit(0.25f);
    ASSERT_EQ(anim->getFrames().size(), 4u);
    Sprite* s = Sprite::createWithSpriteFrameName("demo_walk_1.png");
    scene_->addChild(s);
    Animate* a = Animate::create(anim);
    EXPECT_FLOAT_EQ(a->getDuration(), 1.0f);
    s->runAction(a);
    auto* cache = SpriteFrameCache::getInstance();
    struct Probe {
        // Absolute time since the action started. At 0.3 s one delay of 0.25 s has passed, so the
        // second frame shows; 1.5 s is past the end and must still show the fourth.
        float until;
        const char* frame;
    } probes[] = {{0.1f, "demo_walk_1.png"}, {0.3f, "demo_walk_2.png"}, {0.6f, "demo_walk_3.png"},
                  {0.9f, "demo_walk_4.png"}, {1.5f, "demo_walk_4.png"}};
    float now = 0;
    for (const auto& p : probes) {
        // step() takes a difference, so the absolute probe time is turned into one: 0.3 - 0.1 =
        // 0.2 s for the second probe.
        step(p.until - now);
        now = p.until;
        EXPECT_TRUE(s->isFrameDisplayed(cache->getSpriteFrameByName(p.frame))) << p.until;
    }
    // The finished action has been taken off the sprite, while the frame it set last stays.
    EXPECT_EQ(s->getNumberOfRunningActions(), 0u);
}

TEST_F(StagedTest, ArmaturePlaysAnAnimationByIndexLooped) {
    Armature* arm = Armature::create("demo_walker");
    ASSERT_EQ(arm->getAnimation()->getMovementCount(), 2);
    EXPECT_EQ(arm->getContentSize(), Size(64, 64));
    scene_->addChild(arm);
    arm->getAnimation()->playWithIndex(0);
    EXPECT_EQ(arm->getAnimation()->getCurrentMovementID(), "walk");
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        // Read before stepping, so the first entry is the starting frame 0. Each 0.25 s moves one
        // frame on, and after index 3 the loop returns to 0.
        seen.push_back(arm->getAnimation()->getCurrentFrameIndex());
        step(0.25f);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    EXPECT_TRUE(arm->getAnimation()->isPlaying());
    // The loop ends with one more step after reading index 1, so index 2 is showing. The file
    // names count from 1, which makes that demo_walk_3.png.
    auto* walk3 = SpriteFrameCache::getInstance()->getSpriteFrameByName("demo_walk_3.png");
    EXPECT_TRUE(arm->getDisplay()->isFrameDisplayed(walk3));

    arm->getAnimation()->playWithIndex(1);  // not looped
    step(2.0f);
    EXPECT_TRUE(arm->getAnimation()->isComplete());
}

TEST_F(StagedTest, BadArmatureFilesGiveEmptyArmatures) {
    TempDir dir;
    // Cut off inside the array, so parsing has to fail although the file exists and can be read.
    std::string bad = dir.file("broken.ExportJson", "{ \"animations\": [ ");
    struct Case {
        std::string name;
        std::string named;
    } cases[] = {{"no_such_armature", "no_such_armature"}};
    for (const auto& c : cases) {
        LogCapture logs;
        Armature* a = Armature::create(c.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getAnimation()->getMovementCount(), 0);
        a->getAnimation()->playWithIndex(0);  // logs, no crash
        // At least one, not exactly one, because create() and playWithIndex() both run while this
        // capture is alive.
        EXPECT_GE(logs.count(c.named), 1u);
    }
    // A second capture, so the exact count below covers the broken file alone and not the lines
    // from the loop.
    LogCapture logs;
    EXPECT_FALSE(Armature::addArmatureFileInfo(bad));
    EXPECT_EQ(logs.lines.size(), 1u);
    EXPECT_EQ(logs.count("broken.ExportJson"), 1u);
}

TEST_F(StagedTest, ParticleSystemEmitsFromItsFileAndStopsAfterItsDuration) {
    ParticleSystem* p = ParticleSystem::create("demo_particle.plist");
    ASSERT_TRUE(p->isLoaded());
    EXPECT_EQ(p->getTotalParticles(), 120u);
    EXPECT_FLOAT_EQ(p->getGravity().y, -120);
    EXPECT_EQ(p->getBlendFunc(), BlendFunc::additive());
    // The batch holds 50 particles, fewer than the 120 the file asks for. Adding the system lowers
    // its total to the batch's capacity.
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(p->getTexture(), 50);
    batch->addChild(p);
    EXPECT_EQ(p->getTotalParticles(), 50u);  // capped by the batch
    scene_->addChild(batch);
    step(0.2f);
    // Lower bound only: emission must be well under way after 0.2 s, without tying the test to an
    // exact rate.
    unsigned early = p->getParticleCount();
    EXPECT_GT(early, 10u);
    step(0.3f);
    EXPECT_LE(p->getParticleCount(), 50u);
    p->setDuration(0.1f);
    // Restarts emission so that the new duration of 0.1 s counts from now. After 3 s emission has
    // ended and the last particles have died, hence both inactive and empty.
    p->resetSystem();
    step(3.0f);  // longer than duration + particle life
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getParticleCount(), 0u);

    // Asserted this late because the checks above need no drawing.
    ASSERT_NE(renderer(), nullptr);
    // Replaces the 0.1 s duration, so that particles are still alive after 0.5 s and the frame has
    // something to draw.
    p->setDuration(-1);
    p->resetSystem();
    step(0.5f);
    batch->setPosition(320, 300);
    render(scene_);
    // The whole batch is one draw call, however many particles are alive.
    EXPECT_EQ(renderer()->getLastFrameDrawCalls(), 1);
}

TEST_F(StagedTest, MissingParticleFileIsAnInactiveSystem) {
    LogCapture logs;
    ParticleSystem* p = ParticleSystem::create("no_such_particles.plist");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->isLoaded());
    scene_->addChild(p);
    // Stepping shows that an unloaded system can stay in a running scene and emits nothing.
    step(1.0f);
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(logs.count("no_such_particles.plist"), 1u);
}

TEST_F(StagedTest, MenuItemImageUsesSpritesFromFiles) {
    MenuItemImage* item = MenuItemImage::create("demo_panel.png", "demo_stencil.png");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->getNormalImage(), nullptr);
    // The item takes its size from the normal image (90x90), not from the larger selected one
    // (200x200).
    EXPECT_EQ(item->getContentSize(), Size(90, 90));
    EXPECT_EQ(item->getSelectedImage()->getContentSize(), Size(200, 200));
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    LogCapture logs;
    MenuItemImage* missing = MenuItemImage::create("no_such_button.png", "");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getNormalImage(), nullptr);
    EXPECT_EQ(logs.count("no_such_button.png"), 1u);
}

namespace {

// Delegate that records what the field asks and answers from its flags. Returning true from a
// callback vetoes the field's own action: attaching, inserting or deleting.
struct Recorder : TextFieldDelegate {
    bool refuseAttach = false, swallowDigits = false, keepLast = false;
    std::vector<std::string> inserted;
    int deletes = 0;
    bool onTextFieldAttachWithIME(TextFieldTTF*) override { return refuseAttach; }
    bool onTextFieldInsertText(TextFieldTTF*, const char* t, size_t n) override {
        // Stored before the answer is given, so refused text is listed too. The length is passed
        // along, so the bytes need no terminator.
        inserted.emplace_back(t, n);
        // Looks at the first byte only, and n > 0 guards that read.
        return swallowDigits && n > 0 && t[0] >= '0' && t[0] <= '9';
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char*, size_t) override {
        // Counts requests, not deletions: the count rises even when keepLast makes the field keep
        // its text.
        ++deletes;
        return keepLast;
    }
};

}  // namespace

TEST_F(StagedTest, TextFieldTakesTextThroughTheInputMethodAndAsksItsDelegate) {
    auto* ime = InputMethod::getInstance();
    TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("name", Size(200, 40), TextHAlignment::LEFT,
                                                             "FZLTTHBJW.ttf", 20);
    f->setVerticalAlignment(TextVAlignment::CENTER);
    Recorder rec;
    f->setDelegate(&rec);
    scene_->addChild(f);
    EXPECT_EQ(f->getContentSize(), Size(200, 40));

    rec.refuseAttach = true;
    EXPECT_FALSE(f->attachWithIME());
    rec.refuseAttach = false;
    ASSERT_TRUE(f->attachWithIME());
    EXPECT_TRUE(ime->isAttached(f));

    ime->dispatchInsertText("ab", 2);
    rec.swallowDigits = true;
    ime->dispatchInsertText("7", 1);  // handled by the delegate: nothing inserted
    // The length is in bytes, and this character takes three in UTF-8. The field then holds 5
    // bytes but reports 3 characters.
    ime->dispatchInsertText("中", 3);
    EXPECT_EQ(f->getString(), "ab中");
    EXPECT_EQ(f->getCharCount(), 3u);
    // Removes the whole three-byte character, not just its last byte.
    ime->dispatchDeleteBackward();
    EXPECT_EQ(f->getString(), "ab");
    rec.keepLast = true;
    ime->dispatchDeleteBackward();
    EXPECT_EQ(f->getString(), "ab");
    // Both requests reached the delegate, though the second changed nothing.
    EXPECT_EQ(rec.deletes, 2);
    EXPECT_EQ(ime->getContentText(), "ab");

    // The delegate still sees the newline, as the recorded list below shows, but it does not
    // become part of the text.
    ime->dispatchInsertText("\n", 1);  // return key detaches
    EXPECT_FALSE(ime->isAttached(f));
    EXPECT_EQ((std::vector<std::string>{"ab", "7", "中", "\n"}), rec.inserted);
}

TEST_F(StagedTest, TextFieldShowsItsPlaceholderWhileEmpty) {
    TextFieldTTF* f = TextFieldTTF::textFieldWithPlaceHolder("type your name here", "FZLTTHBJW.ttf", 20);
    float placeholderWidth = f->getContentSize().width;
    EXPECT_GT(placeholderWidth, 50);
    // The placeholder affects what is shown and measured but is never returned as the field's
    // text.
    EXPECT_EQ(f->getString(), "");
    f->setString("a");
    EXPECT_LT(f->getContentSize().width, placeholderWidth);
    f->setString("");
    EXPECT_EQ(f->getContentSize().width, placeholderWidth);
}

TEST_F(StagedTest, DirectorDrawsTheRunningSceneThroughTheRenderer) {
    ASSERT_NE(renderer(), nullptr);
    LayerColor* red = LayerColor::create({255, 0, 0, 255}, 100, 100);
    scene_->addChild(red);
    // The other tests in this fixture leave the director without this renderer, so their steps
    // need no window. Here the step itself must draw the frame that readFrame() then reads.
    Director::getInstance()->setRenderer(renderer());
    step(1.0f / 60);
    Image img;
    ASSERT_TRUE(renderer()->readFrame(img));
    EXPECT_TRUE(near(img.at(50, 50), {255, 0, 0, 255}));
    EXPECT_FALSE(near(img.at(150, 150), {255, 0, 0, 255}));
    EXPECT_GE(renderer()->getLastFrameDrawCalls(), 1);
    // Detached again because the renderer belongs to the shared window and outlives this test.
    Director::getInstance()->setRenderer(nullptr);
}
