#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/HttpTransport.h"

namespace vesmora_player {

class ReplayWriter;

// Records every request the game sends and holds every answer until the frame
// loop releases it just before a frame, so an answer reaches the game at a frame
// boundary that the recording names and a replay can hit exactly.
class RecordingHttpTransport : public ve::HttpTransport {
public:
    // `frames`: the player's frame count, read on the main thread.
    RecordingHttpTransport(std::shared_ptr<ve::HttpTransport> inner, ReplayWriter& writer, const uint64_t& frames)
        : inner_(std::move(inner)), writer_(writer), frames_(frames) {}
    void start(ve::HttpTransferOrder transfer, Done done) override;

    // Main thread, between frames: records and hands over every answer that has arrived.
    void release(uint64_t frame);

private:
    struct Held {
        uint64_t seq;
        Done done;
        ve::HttpTransferResult result;
    };
    std::shared_ptr<ve::HttpTransport> inner_;
    ReplayWriter& writer_;
    const uint64_t& frames_;
    uint64_t next_ = 0;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Held>> held_ = std::make_shared<std::vector<Held>>();
};

}  // namespace vesmora_player
