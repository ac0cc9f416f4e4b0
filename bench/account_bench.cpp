// From the launch to the main scene against a development server in the same
// process: the login timeline, one tap, registration (first start) or the saved
// login, the whole loading chain. Frames run back to back on the test clock and
// are paced to 60 per second while work is in flight, as the headless player
// does; nothing is drawn. Counter "peak_rss_MB" is the process's peak so far.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "GameServer.h"
#include "account/CLoginLayer.h"
#include "app/AppDelegate.h"
#include "app/CDeploymentSettings.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Scene.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Settings.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "net/CDataManager.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

const fs::path kSource = VESMORA_SOURCE_DIR;

// The server and the client's process-wide singletons share one process, so only one Rig may exist
// at a time. The constructor starts the server and points the client at it. newDevice has to run
// before the first launchToMainScene, because it sets the writable folder, the settings file and
// the credential store.
class Rig {
public:
    Rig() {
        dir_ = fs::temp_directory_path() / ("vesmora-account-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        vs::ServerOptions opt;
        // Port 0 lets the system choose a free port; the number is known only after start and is
        // read back for the base URL below.
        opt.port = 0;
        opt.dbPath = (dir_ / "vesmora.db").string();
        opt.imagesDir = (kSource / "server/images").string();
        opt.log = [](const std::string&) {};
        std::string error;
        if (!vs::GameConfig::loadDefaults(opt.config, error))
            std::fprintf(stderr, "config: %s\n", error.c_str());
        server_ = std::make_unique<vs::GameServer>(std::move(opt));
        ok_ = server_->start(error);
        if (!ok_) {
            std::fprintf(stderr, "server: %s\n", error.c_str());
            return;
        }
        server_->runInBackground();
        CDeploymentSettings::getInstance()->setApiBaseUrl("http://127.0.0.1:" +
                                                          std::to_string(server_->port()));
        ve::Clock::useTestClock(true);
        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot((kSource / "resources").string() + "/");
        std::vector<std::string> paths = AppDelegate::searchPaths();
        // Only the Video entry is redirected to the private copy, so whatever the game does with
        // those files leaves the source tree as it is.
        for (std::string& p : paths)
            if (p == "Video") p = (dir_ / "Video").string() + "/";
        fu->setSearchPaths(paths);
    }
    ~Rig() {
        // The scene goes first, while the server still runs; the folder goes last because the
        // server's database lies in it.
        ve::Director::getInstance()->reset();
        if (server_) server_->stop();
        fs::remove_all(dir_);
    }
    bool ok() const { return ok_; }

    // A device: its writable folder, and the shipped videos to copy from.
    void newDevice(int n) {
        // Each n must be new within a Rig: create_directories accepts an existing folder, so a
        // repeated number could find the old settings and no longer be a first start.
        fs::path w = dir_ / ("device" + std::to_string(n));
        fs::create_directories(w);
        ve::FileUtils::getInstance()->setWritablePath(w.string() + "/");
        ve::Settings::getInstance()->setFilePath((w / "settings.plist").string());
        ve::CredentialStore::getInstance()->setBackend(std::make_unique<ve::FileCredentialBackend>());
        restockVideos();
    }
    void restockVideos() {
        // Without an overwrite option fs::copy fails on files that already exist, so the old copy
        // is removed first.
        fs::remove_all(dir_ / "Video");
        fs::copy(kSource / "resources/Video", dir_ / "Video", fs::copy_options::recursive);
    }

    // Launch to scene 4; false when it is not reached within two minutes of game time.
    bool launchToMainScene() {
        ve::Director* d = ve::Director::getInstance();
        // Clears what a restart of the app would lose. The device's folder is left alone, so a
        // second call on the same device finds the login saved by the first.
        d->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        CSceneManager::getInstance()->runLoginScene();
        bool tapped = false;
        auto last = SteadyClock::now();
        for (int frame = 0; frame < 60 * 120; ++frame) {
            // An answer from the server takes real time, while the limit is 60 * 120 = 7200
            // frames. Unpaced, those could run out before the answer arrives.
            if (ve::MainThreadQueue::getInstance()->pendingWork() > 0) {
                std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
            }
            last = SteadyClock::now();
            d->step(1.0f / 60);
            if (CSceneManager::getInstance()->getCurSceneId() == SCENE_MAIN) return true;
            // Tried after each frame until the button shows; once the tap has gone out it is not
            // repeated.
            if (!tapped) tapped = tapStart();
        }
        return false;
    }

private:
    bool tapStart() {
        ve::Node* scene = CSceneManager::getInstance()->getRunningScene();
        ve::Node* layer = scene ? scene->getChildByName(CLoginLayer::kNodeName) : nullptr;
        if (!layer) return false;
        for (ve::Node* child : layer->getChildren()) {
            auto* group = dynamic_cast<ve::TouchGroup*>(child);
            ve::Widget* button = group ? group->seekWidgetByName("Button_16") : nullptr;
            if (button && button->isVisible()) {
                // The button's position is relative to its parent, so the parent converts it to
                // the world coordinates that tap is given.
                ve::Director::getInstance()->tap(
                    button->getParent()->convertToWorldSpace(button->getPosition()));
                return true;
            }
        }
        return false;
    }

    fs::path dir_;
    std::unique_ptr<vs::GameServer> server_;
    bool ok_ = false;
};

// Linux reports ru_maxrss in kilobytes, so 204800 gives 200 MB. The peak never falls, so the
// figure also covers benchmarks run earlier in the process, and the server's memory with them.
double peakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_FirstStartToMainScene(benchmark::State& state) {
    Rig rig;
    if (!rig.ok()) {
        state.SkipWithError("no server");
        return;
    }
    int device = 0;
    for (auto _ : state) {
        // Making the folder and copying the videos is no part of a launch, so it stays off the
        // clock.
        state.PauseTiming();
        rig.newDevice(device++);
        state.ResumeTiming();
        if (!rig.launchToMainScene()) state.SkipWithError("scene 4 not reached");
    }
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_FirstStartToMainScene)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SavedLoginToMainScene(benchmark::State& state) {
    Rig rig;
    if (!rig.ok()) {
        state.SkipWithError("no server");
        return;
    }
    // One untimed launch registers the player; the timed ones keep device 0 and so take the saved
    // login.
    rig.newDevice(0);
    if (!rig.launchToMainScene()) {
        state.SkipWithError("first start failed");
        return;
    }
    for (auto _ : state) {
        if (!rig.launchToMainScene()) state.SkipWithError("scene 4 not reached");
    }
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_SavedLoginToMainScene)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
