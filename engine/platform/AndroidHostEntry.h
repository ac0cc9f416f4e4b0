#pragma once

namespace ve {

// What a phone's host activity calls on its GL thread, besides the game's native-init: one frame,
// one pointer's touch events in window pixels (top-left origin, as the platform reports them) and
// the background / foreground switch. The JNI functions of the host's renderer class
// "com/krv/vesmora/VesmoraRenderer" forward here.
class AndroidHostEntry {
public:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };

    static void renderFrame();
    static void touch(TouchPhase phase, int id, float x, float y);
    static void pause();
    static void resume();
};

}  // namespace ve
