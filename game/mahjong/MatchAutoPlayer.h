#pragma once

#include <cstdint>

class MatchLayer;

// Plays the player's side of a match through the touch path, as a finger
// would: answers the action dialog and discards when a discard is allowed.
// For long-run tests, benchmarks and QA runs; its choices come from its own
// seed, not from the game's shared generator.
class MatchAutoPlayer {
public:
    explicit MatchAutoPlayer(uint32_t seed) : m_state(seed ? seed : 1) {}

    // One look at the match: taps at most once. True when it tapped.
    bool act(MatchLayer* match);

    unsigned getTaps() const { return m_taps; }

private:
    uint32_t nextRandom();

    uint32_t m_state;
    unsigned m_taps = 0;
};
