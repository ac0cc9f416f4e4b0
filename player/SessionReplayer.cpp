/*
 * Plays a recording back into the engine, frame by frame. load() reads it and makes the transport
 * that beforeFrame() relies on, and prepareWritable() lays out the files the session started with.
 * During the run, afterFrames() and beforeFrame() compare frames_ with cursors into the recorded
 * lists; the cursors only move forward, so no record is applied twice.
 */
#include "SessionReplayer.h"

#include <cstdio>
#include <fstream>

#include "QaHost.h"
#include "ReplayHttpTransport.h"
#include "ReplayReader.h"
#include "VesmoraVersion.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"

namespace vesmora_player {
namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

}  // namespace

SessionReplayer::SessionReplayer() = default;
SessionReplayer::~SessionReplayer() = default;

bool SessionReplayer::load(const std::string& path, std::string& error) {
    if (!ReplayReader::read(path, recording_, error)) return false;
    // Another build may well send other requests: said once, the comparison will show where.
    if (recording_.header.version != VESMORA_VERSION)
        ve::log("replay: %s was recorded by vesmora %s; this is %s", path.c_str(), recording_.header.version.c_str(),
                VESMORA_VERSION);
    if (!recording_.complete)
        ve::log("replay: %s has no end (the session stopped without closing it); replaying its %llu frames",
                path.c_str(), static_cast<unsigned long long>(recording_.endFrame));
    // Made only after a good read, so transport_ stays null when the first load fails.
    transport_ = std::make_shared<ReplayHttpTransport>(recording_, frames_);
    return true;
}

bool SessionReplayer::prepareWritable(const std::string& dir, std::string& error) const {
    const auto& h = recording_.header;
    // bytes refers into recording_, so nothing is copied. The device id has no flag of its own: an
    // empty one counts as absent.
    struct File {
        bool present;
        const char* name;
        const std::string& bytes;
    } files[] = {{h.hasSettings, "setting.plist", h.settings},
                 {h.hasCredentials, "credentials.dat", h.credentials},
                 {!h.deviceId.empty(), "device-id", h.deviceId}};
    for (const auto& f : files) {
        std::string path = dir + "/" + f.name;
        // A file the recording did not have is removed, or a leftover from an earlier run would
        // change how the game starts. The result is ignored because the file may well not exist.
        if (!f.present) {
            std::remove(path.c_str());
            continue;
        }
        if (!writeFile(path, f.bytes)) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

std::shared_ptr<ReplayHttpTransport> SessionReplayer::transport() { return transport_; }

// Screenshots come before inputs, so a picture shows the frame as it was run and not what an input
// of the same frame changes.
void SessionReplayer::afterFrames(QaHost& host, const std::string& shotsDir, bool inputs) {
    const auto& shots = recording_.screenshots;
    for (; nextShot_ < shots.size() && shots[nextShot_].frame <= frames_; ++nextShot_) {
        // The cursor still moves when no folder is given, so these shots are skipped and not
        // counted as failed.
        if (shotsDir.empty()) continue;
        // Only a plain file name goes into the folder: a recording never names a path.
        const std::string& name = shots[nextShot_].name;
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            ve::log("replay: screenshot name \"%s\" refused", name.c_str());
            ++failedShots_;
            continue;
        }
        if (!host.saveScreenshot(shotsDir + "/" + name)) ++failedShots_;
    }
    // nextInput_ stays where it is here; a later call with inputs on would deliver all the inputs
    // due by then at once.
    if (!inputs) return;
    const auto& recorded = recording_.inputs;
    for (; nextInput_ < recorded.size() && recorded[nextInput_].frame <= frames_; ++nextInput_) {
        const Recording::InputEvent& e = recorded[nextInput_];
        auto* director = ve::Director::getInstance();
        // The director takes lists of touches, while a recorded event holds one, hence lists of a
        // single element.
        const std::vector<int> id{e.id};
        const std::vector<ve::Vec2> p{ve::Vec2(e.x, e.y)};
        switch (e.kind) {
            case Recording::Input::TouchBegin: director->handleTouchesBegin(id, p); break;
            case Recording::Input::TouchMove: director->handleTouchesMove(id, p); break;
            case Recording::Input::TouchEnd: director->handleTouchesEnd(id, p); break;
            case Recording::Input::TouchCancel: director->handleTouchesCancel(id, p); break;
            case Recording::Input::VideoStop:
                // The host ends a playing video on a tap, and hands nothing to the game.
                if (host.videoPlaying()) host.touchEnd(p[0]);
                break;
            case Recording::Input::Text: host.typeText(e.text); break;
            case Recording::Input::DeleteBackward: host.deleteBackward(); break;
            case Recording::Input::Background: host.enterBackground(); break;
            case Recording::Input::Foreground: host.enterForeground(); break;
        }
    }
}

double SessionReplayer::beforeFrame() {
    const auto& steps = recording_.steps;
    // Steps are recorded only on change, so dt_ keeps its value between them: with 0.016 at frame
    // 0 and 0.033 at frame 120, frames 0 to 119 run with 0.016. If several are due, the last one
    // wins.
    for (; nextStep_ < steps.size() && steps[nextStep_].frame <= frames_; ++nextStep_)
        dt_ = steps[nextStep_].dtSeconds;
    transport_->release(frames_);
    return dt_;
}

// With scenes 1 at frame 0, 5 at 100, 1 at 400 and 5 at 450, an end at 900, matchScene 5 and n 2,
// the result is 450 to 900. An n below 1 gives the first match, and from and to are untouched on
// false.
bool SessionReplayer::matchFrames(int n, int matchScene, uint64_t& from, uint64_t& to) const {
    const auto& scenes = recording_.scenes;
    for (size_t i = 0; i < scenes.size(); ++i) {
        // n is counted down only on scenes that match, because the left side of the || skips the
        // others first.
        if (scenes[i].scene != matchScene || --n > 0) continue;
        from = scenes[i].frame;
        to = i + 1 < scenes.size() ? scenes[i + 1].frame : recording_.endFrame;
        return true;
    }
    return false;
}

// Before a recording is loaded there is no transport, which counts as not diverged.
bool SessionReplayer::diverged() const { return transport_ && transport_->diverged(); }
std::string SessionReplayer::divergence() const { return transport_ ? transport_->divergence() : std::string(); }

}  // namespace vesmora_player
