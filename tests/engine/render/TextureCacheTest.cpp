#include <gtest/gtest.h>

#include <thread>

#include "RenderTestSupport.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/render/GLContextState.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextureCache.h"

using namespace ve;
using namespace ve::test;

namespace {

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        useGameResources();
        Clock::useTestClock(true);
        TextureCache::getInstance()->removeAllTextures();
    }
    void TearDown() override {
        // Waiting and then stepping delivers callbacks that are still outstanding while the test
        // clock is on and before the cache is emptied, so a late result cannot show up in the next
        // test.
        TextureCache::getInstance()->waitForAsyncIdle(10);
        Director::getInstance()->step(0);
        TextureCache::getInstance()->removeAllTextures();
        Director::getInstance()->reset();
        Clock::useTestClock(false);
    }
};

// A completion target in the engine's object + member-function style.
class Receiver : public Ref {
public:
    void loaded(Texture* t) {
        textures.push_back(t);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<Texture*> textures;
    std::vector<std::thread::id> threads;
};

}  // namespace

TEST_F(TextureCacheTest, AsyncLoadCompletesOnTheMainThreadThroughStepOncePerFile) {
    auto* cache = TextureCache::getInstance();
    // The RefPtr holds its own reference, so the release calls below give up the one from new and
    // leave the RefPtr as owner.
    RefPtr<Receiver> a(new Receiver()), b(new Receiver());
    a->release();
    b->release();
    cache->addImageAsync("mahjong.png", a.get(), &Receiver::loaded);
    cache->addImageAsync("mahjong.png", b.get(), &Receiver::loaded);
    EXPECT_GT(MainThreadQueue::getInstance()->pendingWork(), 0);
    ASSERT_TRUE(cache->waitForAsyncIdle(10));
    EXPECT_TRUE(a->textures.empty());  // nothing before the frame loop delivers
    Director::getInstance()->step(1.0f / 60);
    ASSERT_EQ(a->textures.size(), 1u);
    ASSERT_EQ(b->textures.size(), 1u);
    ASSERT_NE(a->textures[0], nullptr);
    EXPECT_EQ(a->textures[0], b->textures[0]);  // decoded once, shared
    EXPECT_EQ(a->threads[0], std::this_thread::get_id());
    EXPECT_EQ(a->textures[0]->getPixelsWide(), 540);
    EXPECT_EQ(cache->getTextureCount(), 1u);
    EXPECT_EQ(cache->addImage("mahjong.png"), a->textures[0]);
    EXPECT_EQ(MainThreadQueue::getInstance()->pendingWork(), 0);

    // Already cached: delivered on the next frame, same texture.
    cache->addImageAsync("mahjong.png", a.get(), &Receiver::loaded);
    EXPECT_EQ(a->textures.size(), 1u);
    Director::getInstance()->step(1.0f / 60);
    ASSERT_EQ(a->textures.size(), 2u);
    EXPECT_EQ(a->textures[1], a->textures[0]);
}

TEST_F(TextureCacheTest, BadFilesGiveNullOneLogLineAndNoCrash) {
    TempDir dir;
    // The content opens with the eight-byte PNG signature, so looking at the signature alone would
    // accept it; the failure has to come from what follows.
    std::string corrupt = dir.file("corrupt.png", "\x89PNG\r\n\x1a\nthis is not a png");
    auto* cache = TextureCache::getInstance();
    struct Case {
        std::string file;
        std::string named;
    } cases[] = {{"no_such_image.png", "no_such_image.png"}, {corrupt, "corrupt.png"}};
    for (const auto& c : cases) {
        LogCapture logs;
        EXPECT_EQ(cache->addImage(c.file), nullptr);
        EXPECT_EQ(logs.lines.size(), 1u) << c.file;
        EXPECT_EQ(logs.count(c.named), 1u) << c.file;

        Sprite* s = Sprite::create(c.file);  // an empty sprite, not a crash
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getTexture(), nullptr);
        EXPECT_EQ(s->getContentSize(), Size(0, 0));

        bool called = false;
        // Starts as a non-null marker that is never dereferenced, so a null afterwards proves the
        // callback was handed null and did not merely leave the variable alone.
        Texture* got = reinterpret_cast<Texture*>(1);
        cache->addImageAsync(c.file, [&](Texture* t) {
            called = true;
            got = t;
        });
        cache->waitForAsyncIdle(10);
        Director::getInstance()->step(1.0f / 60);
        EXPECT_TRUE(called) << c.file;
        EXPECT_EQ(got, nullptr) << c.file;
    }
}

// Scenes hand the cache their pictures; on a change the cache keeps only what
// something still holds or what it could not decode again.
TEST_F(TextureCacheTest, ASceneChangeDropsTheFileTexturesOnlyTheOldSceneUsed) {
    auto* cache = TextureCache::getInstance();
    auto* director = Director::getInstance();
    director->setSceneChangedHandler([cache] { cache->removeUnusedTextures(); });
    Scene* first = Scene::create();
    first->addChild(Sprite::create("mahjong.png"));  // the old scene's own
    Sprite* shared = Sprite::create("Shaizi.png");
    first->addChild(shared);
    cache->addTexture("generated", solidTexture(2, 2, {1, 2, 3, 255}));  // no file to decode again from
    director->runWithScene(first);
    director->step(1.0f / 60);
    ASSERT_EQ(cache->getTextureCount(), 3u);

    Scene* second = Scene::create();
    Sprite* kept = Sprite::createWithTexture(shared->getTexture());
    second->addChild(kept);
    director->replaceScene(second);
    director->step(1.0f / 60);
    EXPECT_EQ(cache->getTextureForKey("mahjong.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("Shaizi.png"), kept->getTexture());
    EXPECT_NE(cache->getTextureForKey("generated"), nullptr);

    // A later visit decodes it again.
    Texture* again = cache->addImage("mahjong.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPixelsWide(), 540);
    director->setSceneChangedHandler({});
}

// The map's backdrop sheet is large enough to arrive in slices: with GL each
// slice goes straight up, and what is drawn is what a whole upload draws.
TEST_F(TextureCacheTest, ALargeImageArrivesInSlicesAndDrawsAsAWholeUpload) {
    ASSERT_NE(renderer(), nullptr);
    auto* cache = TextureCache::getInstance();
    const std::string path = FileUtils::getInstance()->fullPathForFilename("beijing.png");
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(Texture::decodeFile(path, w, h, px));
    ASSERT_GE(px.size(), TextureCache::kStreamBytes);
    ASSERT_GT(h, 2 * TextureCache::kStreamRows);
    RefPtr<Texture> whole(Texture::createWithPixels(w, h, px.data()));

    struct Run {
        bool gl;
    } runs[] = {{true}, {false}};
    for (const Run& run : runs) {
        if (!run.gl) GLContextState::contextDestroyed();  // slices gather in CPU memory instead
        RefPtr<Texture> streamed;
        cache->addImageAsync("beijing.png", [&](Texture* t) { streamed = t; });
        ASSERT_TRUE(cache->waitForAsyncIdle(10));
        Director::getInstance()->step(1.0f / 60);
        ASSERT_TRUE(streamed) << run.gl;
        if (run.gl) {
            EXPECT_TRUE(streamed->isUploaded());
            EXPECT_FALSE(streamed->hasPixels());  // never whole in CPU memory
        } else {
            EXPECT_TRUE(streamed->getPixels() == px);
            GLContextState::contextCreated();  // the test window's context again
        }
        // Rows across slice edges, at the top and at the bottom of the sheet.
        for (float top : {0.0f, float(TextureCache::kStreamRows) - 300, float(h) - 960}) {
            Image images[2];
            Texture* textures[2] = {whole.get(), streamed.get()};
            for (int i = 0; i < 2; ++i) {
                Sprite* s = Sprite::createWithTexture(textures[i], Rect(0, top, 640, 960));
                s->setAnchorPoint({0, 0});
                images[i] = render(s);
            }
            EXPECT_TRUE(images[0].rgba == images[1].rgba) << "gl " << run.gl << " top " << top;
        }
        cache->removeAllTextures();
    }
}
