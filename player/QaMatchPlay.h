#pragma once

#include <cstdint>
#include <string>

#include "mahjong/MatchAutoPlayer.h"

namespace ve {
class Node;
}

namespace vesmora_player {

class QaHost;

// The state behind `play-match`: plays the player's side of the match in the
// running scene through taps until the match's settlement layer is up. Pages
// through the first-match guide on the way; the entry dialog is the script's.
class QaMatchPlay {
public:
    // Game time between two taps, so every tap gets frames to take effect.
    static constexpr double kTapInterval = 0.1;
    // Where the guide pages are tapped: any point does, the guide swallows all.
    static constexpr float kGuideTapX = 320, kGuideTapY = 480;

    // A new run; the bot's choices come from `seed`.
    void start(uint32_t seed);
    // One look after `dt` of game time: taps at most once. True once the
    // settlement layer is in the running scene.
    bool update(QaHost& host, double dt);
    // What stands in the way, for the failure line.
    std::string describe(QaHost& host) const;

    unsigned getTaps() const { return taps_; }

private:
    MatchAutoPlayer bot_{1};
    double sinceTap_ = 0;
    unsigned taps_ = 0;
    bool sawMatch_ = false;
};

}  // namespace vesmora_player
