/*
 * Brings up SDL video, a window and, when options.gl is set, a GLES2 context with its renderer.
 * open() fills a Window stage by stage, and the destructor takes the stages down in reverse, for a
 * finished window as well as a half-built one. The remaining methods work on the handles that
 * open() left behind.
 */
#include "engine/render/Window.h"

#include <SDL.h>

#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/GLContextState.h"
#include "engine/render/GLRenderer.h"

namespace ve {

std::unique_ptr<Window> Window::open(const Options& options) {
    if (GLContextState::generation() != 0) {
        log("Window: a window is already open");
        return nullptr;
    }
    // Ask for GLES through EGL on X11 too, so desktop and headless share one path.
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("Window: SDL video init failed: %s", SDL_GetError());
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // From here a failed return destroys w, whose destructor balances the video init above; the
    // earlier returns have nothing to undo.
    std::unique_ptr<Window> w(new Window());
    const char* driver = SDL_GetCurrentVideoDriver();
    w->headless_ = options.hidden || (driver && std::strcmp(driver, "offscreen") == 0);
    Uint32 flags = (options.gl ? SDL_WINDOW_OPENGL : 0) | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->window_) {
        log("Window: cannot create window: %s", SDL_GetError());
        return nullptr;
    }
    if (!options.gl) return w;
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        log("Window: cannot create GLES2 context: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    // Keep video and the GL driver loaded for the process: reloading Mesa for every window is slow,
    // and its one-off allocations would show up as leaks once its module is unloaded.
    static const bool pinned = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)pinned;
    // Acts on the current context, so it follows SDL_GL_MakeCurrent. 0 keeps headless swaps from
    // waiting for a display refresh.
    SDL_GL_SetSwapInterval(w->headless_ ? 0 : 1);
    GLContextState::contextCreated();
    w->renderer_ = std::make_unique<GLRenderer>(w.get());
    if (!w->renderer_->isValid()) {
        log("Window: renderer setup failed");
        return nullptr;
    }
    return w;
}

Window::~Window() {
    // The renderer goes while its context still exists; left to member destruction, it would
    // outlive the context.
    renderer_.reset();
    if (context_) {
        SDL_GL_DeleteContext(context_);
        GLContextState::contextDestroyed();
    }
    if (window_) SDL_DestroyWindow(window_);
    // SDL counts subsystem inits, so this undoes only the one from open(); the pinned one keeps
    // video running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Size Window::getFrameSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {float(w), float(h)};
}

Size Window::getDrawableSize() const {
    int w = 0, h = 0;
    // On a high-DPI display the drawable can exceed the window: 640x960 at scale 2 gives
    // 1280x1920.
    if (context_)
        SDL_GL_GetDrawableSize(window_, &w, &h);
    else
        SDL_GetWindowSize(window_, &w, &h);
    return {float(w), float(h)};
}

void Window::swapBuffers() {
    if (context_) SDL_GL_SwapWindow(window_);
}

bool Window::saveScreenshot(const std::string& path) { return renderer_ && renderer_->saveScreenshot(path); }

}  // namespace ve
