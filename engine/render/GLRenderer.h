#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Renderer.h"
#include "engine/render/RenderTypes.h"

namespace ve {

class Texture;
class Window;

// RGBA8 pixels, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Design coordinates (origin bottom-left); outside gives transparent black.
    Color4B at(int x, int y) const;
};

// The GLES2 renderer. Nodes draw in design coordinates (640x960, origin bottom
// left); the canvas fills the whole drawable (exact fit). Frames are drawn into
// an offscreen framebuffer so the last frame can always be read back.
// Consecutive quads/triangles with the same texture and blend go out as one draw call.
class GLRenderer : public Renderer {
public:
    // Needs a current GL context (the window's).
    explicit GLRenderer(Window* window);
    // Draws into the host's surface: framebuffer 0 of the context the host made
    // current, `width` x `height` pixels. The host shows the frame (no swap here).
    GLRenderer(int surfaceWidth, int surfaceHeight);
    ~GLRenderer() override;
    bool isValid() const { return valid_; }

    void beginFrame() override;
    void endFrame() override;

    Size getDesignSize() const { return designSize_; }
    void setClearColor(Color4F c) { clear_ = c; }
    // Whether endFrame shows the frame in the window (off for headless windows).
    void setPresent(bool on) { present_ = on; }

    // Batched drawing. A null texture draws flat colour.
    void drawQuad(Texture* texture, const Vertex quad[4], BlendFunc blend = BlendFunc::alpha());
    void drawTriangles(Texture* texture, const Vertex* verts, size_t count, const uint16_t* indices,
                       size_t indexCount, BlendFunc blend = BlendFunc::alpha());
    void drawSolidRect(const Rect& rect, const AffineTransform& t, Color4F color);
    // Convex polygon, filled as a fan.
    void drawSolidPolygon(const Vec2* points, size_t count, const AffineTransform& t, Color4F color);
    void flush();

    // Stencil clipping. Between beginStencil and beginClippedContent everything
    // drawn only marks the stencil (pixels with alpha <= threshold are dropped
    // unless the threshold is 1); content drawn until endStencil shows only inside
    // the marked shape (outside it when inverted). Nests up to 8 deep.
    bool beginStencil(float alphaThreshold, bool inverted);
    void beginClippedContent();
    void endStencil();

    // Draw calls issued since beginFrame / during the last finished frame.
    int getDrawCalls() const { return drawCalls_; }
    int getLastFrameDrawCalls() const { return lastFrameDrawCalls_; }

    // The last drawn frame at design resolution.
    bool readFrame(Image& out);
    bool saveScreenshot(const std::string& path);

private:
    struct Program {
        unsigned id = 0;
        int uScale = -1, uTex = -1, uThreshold = -1;
    };
    bool createPrograms();
    bool createFramebuffer(int w, int h);
    void setState(unsigned tex, BlendFunc blend, bool alphaOnly);
    void useProgram(const Program& p);
    void init(int w, int h);
    void createGLObjects(int w, int h);
    void presentToWindow();
    void drawToDefaultFramebuffer(int w, int h);
    unsigned whiteTexture();

    Window* window_ = nullptr;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;  // a host's surface; 0: none
    bool valid_ = false;
    unsigned glGeneration_ = 0;  // the context the GL names below belong to
    bool present_ = true;
    bool inFrame_ = false;
    Size designSize_{640, 960};
    int fbWidth_ = 0, fbHeight_ = 0;
    unsigned fbo_ = 0, fbTexture_ = 0, fbStencil_ = 0;
    unsigned vbo_ = 0, ibo_ = 0;
    unsigned white_ = 0;
    Program normal_, alphaOnly_, alphaTest_;
    const Program* current_ = nullptr;
    Color4F clear_{0, 0, 0, 1};

    std::vector<Vertex> verts_;
    std::vector<uint16_t> indices_;
    unsigned batchTex_ = 0;
    BlendFunc batchBlend_;
    float batchThreshold_ = 1.0f;
    int drawCalls_ = 0, lastFrameDrawCalls_ = 0;

    struct StencilLayer {
        float threshold;
        bool inverted;
    };
    std::vector<StencilLayer> stencil_;
    bool writingStencil_ = false;
    unsigned activeMask_ = 0;
};

}  // namespace ve
