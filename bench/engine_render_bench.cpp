// The same scene drawn by our GLES2 renderer and by SDL2's own 2D renderer, on
// one offscreen setup: 2,000 64x64 sprites from one sheet plus 50 TrueType
// labels. Each iteration draws a frame and waits for the GPU (a one-pixel read).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"

using namespace ve;

namespace {

constexpr int kSprites = 2000;
constexpr int kLabels = 50;

// File names are looked up in these folders of the source tree, so every benchmark here calls this
// before it loads anything.
void useResources() {
    auto* fu = FileUtils::getInstance();
    fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
    fu->setSearchPaths({"Resources", "GameFont", "GameFrame", "GameTexture", "MaJiang"});
}

struct Placement {
    float x, y, rot;
    int frame;
};

// The seed is fixed, so every call returns the same list and the benchmarks place the same
// sprites. Unsigned arithmetic wraps at 32 bits by definition: from 7 the first seed becomes
// 3429651764, the bits taken from it are 27733, and x is 27733 % 640 = 213. Values inside braces
// are evaluated left to right, so x, y, rotation and frame take successive draws.
std::vector<Placement> placements() {
    std::vector<Placement> out;
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < kSprites; ++i)
        out.push_back({float(next() % 640), float(next() % 960), float(next() % 360), int(next() % 4)});
    return out;
}

// Each index gives a different text, so no label can share another's picture: 7 gives "Label 7 金币
// 959".
std::string labelText(int i) { return "Label " + std::to_string(i) + " 金币 " + std::to_string(i * 137); }

void BM_OurRenderer(benchmark::State& state) {
    useResources();
    auto window = Window::open({"bench", 640, 960, true, false});
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    GLRenderer* r = window->getRenderer();
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_sheet.plist");
    Node* root = Node::create();
    // The new node belongs to the autorelease pool; without this retain the drain below would free
    // the tree before it is drawn.
    root->retain();
    auto ps = placements();
    for (const auto& p : ps) {
        Sprite* s = Sprite::createWithSpriteFrameName("demo_walk_" + std::to_string(p.frame + 1) + ".png");
        s->setPosition(p.x, p.y);
        s->setRotation(p.rot);
        root->addChild(s);
    }
    for (int i = 0; i < kLabels; ++i) {
        Label* l = Label::create(labelText(i), "FZLTTHBJW.ttf", 20);
        // Five columns 120 apart and ten rows 90 apart: label 7 lands at (200, 130), the last one
        // at (560, 850).
        l->setPosition(float(80 + (i % 5) * 120), float(40 + (i / 5) * 90));
        l->setColor({255, 255, 0});
        root->addChild(l);
    }
    AutoreleasePool::getInstance()->drain();
    int drawCalls = 0;
    for (auto _ : state) {
        r->beginFrame();
        root->visit(r, AffineTransform::identity());
        r->endFrame();
        unsigned char px[4];
        // Reading a pixel back makes GL finish the frame first; without it the loop could time
        // little more than the queueing of commands.
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        benchmark::DoNotOptimize(px[0]);
        drawCalls = r->getLastFrameDrawCalls();
    }
    state.counters["draw_calls"] = drawCalls;
    // The scene, the cached frames and the pool are let go while window, and with it the GL
    // context, still exists; the local is destroyed only after this.
    root->release();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    AutoreleasePool::getInstance()->drain();
}

void BM_SDLRenderer(benchmark::State& state) {
    useResources();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    // Choosing a driver by hint turns SDL's batching off by default, so it is asked for
    // explicitly. The hints are set before the renderer and its textures are created, because SDL
    // reads them at that point.
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");  // as ours: rotated sprites are filtered
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* win = SDL_CreateWindow("bench-sdl", 0, 0, 640, 960, SDL_WINDOW_HIDDEN);
    SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!ren) {
        state.SkipWithError("no SDL renderer");
        if (win) SDL_DestroyWindow(win);
        return;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(ren, &info);
    // The driver hint is only a request, so the report names the driver SDL really chose.
    state.SetLabel(info.name);
    std::string sheet = FileUtils::getInstance()->fullPathForFilename("demo_sheet.png");
    Texture* cpu = Texture::createWithFile(sheet);
    cpu->retain();
    // ABGR8888 names the channels from the highest byte down, so on a little-endian machine the
    // bytes lie in memory as R, G, B, A. A row is width * 4 bytes long.
    SDL_Texture* sheetTex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                              cpu->getPixelsWide(), cpu->getPixelsHigh());
    SDL_UpdateTexture(sheetTex, nullptr, cpu->getPixels().data(), cpu->getPixelsWide() * 4);
    SDL_SetTextureBlendMode(sheetTex, SDL_BLENDMODE_BLEND);
    // Frame rectangles from our sheet, so both draw the same pixels.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_sheet.plist");
    SDL_Rect frames[4];
    for (int i = 0; i < 4; ++i) {
        Rect r = SpriteFrameCache::getInstance()->getSpriteFrameByName("demo_walk_" + std::to_string(i + 1) + ".png")->getRect();
        frames[i] = {int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)};
    }
    TTF_Init();
    TTF_Font* font = TTF_OpenFont(FileUtils::getInstance()->fullPathForFilename("FZLTTHBJW.ttf").c_str(), 20);
    std::vector<SDL_Texture*> labels;
    std::vector<SDL_Rect> labelRects;
    for (int i = 0; i < kLabels; ++i) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, labelText(i).c_str(), SDL_Color{255, 255, 0, 255});
        labels.push_back(SDL_CreateTextureFromSurface(ren, s));
        float cx = float(80 + (i % 5) * 120), cy = float(40 + (i / 5) * 90);
        // SDL places a picture by its top left corner with y pointing down, while the engine's y
        // points up. Label 7 has its centre at (200, 130); if its picture is 100 wide and 24 high,
        // it starts at x = 150 and y = 960 - 130 - 12 = 818.
        labelRects.push_back({int(cx - s->w / 2.0f), int(960 - cy - s->h / 2.0f), s->w, s->h});
        SDL_FreeSurface(s);
    }
    auto ps = placements();
    for (auto _ : state) {
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
        for (const auto& p : ps) {
            // The same flip for the sprites, with half of 64 taken off: a sprite at (100, 900)
            // gets its corner at (68, 28).
            SDL_Rect dst{int(p.x) - 32, int(960 - p.y) - 32, 64, 64};
            // The null centre turns the sprite about the middle of dst; p.rot is in degrees.
            SDL_RenderCopyEx(ren, sheetTex, &frames[p.frame], &dst, p.rot, nullptr, SDL_FLIP_NONE);
        }
        for (int i = 0; i < kLabels; ++i) SDL_RenderCopy(ren, labels[size_t(i)], nullptr, &labelRects[size_t(i)]);
        // Sends the batched copies to the driver; the read-back then waits for them, as in the
        // loop of our renderer.
        SDL_RenderFlush(ren);
        Uint32 px = 0;
        SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(ren, &one, SDL_PIXELFORMAT_ABGR8888, &px, 4);
        benchmark::DoNotOptimize(px);
    }
    // Destroying a renderer also frees its textures, so they must go before it, and the renderer
    // before its window.
    for (auto* t : labels) SDL_DestroyTexture(t);
    TTF_CloseFont(font);
    SDL_DestroyTexture(sheetTex);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    cpu->release();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    AutoreleasePool::getInstance()->drain();
}

// The driver's floor for the same fill: the 2,000 rotated, blended, filtered
// quads from one vertex buffer built once, one draw call, no engine code per
// frame (labels left out). What our renderer costs beyond this is ours; the
// rest is the rasteriser's, and scales with LP_NUM_THREADS on llvmpipe.
void BM_RawGLFillFloor(benchmark::State& state) {
    useResources();
    auto window = Window::open({"bench", 640, 960, true, false});
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    Texture* sheet = Texture::createWithFile(FileUtils::getInstance()->fullPathForFilename("demo_sheet.png"));
    sheet->retain();
    // Maps the 640x960 canvas straight to clip space: x = 0 gives -1, 320 gives 0 and 640 gives 1,
    // so the vertices can stay in the sprites' coordinates.
    const char* vs = "attribute vec2 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
                     "void main() { gl_Position = vec4(a_pos / vec2(320.0, 480.0) - 1.0, 0.0, 1.0); v_uv = a_uv; }";
    const char* fs = "precision mediump float; uniform sampler2D u_tex; varying vec2 v_uv;"
                     "void main() { gl_FragColor = texture2D(u_tex, v_uv); }";
    auto shader = [](GLenum type, const char* src) {
        GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &src, nullptr);
        glCompileShader(sh);
        return sh;
    };
    GLuint prog = glCreateProgram();
    glAttachShader(prog, shader(GL_VERTEX_SHADER, vs));
    glAttachShader(prog, shader(GL_FRAGMENT_SHADER, fs));
    // Attribute locations take effect when the program is linked, so they are bound before that; 0
    // and 1 match the pointers set further down.
    glBindAttribLocation(prog, 0, "a_pos");
    glBindAttribLocation(prog, 1, "a_uv");
    glLinkProgram(prog);
    // One 64x64 cell of the sheet per quad, placed and rotated as the sprites are.
    const float tw = float(sheet->getPixelsWide()), th = float(sheet->getPixelsHigh());
    std::vector<float> v;
    std::vector<uint16_t> idx;
    for (const auto& p : placements()) {
        // Indices are 16 bits wide, so the list would stop before a vertex needed a larger number.
        // 2000 quads make 8000 vertices, well inside the limit.
        if (v.size() / 4 + 4 > 65535) break;
        const float a = p.rot * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
        // The cells start at pixel 2 and lie 66 apart, so frame 1 spans pixels 68 to 132 across.
        // v0 is the upper edge of the cell, which is why the two lower corners take v1.
        const float u0 = float(2 + p.frame * 66) / tw, u1 = u0 + 64 / tw, v0 = 2 / th, v1 = v0 + 64 / th;
        const float corner[4][4] = {{-32, -32, u0, v1}, {32, -32, u1, v1}, {-32, 32, u0, v0}, {32, 32, u1, v0}};
        auto base = uint16_t(v.size() / 4);
        // Turns the corner about the quad's own centre first and then moves it to the sprite's
        // position; the other order would swing it around the canvas origin.
        for (const auto& k : corner) v.insert(v.end(), {p.x + k[0] * c - k[1] * s, p.y + k[0] * s + k[1] * c, k[2], k[3]});
        // Two triangles that share the edge between corners 1 and 2. The third quad has base 8 and
        // adds 8, 9, 10, 10, 9, 11.
        for (int i : {0, 1, 2, 2, 1, 3}) idx.push_back(uint16_t(base + i));
    }
    GLuint buf[2];
    glGenBuffers(2, buf);
    glBindBuffer(GL_ARRAY_BUFFER, buf[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 640, 960);
    glUseProgram(prog);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // A vertex is four floats, x, y, u and v, so the stride is 16 bytes and the texture
    // coordinates begin 8 bytes in. With a buffer bound, the last argument is an offset into it,
    // not an address.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sheet->getGLName());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_BLEND);
    // These factors suit colours already multiplied by their alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The state was set once above and nothing in the loop changes it, so an iteration is a clear,
    // one draw call and the read-back.
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_SHORT, nullptr);
        unsigned char px[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        benchmark::DoNotOptimize(px[0]);
    }
    glDeleteBuffers(2, buf);
    glDeleteProgram(prog);
    sheet->release();
}

// What a picture dropped on leaving its scene costs on the next visit: decode
// from its file and upload, waiting for the GPU. Against the frame budget.
void BM_DecodeAndUploadAgain(benchmark::State& state, const char* file) {
    useResources();
    auto window = Window::open({"bench", 640, 960, true, false});
    if (!window) {
        state.SkipWithError("no GL context");
        return;
    }
    const std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    for (auto _ : state) {
        Texture* t = Texture::createWithFile(path);
        if (!t || !t->getGLName()) {
            state.SkipWithError("cannot decode or upload");
            break;
        }
        // Returns only when the upload is complete. The drain after it lets the texture go inside
        // the timed loop; otherwise the pictures would pile up over the iterations.
        glFinish();
        AutoreleasePool::getInstance()->drain();
    }
}

}  // namespace

// Wall time counts here, because waiting for the GPU, or for a driver's worker threads, does not
// show in this thread's CPU time.
BENCHMARK_CAPTURE(BM_DecodeAndUploadAgain, login_bg, "login_bg.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeAndUploadAgain, loading_bg, "loading_bg.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeAndUploadAgain, map_sheet, "beijing.png")->Unit(benchmark::kMillisecond)->UseRealTime();
// One 256-row strip of the map's backdrop, as the drag brings it in (docs/render.md).
BENCHMARK_CAPTURE(BM_DecodeAndUploadAgain, map_strip, "UI_zhucj2_strip3.png")->Unit(benchmark::kMillisecond)->UseRealTime();

// Laying out and rasterising text: a counter that changes every frame (0), a
// help paragraph wrapped into its box (1), the same with the ink outline (2).
void BM_LabelText(benchmark::State& state) {
    useResources();
    // No window is opened here, unlike in the other benchmarks, so this one needs no GL context of
    // its own.
    bool paragraph = state.range(0) >= 1;
    Label* l = paragraph ? Label::create("", "FZLTTHBJW.ttf", 24, Size(480, 0)) : Label::create("", "FZLTTHBJW.ttf", 20);
    l->retain();
    if (state.range(0) == 2) l->enableOutline({0x5a, 0x34, 0x18}, 3);
    int n = 0;
    for (auto _ : state) {
        ++n;
        // The number changes the text in each round, so the label cannot keep its former layout:
        // the counter shows 7919, then 15838.
        l->setString(paragraph ? "③好友房屋里攒下的金币可以去抢，同一份金币只能抢一次。" + std::to_string(n)
                               : std::to_string(n * 7919));
        benchmark::DoNotOptimize(l->getContentSize());
    }
    l->release();
    AutoreleasePool::getInstance()->drain();
}

BENCHMARK(BM_LabelText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurRenderer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SDLRenderer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RawGLFillFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char** argv) {
    // The final 0 keeps a driver already set in the environment. This has to happen before SDL's
    // video starts, so it comes ahead of the benchmarks in a main of its own.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
