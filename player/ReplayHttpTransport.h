#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Recording.h"
#include "engine/platform/HttpTransport.h"

namespace vesmora_player {

// Plays a recording's side of the server: every request the game sends is
// compared with the recorded one of the same number, and the recorded answers
// are handed over on their frames. The first difference is kept as a message
// and ends the replay; nothing is sent anywhere.
class ReplayHttpTransport : public ve::HttpTransport {
public:
    // `frames`: the player's frame count, read on the main thread.
    ReplayHttpTransport(const Recording& recording, const uint64_t& frames);
    ~ReplayHttpTransport() override;
    void start(ve::HttpTransferOrder transfer, Done done) override;

    // Main thread, just before the frame after `frame`: hands over that frame's answers.
    void release(uint64_t frame);
    bool diverged() const { return !divergence_.empty(); }
    const std::string& divergence() const { return divergence_; }
    uint64_t sent() const { return next_; }

private:
    void diverge(std::string message);

    const Recording& recording_;
    const uint64_t& frames_;
    size_t nextAnswer_ = 0;
    uint64_t next_ = 0;
    std::map<uint64_t, Done> waiting_;
    std::string divergence_;
};

}  // namespace vesmora_player
