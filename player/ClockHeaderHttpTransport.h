#pragma once

#include <memory>

#include "engine/platform/HttpTransport.h"

namespace vesmora_player {

// Puts the game clock (ve::Clock::nowMicros) on every request as
// "X-Vesmora-Clock: <Unix microseconds>", so a development server started with
// --debug-client-clock times houses, power and matches by the player's test
// clock. start() runs on the main thread, where the clock is read.
class ClockHeaderHttpTransport : public ve::HttpTransport {
public:
    static constexpr const char* kHeader = "X-Vesmora-Clock";
    explicit ClockHeaderHttpTransport(std::shared_ptr<ve::HttpTransport> inner) : inner_(std::move(inner)) {}
    void start(ve::HttpTransferOrder transfer, Done done) override;

private:
    std::shared_ptr<ve::HttpTransport> inner_;
};

}  // namespace vesmora_player
