#pragma once

#include <SDL_stdinc.h>

#include <string>

#include "engine/core/Ref.h"
#include "engine/platform/VideoStream.h"
#ifdef __EMSCRIPTEN__
#include "web/HtmlVideo.h"
#endif

namespace ve {
class ApplicationDelegate;
class GLRenderer;
class Label;
class Texture;
}  // namespace ve

namespace vesmora_player {

// The punishment video inside the player's own window, as a phone's video activity would play it:
// the game goes to the background while it plays (its music paused, its frames stopped) and comes
// back when it ends — at the end of the file, on a tap or Escape, or at once when the file cannot
// be played (one log line). Decoding runs on the stream's worker; frames are drawn over the whole
// canvas at the video's aspect, with a thin progress bar along its foot and a "点击关闭" hint
// above it; the sound goes to the game's audio device.
class VideoOverlay {
public:
    // `renderer` null: nothing is drawn (--no-render). `audio`: the mixer's device is open.
    // `testClock`: frames follow the game clock exactly (headless runs, QA).
    VideoOverlay(ve::ApplicationDelegate* app, ve::GLRenderer* renderer, bool audio, bool testClock);
    ~VideoOverlay();

    // From the game (inside a frame): plays after the frame. Ignored while one plays or waits.
    void request(const std::string& path);
    // Once a frame, after the game's: starts a requested video, moves the playing one on by dt.
    void update(double dt);
    // Draws the current frame when one plays (in place of the game's frame).
    void draw();
    // A tap or Escape.
    void stop();

#ifdef __EMSCRIPTEN__
    bool isPlaying() const { return stream_.isOpen() || html_.isOpen(); }
#else
    bool isPlaying() const { return stream_.isOpen(); }
#endif
    // Videos that ended (or could not play) so far; QA waits on it.
    int finishedCount() const { return finished_; }
    const std::string& currentPath() const { return path_; }

private:
    void finish(const char* why);
    void drawChrome(float x0, float y0, float w);
    static void SDLCALL mixAudio(void* self, Uint8* stream, int len);

    ve::ApplicationDelegate* app_;
    ve::GLRenderer* renderer_;
    bool audio_;
    bool testClock_;
    ve::VideoStream stream_;
#ifdef __EMSCRIPTEN__
    // In a page the browser plays the file itself, over the canvas.
    HtmlVideo html_;
#endif
    ve::RefPtr<ve::Texture> texture_;
    ve::RefPtr<ve::Label> hint_;
    std::string pending_;
    std::string path_;
    int finished_ = 0;
};

}  // namespace vesmora_player
