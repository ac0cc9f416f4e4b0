// One complete headless match, deal to settlement: test clock, no renderer,
// the player's side tapped by the auto player, the server scripted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anchor/SetMultiplerLayer.h"
#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "mahjong/GameOverLayer.h"
#include "mahjong/MatchAutoPlayer.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "ui/CommonFunction.h"

namespace {

std::string resourceRoot() {
    return (std::filesystem::path(VESMORA_SOURCE_DIR) / "resources").string();
}

bool settled(MatchLayer* match) {
    for (ve::Node* c : match->getChildren())
        if (dynamic_cast<GameOverLayer*>(c)) return true;
    return false;
}

// Deal to settlement panel; false if the match did not finish.
bool playOneMatch(int seed) {
    ve::Director* d = ve::Director::getInstance();
    d->reset();
    // Gives each seed its own starting time on the test clock, 1'000'003 apart: seed 0 starts at
    // the base value and seed 3 starts 3'000'009 after it.
    ve::Clock::useTestClock(true, 1'760'000'000'000'000 + int64_t(seed) * 1'000'003);
    ve::Scene* scene = ve::Scene::create();
    MatchLayer* match = MatchLayer::create(1);
    scene->addChild(match);
    CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
    d->step(1.0f / 60);
    // The loop walks a copy of the child list, because removing a child changes the list it would
    // otherwise be iterating over.
    for (ve::Node* c : std::vector<ve::Node*>(match->getChildren()))
        if (dynamic_cast<SetMultiplerLayer*>(c)) c->removeFromParent();  // the entry dialog: power already paid
    match->gameStart();
    // One is added so that seed 0 starts the bot from 1 rather than from 0. The same seed gives
    // the same clock start and the same bot seed in each pass.
    MatchAutoPlayer bot(static_cast<uint32_t>(seed) + 1);
    // Bounds a match that does not settle: 6000 frames of 0.05 s are 300 s of game time, after
    // which the match counts as unfinished.
    for (int frame = 0; frame < 6000; ++frame) {
        bot.act(match);
        d->step(0.05f);
        if (settled(match)) {
            d->step(0.05f);  // the settlement answer arrives and the panel is built
            d->step(0.05f);
            return true;
        }
    }
    return false;
}

void BM_CompleteMatch(benchmark::State& state) {
    auto* fu = ve::FileUtils::getInstance();
    fu->setResourceRoot(resourceRoot());
    fu->setSearchPaths(AppDelegate::searchPaths());
    const auto dir = std::filesystem::temp_directory_path() / "vesmora_match_bench";
    std::filesystem::create_directories(dir);
    fu->setWritablePath(dir.string() + "/");
    ve::Settings::getInstance()->setFilePath((dir / "settings.plist").string());
    ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, true);
    CommonFunction::clearTableCache();
    auto transport = std::make_shared<ve::ScriptedHttpTransport>();
    // Requests without a scripted answer of their own get this one: MegSte 10000 with an empty
    // body.
    transport->setDefaultAnswer(ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":10000,"MegBody":{}})"));
    ve::HttpClient::getInstance()->setTransport(transport);
    *CDataManager::getInstance()->getCurHourseBet() = 500;
    CDataManager::getInstance()->getUserInfoData()->UserID = 1001;
    playOneMatch(0);  // warm the texture and font caches

    std::vector<double> ms;
    int unfinished = 0;
    for (auto _ : state) {
        ms.clear();
        for (int seed = 0; seed < 100; ++seed) {
            const auto t0 = std::chrono::steady_clock::now();
            unfinished += playOneMatch(seed) ? 0 : 1;
            // The sample covers the whole of playOneMatch, so resetting the director and building
            // the scene count as well as the play.
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    // Sorting puts the slowest match last and the median in the middle. With 100 samples, index 50
    // is the upper of the two middle values.
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
    state.counters["unfinished"] = unfinished;
    ve::Director::getInstance()->reset();
    // The client is a singleton that outlives this function, so the scripted transport is taken
    // out of it here.
    ve::HttpClient::getInstance()->setTransport(nullptr);
}
BENCHMARK(BM_CompleteMatch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
