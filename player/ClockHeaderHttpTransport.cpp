/*
 * Wraps another transport: start appends the clock header, then moves the transfer and its
 * callback on to the inner one.
 */
#include "ClockHeaderHttpTransport.h"

#include <string>

#include "engine/core/Clock.h"

namespace vesmora_player {

void ClockHeaderHttpTransport::start(ve::HttpTransferOrder transfer, Done done) {
    transfer.headers.push_back(std::string(kHeader) + ": " + std::to_string(ve::Clock::nowMicros()));
    inner_->start(std::move(transfer), std::move(done));
}

}  // namespace vesmora_player
