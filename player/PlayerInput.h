#pragma once

#include "Recording.h"

union SDL_Event;

namespace ve {
class ApplicationDelegate;
}

namespace vesmora_player {

// Desktop input to game input: the left mouse button is one touch, keys and
// text go to the input method, minimising and restoring the window are the
// background and the foreground.
class PlayerInput {
public:
    explicit PlayerInput(ve::ApplicationDelegate* app) : app_(app) {}

    enum class Result { None, Quit, Screenshot, BugReport };
    Result handle(const SDL_Event& e);

    bool isInBackground() const { return background_; }
    // Sees every input the game is handed (the session recorder).
    void setInputTap(Recording::InputTap tap) { tap_ = std::move(tap); }

private:
    void tap(Recording::Input kind, const std::string& text = {}) const {
        if (tap_) tap_(kind, 0, 0, 0, text);
    }
    Recording::InputTap tap_;
    ve::ApplicationDelegate* app_;
    bool mouseDown_ = false;
    bool background_ = false;
};

}  // namespace vesmora_player
