#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"

namespace ve::test {

// One headless window for the whole test binary (one GL context at a time).
// Never closed: closing unloads Mesa's driver, whose own allocations would then
// show up as leaks under LeakSanitizer.
inline Window* window() {
    static Window* w = Window::open({"tests", 640, 960, true, false}).release();
    return w;
}

inline GLRenderer* renderer() { return window() ? window()->getRenderer() : nullptr; }

// Draws `root` as a whole frame and reads it back at design resolution.
inline Image render(Node* root, Color4F clear = {0, 0, 0, 1}) {
    Image img;
    GLRenderer* r = renderer();
    if (!r) return img;
    r->setClearColor(clear);
    r->beginFrame();
    if (root) root->visit(r, AffineTransform::identity());
    r->endFrame();
    r->readFrame(img);
    return img;
}

// A solid-coloured texture, optionally with a transparent right half.
inline Texture* solidTexture(int w, int h, Color4B c, bool transparentRightHalf = false) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            bool clear = transparentRightHalf && x >= w / 2;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = clear ? 0 : c.a;
        }
    return Texture::createWithPixels(w, h, px.data());
}

// Left half one colour, right half another.
inline Texture* twoToneTexture(int w, int h, Color4B left, Color4B right) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = x < w / 2 ? left : right;
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return Texture::createWithPixels(w, h, px.data());
}

inline bool near(Color4B a, Color4B b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline void useGameResources() {
    auto* fu = FileUtils::getInstance();
    fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
    fu->setSearchPaths({"Resources", "LayoutRes", "GameAnimation", "GameConfig", "GameFont", "GameFrame", "GameSound",
                        "GameTexture", "MaJiang", "Video"});
}

// Collects log lines while alive.
struct LogCapture {
    std::vector<std::string> lines;
    int id;
    LogCapture() { id = Log::addObserver([this](const std::string& l) { lines.push_back(l); }); }
    ~LogCapture() { Log::removeObserver(id); }
    size_t count(const std::string& needle) const {
        size_t n = 0;
        for (const auto& l : lines) n += l.find(needle) != std::string::npos;
        return n;
    }
};

// A scratch folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("ve_render_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name, const std::string& contents) const {
        auto p = path / name;
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(contents.data(), 1, contents.size(), f);
            std::fclose(f);
        }
        return p.string();
    }
};

}  // namespace ve::test
