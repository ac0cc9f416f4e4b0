/*
 * Runs the game as a desktop or browser program. runPlayer answers the simple options and prepares
 * a replay, then a Player goes through start, repeated frames and finish. start settles clock,
 * folders and server addresses first, then the window and the chain of HTTP transports, and
 * launches the game last, because the launch may use them all. A frame takes input, steps the
 * director, draws the video over the scene, and then lets statistics and script look at the
 * outcome. Recorder and replayer hook into the same points of a frame, so both meet events in one
 * order.
 */
#include "PlayerApp.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "ClockHeaderHttpTransport.h"
#include "ContrastProbe.h"
#include "ErrorBoxWatch.h"
#include "GameQaHost.h"
#include "LogCapture.h"
#include "PlayerInput.h"
#include "PlayerStats.h"
#include "QaRunner.h"
#include "QaScript.h"
#include "ReplayHttpTransport.h"
#include "SceneInspector.h"
#include "SessionRecorder.h"
#include "SessionReplayer.h"
#include "VideoOverlay.h"
#include "VesmoraVersion.h"
#include "app/AppDelegate.h"
#include "app/CDeploymentSettings.h"
#include "app/CSceneManager.h"
#include "app/enSceneId.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/Audio.h"
#include "net/CHttpManager.h"
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

#include "engine/platform/web/FetchHttpTransport.h"
#include "web/PageTextInput.h"
#else
#include "engine/platform/CurlHttpTransport.h"
#endif
#include "engine/platform/DesktopHostBridge.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/MixerAudioBackend.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/TextureCache.h"
#include "engine/render/Window.h"

#ifndef VESMORA_DEFAULT_RESOURCES
// Used by defaultResources when no installed resource folder is found.
#define VESMORA_DEFAULT_RESOURCES "resources"
#endif

#ifdef __EMSCRIPTEN__
// The page learns the exit status (and from its own print hook, the runner's summary).
EM_JS(void, vesmora_player_exited, (int status), { if (Module.onPlayerExit) Module.onPlayerExit(status); });
extern "C" void vesmora_web_link_audio();
#endif

namespace vesmora_player {
namespace {

constexpr double kFrame = 1.0 / 60.0;
ve::Window* g_keptWindow = nullptr;

// Pacing needs the wall clock: ve::Clock's monotonic time is the test clock
// when that is on.
double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An installed player ships its resources at <prefix>/share/vesmora/resources; a build-tree one
// uses the source tree's.
std::string defaultResources() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A system without /proc sets `ec` and gets the built-in folder. An executable at
    // /usr/bin/vesmora looks in /usr/share/vesmora/resources.
    if (!ec) {
        std::filesystem::path installed = exe.parent_path().parent_path() / "share/vesmora/resources";
        if (std::filesystem::is_directory(installed, ec)) return installed.string();
    }
    return VESMORA_DEFAULT_RESOURCES;
}

double wallUnixSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void applyDeployment(const PlayerOptions& opts) {
    DeploymentConfig defaults{CDeploymentSettings::kDefaultApiBaseUrl,
                              CDeploymentSettings::kDefaultImageServerUrl};
    std::string warning;
    std::string path = ve::FileUtils::getInstance()->getWritablePath() + kDeploymentConfigFile;
    // The built-in addresses are handed to the file loader as defaults, and what it returns is
    // then resolved against the options. A problem with the file is logged and does not stop the
    // player.
    DeploymentConfig cfg = resolveDeployment(opts, loadDeploymentConfig(path, defaults, warning));
    if (!warning.empty()) ve::log("player: %s", warning.c_str());
    CDeploymentSettings::getInstance()->setApiBaseUrl(cfg.api);
    CDeploymentSettings::getInstance()->setImageServerUrl(cfg.imageServer);
    ve::log("player: API endpoint %s, image server %s",
            CDeploymentSettings::getInstance()->getApiUrl().c_str(), cfg.imageServer.c_str());
}

class Player {
public:
    // The options are copied, but the replayer is borrowed: it must outlive the player. Null means
    // a live session.
    Player(const PlayerOptions& opts, SessionReplayer* replayer) : opts_(opts), replayer_(replayer) {}

    // The desktop loops here; the browser owns its loop, so there the player starts, returns, and
    // finishes from its last frame (the page is told the runner's summary and the status).
    int run() {
        int status = start();
#ifdef __EMSCRIPTEN__
        // A status of 0 or more means the game never came up, so finish is not called.
        if (status >= 0) {
            vesmora_player_exited(status);
            return status;
        }
        // A rate of 0 leaves the pace to the browser's animation frames, and the last 0 makes this
        // call return at once. The frames keep using `this`, so the Player must live on after run
        // has returned.
        emscripten_set_main_loop_arg(&Player::webFrame, this, 0, 0);
        return 0;
#else
        if (status >= 0) return status;
        while (frame()) {
        }
        return finish();
#endif
    }

private:
#ifdef __EMSCRIPTEN__
    static void webFrame(void* self) {
        auto* p = static_cast<Player*>(self);
        if (p->frame()) return;
        // The loop is cancelled before finish, so the browser does not call another frame on a
        // player that has been taken down.
        emscripten_cancel_main_loop();
        int status = p->finish();
        vesmora_player_exited(status);
    }
#endif

    // -1 once the game runs, else the exit status.
    int start() {
        // The time to the main map is counted from here, so it includes opening the window and
        // launching.
        started_ = wallSeconds();
        // Parsed before anything is opened, so a bad script ends the run with nothing to undo.
        if (!opts_.script.empty() && !loadScript()) return 2;
        // A recording runs on the stepped clock, which a replay can step the same way; in a
        // window it starts at the wall-clock time and is paced to 60 frames a second.
        testClock_ = opts_.useTestClock() || !opts_.record.empty() || replayer_;
        // The first matching case wins. A replay starts at the recorded time. A windowed recording
        // starts at wall time, and so does a shared clock unless a start was given in seconds:
        // 1000 becomes 1,000,000,000 microseconds. In the remaining case the clock is just
        // switched on or off.
        if (replayer_)
            ve::Clock::useTestClock(true, replayer_->recording().header.clockStartMicros);
        else if (!opts_.record.empty() && !opts_.headless && !opts_.shareClock)
            ve::Clock::useTestClock(true, static_cast<int64_t>(wallUnixSeconds() * 1e6));
        else if (testClock_ && opts_.shareClock)
            ve::Clock::useTestClock(true, opts_.clockStartUnix ? *opts_.clockStartUnix * 1000000
                                                               : static_cast<int64_t>(wallUnixSeconds() * 1e6));
        else
            ve::Clock::useTestClock(testClock_);

        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot(opts_.resources.empty() ? defaultResources() : opts_.resources);
        // On the desktop the resource folder (the source tree, an installed copy, or one named by
        // the user) is never the game's own copy: nothing is removed from it.
        fu->setResourcesOwned(false);
        if (!opts_.writable.empty()) {
            fu->createDirectories(opts_.writable, 0700);
            fu->setWritablePath(opts_.writable);
        }
        // Has to follow setWritablePath, because the deployment file is read from that folder, and
        // to precede the recorder, whose header stores both addresses.
        applyDeployment(opts_);

#ifndef __EMSCRIPTEN__
        // Must be set before the window opens, since SDL picks its video driver when it starts.
        // The final 0 keeps a driver already named in the environment.
        if (opts_.headless) setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
        ve::Window::Options wo;
        wo.width = opts_.windowWidth;
        wo.height = opts_.windowHeight;
        wo.hidden = opts_.headless;
        wo.gl = !opts_.noRender;
        window_ = ve::Window::open(wo);
        if (!window_) {
            std::fprintf(stderr, "vesmora: cannot open a window or an offscreen GL surface\n");
            return 2;
        }
        bool audio = false;
#ifdef __EMSCRIPTEN__
        vesmora_web_link_audio();
        PageTextInput::install();
#endif
        // A headless run gets no mixer, and `audio` stays false for the video overlay.
        if (!opts_.headless) {
            if (auto mixer = ve::MixerAudioBackend::create()) {
                ve::Audio::getInstance()->setBackend(std::move(mixer));
                audio = true;
            }
        }
        ve::Director* director = ve::Director::getInstance();
        ve::Size frame = window_->getFrameSize();
        director->setFrameSize(frame.width, frame.height);

#ifdef __EMSCRIPTEN__
        std::shared_ptr<ve::HttpTransport> transport = std::make_shared<ve::FetchHttpTransport>();
#else
        std::shared_ptr<ve::HttpTransport> transport = std::make_shared<ve::CurlHttpTransport>();
#endif
        // The order of wrapping matters, as a wrapper forwards to the transport it was given. The
        // clock header sits next to the network, a replay's transport replaces what was built so
        // far, the counter goes around that, and the recorder is outermost, so it sees requests
        // before the clock header is added.
        if (opts_.shareClock) transport = std::make_shared<ClockHeaderHttpTransport>(transport);
        if (replayer_) transport = replayer_->transport();
        if (opts_.stats) transport = requests_ = std::make_shared<CountingHttpTransport>(transport);
        if (!opts_.record.empty()) {
            recorder_ = std::make_unique<SessionRecorder>();
            auto* deployment = CDeploymentSettings::getInstance();
            // Opened before the launch so that the game's first requests and inputs are recorded,
            // and after the clock, folder and addresses are settled, since the header stores them.
            if (!recorder_->open(opts_.record,
                                 SessionRecorder::startingHeader(
                                     fu->getWritablePath(), ve::HostBridge::getInstance()->getDeviceId(),
                                     ve::Clock::nowMicros(), deployment->getApiBaseUrl(),
                                     deployment->getImageServerUrl(), opts_.windowWidth, opts_.windowHeight))) {
                std::fprintf(stderr, "vesmora: cannot write the recording %s\n", opts_.record.c_str());
                return 2;
            }
            transport = recorder_->wrap(transport);
        }
        // In a plain run the client keeps the transport it has, and the one built above is
        // dropped.
        if (opts_.shareClock || opts_.stats || recorder_ || replayer_)
            ve::HttpClient::getInstance()->setTransport(transport);
        app_ = std::make_unique<AppDelegate>(opts_.noRender ? nullptr : window_->getRenderer());
        video_ = std::make_unique<VideoOverlay>(app_.get(), opts_.noRender ? nullptr : window_->getRenderer(), audio,
                                                testClock_);
        // Installed before the launch, so a video the game asks for while starting already finds
        // the overlay. The handler captures `this`, and finish removes it.
        if (auto* desktop = dynamic_cast<ve::DesktopHostBridge*>(ve::HostBridge::getInstance()))
            desktop->setVideoHandler([this](const std::string& path) { video_->request(path); });
        app_->applicationDidFinishLaunching();
        input_ = std::make_unique<PlayerInput>(app_.get());
        Recording::InputTap tap;
        // Without a recorder `tap` stays an empty function, which GameQaHost tests before calling.
        if (recorder_) {
            tap = [this](Recording::Input kind, int id, float x, float y, const std::string& text) {
                recorder_->input(kind, id, x, y, text);
            };
            input_->setInputTap(tap);
            // Touches are recorded at the director, so those that GameQaHost sends straight to it
            // from a script are recorded as well.
            ve::Director::getInstance()->setTouchObserver([this](int phase, int id, const ve::Vec2& p) {
                // The phase is added to TouchBegin, so the touch kinds must follow one another in
                // the enum in the order of the observer's phases.
                recorder_->input(static_cast<Recording::Input>(int(Recording::Input::TouchBegin) + phase), id, p.x,
                                 p.y, {});
            });
        }

        // A replay needs the host too, because replayFrame feeds the recorded inputs through it.
        if (!commands_.empty() || !opts_.script.empty() || replayer_) {
            host_ = std::make_unique<GameQaHost>([this](const std::string& path) {
                if (opts_.noRender) {
                    ve::log("player: no screenshot %s without rendering", path.c_str());
                    return false;
                }
                // Recorded by file name alone, without the folder, so the recording does not
                // depend on where this run keeps its pictures.
                if (recorder_) recorder_->screenshot(std::filesystem::path(path).filename().string());
                // With a contrast report asked for, a screenshot succeeds only when the report
                // could be written too.
                return window_->saveScreenshot(path) && reportContrast(path);
            }, video_.get());
            host_->setInputTap(tap);
            host_->setBugReport([this](const std::string& dir) { return writeBugReport(dir); });
        }
        if (!commands_.empty() || !opts_.script.empty()) {
            // The commands are moved away here, so the test for an empty list has to come first. A
            // script file without commands still gets a runner and thus a summary.
            runner_ =
                std::make_unique<QaRunner>(std::move(commands_), *host_, log_, opts_.screenshots, std::cout);
            // Gives the script a turn before the first frame, with no time passed.
            runner_->update(0);
        }
        // Dated one frame back, so the first frame need not wait and, on the real clock, gets a
        // delta of about 1/60 instead of almost 0.
        last_ = wallSeconds() - kFrame;
        return -1;
    }

    int finish() {
        int status = 0;
        if (recorder_) {
            // The touch observer goes together with the recording, since it captures `this` and
            // uses recorder_.
            recorder_->close();
            ve::Director::getInstance()->setTouchObserver({});
        }
        if (replayer_) status = replayStatus_;
        // Detaches the client from the recorder's or replayer's transport before those objects are
        // destroyed.
        if (recorder_ || replayer_) ve::HttpClient::getInstance()->setTransport(nullptr);
        if (runner_) {
            std::cout << runner_->summary() << std::endl;
            // With a script the exit status is the script's result, replacing the status of a
            // replay.
            status = runner_->failed() > 0 ? 1 : 0;
        }
        if (opts_.stats) {
            // No null test is needed: start creates requests_ whenever statistics are on.
            stats_.requestsSent = requests_->sent();
            stats_.requestsFailed = requests_->failed();
            stats_.errorBoxes = errorBoxes_.count();
            stats_.peakRssKb = peakResidentKb();
            // Taken before the director is reset, while the game is still loaded.
            stats_.settled = memoryShare();
            std::cout << formatStats(stats_) << std::flush;
        }
        // The handler uses video_, so it is removed before the overlay is destroyed.
        if (auto* desktop = dynamic_cast<ve::DesktopHostBridge*>(ve::HostBridge::getInstance()))
            desktop->setVideoHandler({});
        video_.reset();
        ve::Director::getInstance()->reset();
        ve::Director::getInstance()->setRenderer(nullptr);
        // Left to the process exit: closing it unloads the GL driver, whose
        // start-up allocations would then read as leaks.
        g_keptWindow = window_.release();
        return status;
    }

    bool loadScript() {
        std::string text;
        // An unreadable file and a parse error are both reported on stderr and make start return
        // 2.
        if (!ve::FileUtils::getInstance()->getFileData(opts_.script, text)) {
            std::fprintf(stderr, "vesmora: cannot read the script %s\n", opts_.script.c_str());
            return false;
        }
        std::string error;
        if (!parseQaScript(text, commands_, error)) {
            std::fprintf(stderr, "vesmora: %s: %s\n", opts_.script.c_str(), error.c_str());
            return false;
        }
        return true;
    }

    // One frame; false once the player should stop.
    bool frame() {
        ve::Director* director = ve::Director::getInstance();
        // Runs ahead of the frame, so the recorded inputs are in place when the director steps.
        if (replayer_ && !replayFrame()) return false;
        pollEvents();
        if (quit_) return false;
#ifndef __EMSCRIPTEN__
        // A window's recording runs at the pace a player plays it.
        const bool paced = !opts_.record.empty() && !opts_.headless;
        // A replay never waits. A windowed recording, or a script that wants real time, passes
        // false for the test clock and is held to 60 frames a second like normal play.
        double wait =
            replayer_ ? 0
                      : frameWait(testClock_ && !paced && !(runner_ && runner_->wantsRealTime()),
                                  ve::MainThreadQueue::getInstance()->pendingWork(), wallSeconds() - last_);
        // Rounded to the nearest millisecond: 5 ms after the last frame, 11.67 ms remain and the
        // delay is 12.
        if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000.0 + 0.5));
#endif
        double now = wallSeconds();
        // On the test clock a frame lasts exactly 1/60 of a second however long it really took, so
        // a slow machine plays the same game as a fast one.
        double dt = testClock_ ? kFrame : now - last_;
        last_ = now;
        if (recorder_ || replayer_) {
            // Decoded pictures reach the game on the frame after they were asked for, and
            // answers after them, in a recording and in its replay alike.
            ve::TextureCache::getInstance()->waitForAsyncIdle(30);
            if (recorder_) recorder_->beforeFrame(dt);
            // The recorded delta replaces the computed one, so the game steps by the same amounts
            // as in the recording.
            if (replayer_) dt = replayer_->beforeFrame();
        }
        if (testClock_)
            director->step(static_cast<float>(dt));
        else
            director->mainLoop(static_cast<float>(dt));
        if (recorder_) {
            recorder_->frameDone();
            // Read after the step, because the step may have changed the scene.
            recorder_->scene(CSceneManager::getInstance()->getCurSceneId());
        }
        if (replayer_) replayer_->frameDone();
        // The director's own delta is used from here on, so the video, the script and --seconds
        // count the time the game saw.
        dt = director->getDeltaTime();
        video_->update(dt);
        // Drawn after the director's frame, so the video lies over the scene.
        video_->draw();
        gameTime_ += dt;
        // Frames in which the director is not animating are left out of the timings.
        if (opts_.stats && director->isAnimating()) {
            stats_.update.add(director->getLastUpdateSeconds());
            stats_.render.add(director->getLastRenderSeconds());
        }
        if (opts_.stats) {
            for (const std::string& text : errorBoxes_.look(CSceneManager::getInstance()->getRunningScene()))
                ve::log("player: error box \"%s\"", text.c_str());
            // The main map counts as reached once it is on the stage and its own request is answered.
            CSceneManager* scenes = CSceneManager::getInstance();
            CHttpManager* channel = CHttpManager::getInstance();
            ve::Node* scene = scenes->getRunningScene();
            if (scene && scene->getChildByTag(CHttpManager::kWaitMaskTag)) {
                // -1 stands for no mask. A mask that comes up at 10.0 and is still there at 12.5
                // counts 2.5 seconds; the first frame without one ends the stretch, so separate
                // masks are not added up.
                if (maskSince_ < 0) maskSince_ = wallSeconds();
                stats_.longestMaskSeconds = std::max(stats_.longestMaskSeconds, wallSeconds() - maskSince_);
            } else {
                maskSince_ = -1;
            }
            // The test for a negative value keeps the first moment that qualifies. Comparing the
            // two running scenes waits until the director really shows the scene the manager has
            // chosen.
            if (stats_.mainMapSeconds < 0 && scenes->getCurSceneId() == SCENE_MAIN &&
                director->getRunningScene() == scenes->getRunningScene() && channel->getPendingCount() == 0 &&
                channel->isQuiet())
                stats_.mainMapSeconds = wallSeconds() - started_;
        }
        if (runner_) {
            // Called after the step, so the script checks the frame that has just been run.
            runner_->update(dt);
            if (runner_->finished()) quit_ = true;
        }
        // The small allowance absorbs rounding in the summed deltas, so sixty steps of 1/60 count
        // as one second. A script that finished in this same frame has already set quit_ and is
        // not aborted.
        if (opts_.seconds > 0 && gameTime_ + 1e-9 >= opts_.seconds && !quit_) {
            if (runner_ && !runner_->finished()) runner_->abort("stopped by --seconds");
            quit_ = true;
        }
        return !quit_;
    }

    void pollEvents() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // SDL_QUIT is let through, so the window can still be closed during a video. Ending
            // the video on the button's release, not its press, leaves no half of the click over
            // for the game.
            if (video_->isPlaying() && e.type != SDL_QUIT) {
                // A video takes the whole window: a click or Escape ends it, nothing reaches the game.
                if ((e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) ||
                    (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) {
                    // This event bypasses input_, so the stop has to be recorded here.
                    if (recorder_) recorder_->input(Recording::Input::VideoStop, 0, 0, 0, {});
                    video_->stop();
                }
                continue;
            }
            switch (input_->handle(e)) {
                case PlayerInput::Result::Quit:
                    quit_ = true;
                    break;
                case PlayerInput::Result::Screenshot:
                    saveKeyScreenshot();
                    break;
                case PlayerInput::Result::BugReport: {
                    // The frame number keeps reports made at different frames in different
                    // folders. It is 0 without a recorder, but writeBugReport then refuses anyway.
                    const std::string dir = (opts_.screenshots.empty() ? std::string(".") : opts_.screenshots) +
                                            "/bug-report-" + std::to_string(recorderFrames());
                    if (writeBugReport(dir))
                        ve::log("player: bug report in %s", dir.c_str());
                    else
                        ve::log("player: could not write the bug report %s", dir.c_str());
                    break;
                }
                case PlayerInput::Result::None:
                    break;
            }
        }
    }

    // The contrast of the texts of the frame just saved as `shot`, appended to --contrast as
    // "screen<TAB>name<TAB>size<TAB>ratio<TAB>skipped<TAB>text" lines.
    bool reportContrast(const std::string& shot) {
        // No report asked for counts as success, as the screenshot's own result depends on this
        // one.
        if (opts_.contrast.empty()) return true;
        std::string screen = std::filesystem::path(shot).stem().string();
        std::ofstream out(opts_.contrast, std::ios::app);
        auto clean = [](std::string s) {
            // A tab or line break inside a text would add a column or a row, so they become
            // blanks.
            std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
            return s;
        };
        for (const auto& t : ContrastProbe::measure(ve::Director::getInstance()->getRunningScene(),
                                                    window_->getRenderer(), video_->isPlaying())) {
            char figures[64];
            // Size 24.4 and ratio 4.567 are written as 24 and 4.57; a skipped text has 0.00.
            std::snprintf(figures, sizeof figures, "%.0f\t%.2f", double(t.size), t.ratio);
            out << screen << '\t' << clean(t.name) << '\t' << figures << '\t' << t.skipped << '\t' << clean(t.text)
                << '\n';
        }
        if (!out) ve::log("player: cannot write the contrast report \"%s\"", opts_.contrast.c_str());
        return bool(out);
    }

    // With the frames run so far: that frame's screenshots and inputs, or the end of the replay.
    bool replayFrame() {
        const uint64_t frames = replayer_->frames();
        uint64_t from = 0, to = 0;
        // runPlayer has already made the same lookup and refused a match that the recording does
        // not hold.
        const bool oneMatch = opts_.match > 0 && replayer_->matchFrames(opts_.match, SCENE_MATCH, from, to);
        // One match: the session before it runs undrawn, the replay ends when the match's scene does.
        const bool shown = !oneMatch || frames >= from;
        // Without a renderer the director still steps the game but draws nothing. The window's
        // renderer returns at frame `from`.
        if (oneMatch && !opts_.noRender)
            ve::Director::getInstance()->setRenderer(shown ? window_->getRenderer() : nullptr);
        // An empty name means no screenshots: none were asked for, or the chosen match has not
        // begun.
        const std::string shots = opts_.screenshotsGiven && shown ? opts_.screenshots : std::string();
        if (!shots.empty()) ve::FileUtils::getInstance()->createDirectories(shots);
        const bool stop = opts_.until && frames >= *opts_.until;
        // The last argument is false at the --until frame, where the replay stops without running
        // another frame.
        replayer_->afterFrames(*host_, shots, !stop);
        // Tested before the normal endings, so a replay that diverges at its very end still exits
        // with 1.
        if (replayer_->diverged()) {
            std::fprintf(stderr, "vesmora: replay stopped: %s\n", replayer_->divergence().c_str());
            replayStatus_ = 1;
            return false;
        }
        if (stop) {
            ve::Node* scene = host_->runningScene();
            Json::StreamWriterBuilder w;
            w["indentation"] = "  ";
            w["emitUTF8"] = true;
            // Without a scene this prints null. emitUTF8 keeps Chinese texts readable where
            // escapes would otherwise be written.
            std::cout << Json::writeString(w, scene ? SceneInspector::dump(scene) : Json::Value()) << std::endl;
        }
        // Comes before the general ending, so a chosen match ends at frame `to` although the
        // recording may go on.
        if (oneMatch && frames >= to) {
            std::printf("replay: match %d, frames %llu to %llu, %llu requests as recorded\n", opts_.match,
                        static_cast<unsigned long long>(from), static_cast<unsigned long long>(to),
                        static_cast<unsigned long long>(replayer_->transport()->sent()));
            if (replayer_->failedScreenshots() > 0) replayStatus_ = 1;
            return false;
        }
        if (stop || replayer_->finished()) {
            std::printf("replay: %llu frames, %llu requests as recorded\n", static_cast<unsigned long long>(frames),
                        static_cast<unsigned long long>(replayer_->transport()->sent()));
            if (replayer_->failedScreenshots() > 0) replayStatus_ = 1;
            return false;
        }
        return true;
    }

    uint64_t recorderFrames() const { return recorder_ ? recorder_->frames() : 0; }

    // What a tester hands over: the session so far (replayable), the frame on the screen and
    // how to play it back. Needs --record: the recording is the report.
    bool writeBugReport(const std::string& dir) {
        if (!recorder_) {
            ve::log("player: a bug report needs --record");
            return false;
        }
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // The recording is copied as it stands and goes on afterwards. A folder that cannot be
        // made, or a failed copy, fails the report.
        if (ec || !recorder_->copyTo(dir + "/session.vsmrec")) return false;
        // The picture is an extra: its result does not affect the report's.
        if (!opts_.noRender) window_->saveScreenshot(dir + "/screen.png");
        std::ofstream about(dir + "/report.txt");
        about << "vesmora " << VESMORA_VERSION << ", frame " << recorder_->frames() << "\n"
              << "replay: vesmora --replay session.vsmrec --screenshots shots\n"
              << "the scene now: vesmora --replay session.vsmrec --until " << recorder_->frames() << "\n";
        return bool(about);
    }

    void saveKeyScreenshot() {
        std::string dir = opts_.screenshots.empty() ? "." : opts_.screenshots;
        ve::FileUtils::getInstance()->createDirectories(dir);
        std::string name = "screenshot-" + std::to_string(ve::Director::getInstance()->getTotalFrames()) + ".png";
        std::string path = dir + "/" + name;
        // Noted under the bare file name, as the scripted screenshots are.
        if (recorder_) recorder_->screenshot(name);
        if (window_->saveScreenshot(path))
            ve::log("player: saved %s", path.c_str());
        else
            ve::log("player: could not save %s", path.c_str());
    }

    const PlayerOptions opts_;
    // A member, so it collects log lines from the Player's construction on, before the script's
    // first command.
    LogCapture log_;
    std::vector<QaCommand> commands_;
    std::unique_ptr<ve::Window> window_;
    std::unique_ptr<AppDelegate> app_;
    std::unique_ptr<VideoOverlay> video_;
    std::unique_ptr<PlayerInput> input_;
    std::unique_ptr<GameQaHost> host_;
    // Built on host_ and log_, so it is declared after them: members are destroyed in reverse
    // order, and the runner goes first.
    std::unique_ptr<QaRunner> runner_;
    std::shared_ptr<CountingHttpTransport> requests_;
    SessionReplayer* replayer_;
    std::unique_ptr<SessionRecorder> recorder_;
    int replayStatus_ = 0;
    RunStats stats_;
    ErrorBoxWatch errorBoxes_;
    double started_ = 0;
    double maskSince_ = -1;
    bool testClock_ = false;
    bool quit_ = false;
    double last_ = 0;
    double gameTime_ = 0;
};

}  // namespace

double frameWait(bool testClock, int pendingWork, double sinceLastFrame) {
    // A test clock with nothing pending runs as fast as it can; pending work brings back the
    // normal pace, which gives that work real time to finish. With waiting on, 10 ms since the
    // last frame leaves 6.67 ms, and 20 ms leaves none.
    if (testClock && pendingWork <= 0) return 0;
    return sinceLastFrame >= kFrame ? 0 : kFrame - sinceLastFrame;
}

int runPlayer(const PlayerOptions& options) {
    if (options.help) {
        std::fputs(playerUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vesmora %s\n", VESMORA_VERSION);
        return 0;
    }
    // Opened first, so the log of the whole run goes to the file.
    if (!options.log.empty() && !ve::Log::setFile(options.log)) {
        std::fprintf(stderr, "vesmora: cannot write the log file %s\n", options.log.c_str());
        return 2;
    }
    if (options.replay.empty()) {
#ifdef __EMSCRIPTEN__
        // Outlives runPlayer: the browser calls its frames after main has returned.
        auto* player = new Player(options, nullptr);
        return player->run();
#else
        Player player(options, nullptr);
        return player.run();
#endif
    }
#ifdef __EMSCRIPTEN__
    std::fprintf(stderr, "vesmora: replays run in the desktop player\n");
    return 2;
#endif
    // A replay runs headless as the recording says, in a fresh writable folder unless told one.
    SessionReplayer replayer;
    std::string error;
    if (!replayer.load(options.replay, error)) {
        std::fprintf(stderr, "vesmora: %s\n", error.c_str());
        return 2;
    }
    uint64_t from = 0, to = 0;
    // Checked before a folder is made, so a wrong match number leaves nothing behind.
    if (options.match > 0 && !replayer.matchFrames(options.match, SCENE_MATCH, from, to)) {
        std::fprintf(stderr, "vesmora: %s holds no match %d\n", options.replay.c_str(), options.match);
        return 2;
    }
    // A changed copy of the options. The clock header is switched off because no live server
    // answers a replay, and the test clock takes its start from the recording.
    PlayerOptions opts = options;
    const Recording::Header& h = replayer.recording().header;
    opts.headless = true;
    opts.testClock = true;
    opts.shareClock = false;
    // A recording without a window size keeps the size from the options.
    if (h.windowWidth > 0 && h.windowHeight > 0) {
        opts.windowWidth = h.windowWidth;
        opts.windowHeight = h.windowHeight;
    }
    // The recorded addresses are used, so the game addresses its requests as it did when recorded.
    opts.api = h.api;
    opts.imageServer = h.imageServer;
    std::string fresh;
    if (opts.writable.empty()) {
        char tmpl[] = "/tmp/vesmora-replay-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why `tmpl` is an array and not a
        // pointer to a literal.
        if (!mkdtemp(tmpl)) {
            std::fprintf(stderr, "vesmora: cannot make a writable folder for the replay\n");
            return 2;
        }
        // `fresh` is set only for a folder made here, so a folder named by the user is never
        // deleted below.
        opts.writable = fresh = tmpl;
    }
    // Must be done before the Player exists, because the game may read its saved files as soon as
    // it launches.
    if (!replayer.prepareWritable(opts.writable, error)) {
        std::fprintf(stderr, "vesmora: %s\n", error.c_str());
        return 2;
    }
    int status;
    {
        // The inner block destroys the player before its writable folder is removed.
        Player player(opts, &replayer);
        status = player.run();
    }
    std::error_code ec;
    if (!fresh.empty()) std::filesystem::remove_all(fresh, ec);
    return status;
}

}  // namespace vesmora_player
