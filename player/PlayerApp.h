#pragma once

#include "PlayerOptions.h"

namespace vesmora_player {

// The desktop host: window, input, frame pacing and the optional QA script.
// Returns the process exit status (0 fine, 1 script failures, 2 cannot start).
int runPlayer(const PlayerOptions& options);

// How long to wait before the next frame (seconds; 0 = at once). With the test
// clock frames run back to back while nothing asynchronous is pending and at
// most 60 per second of real time while something is; without it always at
// most 60 per second.
double frameWait(bool testClock, int pendingWork, double sinceLastFrame);

}  // namespace vesmora_player
