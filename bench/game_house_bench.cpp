// One frame of the main map with ten houses whose coins all bounce and a plane
// that is always flying: the update alone, and the update with a headless draw.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/StripSprite.h"
#include "engine/render/TextAtlas.h"
#include "engine/render/Window.h"
#include "house/CMainLayer.h"
#include "house/CNbGuideLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "ui/CTextStyle.h"

namespace {

// The server's house list as JSON, one house for each slot from 1 to 10. The type is 1 + slot % 3,
// so slots 1, 2 and 3 get types 2, 3 and 1 and the pattern repeats.
std::string tenHouses() {
    std::string list = "[";
    for (int slot = 1; slot <= 10; ++slot) {
        // The longest entry, for slot 10, stays under 160 characters; adding fields must keep it
        // below 256, or snprintf() cuts it off and the JSON breaks.
        char h[256];
        std::snprintf(h, sizeof h,
                      R"(%s{"RoomId":%d,"RoomUnlockLevelId":%d,"RoomLevelNumber":%d,"RoomTypeNumber":%d,)"
                      R"("BeginTime":0,"ServerTime":99999,"LimitMoney":100,"PoolOfMoneyState":1})",
                      slot > 1 ? "," : "", slot, slot, slot, 1 + slot % 3);
        list += h;
    }
    return list + "]";
}

// The main scene, ten houses placed, every coin shown; returns the main layer.
CMainLayer* buildMap(const std::shared_ptr<ve::ScriptedHttpTransport>& transport) {
    ve::Clock::useTestClock(true);
    ve::Director::getInstance()->reset();
    CSceneManager::getInstance()->resetForTesting();
    CDataManager::getInstance()->reset();
    ve::Audio::getInstance()->setBackend(nullptr);
    auto* fu = ve::FileUtils::getInstance();
    fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
    fu->setSearchPaths(AppDelegate::searchPaths());
    ve::Settings::getInstance()->setFilePath(fu->getWritablePath() + "house-bench-settings.plist");
    ve::HttpClient::getInstance()->setTransport(transport);
    CTextStyle::install();  // the labels as the game draws them

    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    user->UserID = 1;
    user->PlaneImg = "fj2_1.png";
    CDataManager::getInstance()->getGameConfigData()->set(2, 3600);
    for (GuideStep s : {GUIDE_STEP_BUILD_HOURSE, GUIDE_STEP_OPEN_MENU, GUIDE_STEP_START_GAME, GUIDE_STEP_START_MATCH})
        CNbGuideLayer::setStepGuided(s);

    CSceneManager::getInstance()->runMainScene();
    ve::Director::getInstance()->step(1.0f / 60);
    transport->answer(0, ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":10000,"MegBody":)" + tenHouses() + "}"));
    for (int i = 0; i < 3; ++i) ve::Director::getInstance()->step(1.0f / 60);
    for (ve::Node* c : ve::Director::getInstance()->getRunningScene()->getChildren())
        if (auto* m = dynamic_cast<CMainLayer*>(c)) return m;
    return nullptr;
}

// Keeps the plane in the air: a new flight whenever the last one landed.
void keepFlying(CMainLayer* main, bool& right) {
    // The number of running actions tells the plane's state: exactly one counts as landed, and any
    // other number leaves it alone.
    ve::Node* plane = main->getMapLayer()->getChildByTag(CMainLayer::kPlaneTag);
    if (plane && plane->getNumberOfRunningActions() == 1) {
        // The targets lie on opposite sides of the map, so the next flight is again a long one.
        // The flag is the caller's, so it carries over from frame to frame.
        ve::Director::getInstance()->tap(right ? ve::Vec2(600, 250) : ve::Vec2(60, 150));
        right = !right;
    }
}

void runFrames(benchmark::State& state, ve::Renderer* renderer) {
    auto transport = std::make_shared<ve::ScriptedHttpTransport>();
    CMainLayer* main = buildMap(transport);
    if (!main) {
        state.SkipWithError("no main layer");
        return;
    }
    ve::Director::getInstance()->setRenderer(renderer);
    bool right = true;
    for (auto _ : state) {
        keepFlying(main, right);
        ve::Director::getInstance()->step(1.0f / 60);
        if (renderer) {
            unsigned char px[4];
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            benchmark::DoNotOptimize(px[0]);
        }
    }
    int coins = 0;
    for (ve::Node* c : main->getMapLayer()->getChildren())
        coins += c->getChildByTag(110) != nullptr && c->getChildByTag(110)->getNumberOfRunningActions() == 1;
    state.counters["bouncing_coins"] = coins;
    // The map's texts as the text atlas holds them: its CPU copy, and as much again in GL when drawn.
    state.counters["text_atlas_pages"] = double(ve::TextAtlas::getInstance()->getPageCount());
    state.counters["text_atlas_kib"] = double(ve::TextAtlas::getInstance()->getBytes()) / 1024;
    ve::Director::getInstance()->setRenderer(nullptr);
    ve::Director::getInstance()->reset();
    ve::HttpClient::getInstance()->setTransport(nullptr);
    CDataManager::getInstance()->reset();
}

void BM_MainMapUpdate(benchmark::State& state) { runFrames(state, nullptr); }

void BM_MainMapUpdateAndRender(benchmark::State& state) {
    // The window stays a local of this function so that it outlives runFrames(), which only
    // borrows its renderer.
    auto window = ve::Window::open({"house-bench", 640, 960, true, false});
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    runFrames(state, window->getRenderer());
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The map dragged over its whole height and back, 20 points a frame (swipes of
// 800 points), each frame drawn: the main thread's CPU time of the worst frame,
// and the backdrop strips that were not loaded ahead and had to be decoded in
// the frame that showed them.
void BM_MainMapDrag(benchmark::State& state) {
    auto window = ve::Window::open({"house-bench", 640, 960, true, false});
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    auto transport = std::make_shared<ve::ScriptedHttpTransport>();
    CMainLayer* main = buildMap(transport);
    if (!main) {
        state.SkipWithError("no main layer");
        return;
    }
    auto* director = ve::Director::getInstance();
    auto lateLoads = [main] {
        int late = 0;
        if (ve::Node* parallax = main->getChildByTag(CMainLayer::kParallaxTag))
            for (ve::Node* layer : parallax->getChildren())
                if (auto* strips = dynamic_cast<ve::StripSprite*>(layer)) late += strips->getLateLoadCount();
        return late;
    };
    director->setRenderer(window->getRenderer());
    director->step(1.0f / 60);  // the first screen, not preloaded here as the loading scene does
    const int lateAtStart = lateLoads();
    double worst = 0;
    int frames = 0;
    auto frame = [&] {
        const double t0 = threadCpuMs();
        director->step(1.0f / 60);
        unsigned char px[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        benchmark::DoNotOptimize(px[0]);
        worst = std::max(worst, threadCpuMs() - t0);
        ++frames;
    };
    auto swipe = [&](float from, float to) {
        const float step = to > from ? 20.0f : -20.0f;
        director->touchBegin({320, from});
        for (float y = from + step; step > 0 ? y <= to : y >= to; y += step) {
            director->touchMove({320, y});
            frame();
        }
        director->touchEnd({320, to});
    };
    const int swipes = (CMainLayer::kMapHeight - 960) / 800 + 1;
    for (auto _ : state) {
        for (int i = 0; i < swipes; ++i) swipe(900, 100);  // the finger goes down: the map shows higher
        for (int i = 0; i < swipes; ++i) swipe(100, 900);
    }
    state.counters["worst_frame_cpu_ms"] = worst;
    state.counters["frames"] = frames;
    state.counters["late_strip_loads"] = lateLoads() - lateAtStart;
    director->setRenderer(nullptr);
    director->reset();
    ve::HttpClient::getInstance()->setTransport(nullptr);
    CDataManager::getInstance()->reset();
}

}  // namespace

BENCHMARK(BM_MainMapDrag)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MainMapUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainMapUpdateAndRender)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
