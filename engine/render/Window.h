#pragma once

#include <memory>
#include <string>

#include "engine/core/Geometry.h"

struct SDL_Window;

namespace ve {

class GLRenderer;

// The SDL window with its GLES2 context and the renderer drawing into it.
// Under SDL_VIDEODRIVER=offscreen (Mesa llvmpipe over EGL) it is a headless
// surface: frames are drawn and can be read back, nothing is shown.
// One window at a time.
class Window {
public:
    struct Options {
        std::string title = "Vesmora";
        int width = 640;
        int height = 960;
        bool hidden = false;
        bool resizable = false;
        // Off: a plain window for input and events, no GL context, no renderer,
        // and the GL driver never loaded.
        bool gl = true;
    };

    // Null and one log line when SDL or GL cannot be brought up.
    static std::unique_ptr<Window> open(const Options& options);
    static std::unique_ptr<Window> open() { return open(Options{}); }
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* getSDLWindow() const { return window_; }
    // Null for a window without GL.
    GLRenderer* getRenderer() const { return renderer_.get(); }
    // Window pixels, as handed to Director::setFrameSize.
    Size getFrameSize() const;
    Size getDrawableSize() const;
    // Offscreen driver or hidden window: frames are not presented.
    bool isHeadless() const { return headless_; }
    void swapBuffers();

    // The last frame at design resolution.
    bool saveScreenshot(const std::string& path);

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool headless_ = false;
    std::unique_ptr<GLRenderer> renderer_;
};

}  // namespace ve
