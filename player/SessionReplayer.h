#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Recording.h"

namespace vesmora_player {

class QaHost;
class ReplayHttpTransport;

// `--replay FILE`: runs a recorded session again, headless and without a server
// (docs/replays.md). The frame loop calls afterFrames() when a frame has been
// run and beforeFrame() just before the next.
class SessionReplayer {
public:
    SessionReplayer();
    ~SessionReplayer();

    bool load(const std::string& path, std::string& error);
    const Recording& recording() const { return recording_; }

    // Puts the recording's starting files (settings, saved login, device id) into `dir`.
    bool prepareWritable(const std::string& dir, std::string& error) const;
    std::shared_ptr<ReplayHttpTransport> transport();

    // Frames count every turn of the player's loop, as in the recording.
    uint64_t frames() const { return frames_; }
    // The screenshots taken after this many frames (into `shotsDir`, unless empty) and the
    // inputs handled then, through `host`.
    void afterFrames(QaHost& host, const std::string& shotsDir, bool inputs = true);
    // The answers due before the next frame; the step it runs with.
    double beforeFrame();
    void frameDone() { ++frames_; }

    bool finished() const { return frames_ >= recording_.endFrame; }

    // The frames of the n-th match (1-based): from its scene's start to the next scene's.
    // False when the recording holds fewer matches.
    bool matchFrames(int n, int matchScene, uint64_t& from, uint64_t& to) const;
    bool diverged() const;
    std::string divergence() const;
    // Screenshots asked for that could not be saved.
    int failedScreenshots() const { return failedShots_; }

private:
    Recording recording_;
    std::shared_ptr<ReplayHttpTransport> transport_;
    size_t nextInput_ = 0, nextShot_ = 0, nextStep_ = 0;
    double dt_ = 1.0 / 60.0;
    int failedShots_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace vesmora_player
