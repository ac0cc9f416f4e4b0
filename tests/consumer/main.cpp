// The smallest desktop host: open a GL surface, launch the game, run frames of its first scene.
// Usage: vesmora_consumer RESOURCES WRITABLE [SCREENSHOT.png]
#include <cstdio>

#include "VesmoraVersion.h"
#include "app/AppDelegate.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Window.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vesmora_consumer RESOURCES WRITABLE [SCREENSHOT.png]\n");
        return 2;
    }
    ve::Clock::useTestClock(true);
    ve::FileUtils* files = ve::FileUtils::getInstance();
    files->setResourceRoot(argv[1]);
    files->setWritablePath(argv[2]);

    ve::Window::Options options;
    options.hidden = true;
    std::unique_ptr<ve::Window> window = ve::Window::open(options);
    if (!window) return 1;
    ve::Director* director = ve::Director::getInstance();
    ve::Size frame = window->getFrameSize();
    director->setFrameSize(frame.width, frame.height);

    AppDelegate app(window->getRenderer());
    if (!app.applicationDidFinishLaunching()) return 1;
    for (int i = 0; i < 30; ++i) director->step(1.0f / 60.0f);

    ve::Scene* scene = director->getRunningScene();
    std::printf("vesmora %s: running scene '%s'\n", VESMORA_VERSION, scene ? scene->getName().c_str() : "");
    if (argc > 3 && !window->saveScreenshot(argv[3])) return 1;
    director->reset();
    director->setRenderer(nullptr);
    window.release();  // the GL driver stays loaded until exit, as in the player
    return scene ? 0 : 1;
}
