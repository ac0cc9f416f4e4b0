#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Recording.h"
#include "ReplayWriter.h"

namespace ve {
class HttpTransport;
}

namespace vesmora_player {

class RecordingHttpTransport;

// `--record FILE`: the session as it runs, for `--replay` (docs/replays.md).
class SessionRecorder {
public:
    SessionRecorder() = default;
    ~SessionRecorder();

    // Opens the file and writes the header: the writable folder's starting files must be
    // in place (device id made) before this. False when the file cannot be written.
    bool open(const std::string& path, Recording::Header header);
    // Wraps the request channel's transport; install the result.
    std::shared_ptr<ve::HttpTransport> wrap(std::shared_ptr<ve::HttpTransport> inner);

    void input(Recording::Input kind, int id, float x, float y, const std::string& text);
    void screenshot(const std::string& name);
    // Once a frame: the scene shown, written when it changes.
    void scene(int id);
    // Just before each frame is run: its step, the answers that arrived, a chunk once a second.
    void beforeFrame(double dtSeconds);
    // Frames count every turn of the player's loop, also while the game is in the background.
    void frameDone() { ++frames_; }
    uint64_t frames() const { return frames_; }
    void close();
    // Writes every pending record and copies the recording so far to `path`: it ends between
    // chunks, so it reads as a session that stopped there.
    bool copyTo(const std::string& path);

    // The writable folder's starting files and the deployment, as a header holds them.
    static Recording::Header startingHeader(const std::string& writable, const std::string& deviceId,
                                            int64_t clockStartMicros, const std::string& api,
                                            const std::string& imageServer, int windowWidth, int windowHeight);

private:
    std::string path_;
    ReplayWriter writer_;
    std::shared_ptr<RecordingHttpTransport> transport_;
    double lastDt_ = -1;
    uint64_t frames_ = 0;
    int scene_ = -1;
};

}  // namespace vesmora_player
