/*
 * Queues textured triangles in CPU arrays and sends them to GL in batches, drawing into an
 * offscreen canvas that endFrame can stretch over framebuffer 0. Draws pass through drawTriangles,
 * where setState flushes the queue whenever texture, blend, program or threshold changes. Drawing
 * and stencil layers take effect only between beginFrame and endFrame. GL names belong to the
 * context generation they were made in, and beginFrame builds them again when a new generation
 * appears. The canvas outlives the frame, so readFrame and saveScreenshot can still fetch it after
 * endFrame.
 */
#include "engine/render/GLRenderer.h"

#include <SDL.h>
#include <png.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/GLContextState.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"

namespace ve {

namespace {

// Maps design coordinates to clip space. u_scale is 2 / design size, so with a width of 640, x = 0
// gives -1, 320 gives 0 and 640 gives 1. The canvas size plays no part, which lets the same
// coordinates fill a framebuffer of another size.
const char* kVertex = R"(
attribute vec2 a_pos;
attribute vec4 a_color;
attribute vec2 a_uv;
uniform vec2 u_scale;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    gl_Position = vec4(a_pos * u_scale - vec2(1.0, 1.0), 0.0, 1.0);
    v_color = a_color;
    v_uv = a_uv;
})";

const char* kFragment = R"(
precision mediump float;
uniform sampler2D u_tex;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    gl_FragColor = texture2D(u_tex, v_uv) * v_color;
})";

// One-channel coverage (the text atlas's plain pages) in the vertex colour.
const char* kFragmentAlphaOnly = R"(
precision mediump float;
uniform sampler2D u_tex;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_tex, v_uv).a);
})";

// A discarded fragment leaves the stencil untouched as well, so transparent parts of a texture do
// not mark the shape. Vertex alpha counts too: texture alpha 0.8 times vertex alpha 0.5 is 0.4,
// which a threshold of 0.5 drops.
const char* kFragmentAlphaTest = R"(
precision mediump float;
uniform sampler2D u_tex;
uniform float u_threshold;
varying vec4 v_color;
varying vec2 v_uv;
void main() {
    vec4 c = texture2D(u_tex, v_uv) * v_color;
    if (c.a <= u_threshold) discard;
    gl_FragColor = c;
})";

// Fixed attribute slots that link() binds by name, so the vertex pointers set in flush() suit
// whichever program is in use.
enum Attr { kPos = 0, kColor = 1, kUV = 2 };
// Indices are 16-bit, so a batch has to stay within 65536 vertices. 65532 is a multiple of 4, that
// is 16383 whole quads, and makes 65531 the highest index.
constexpr size_t kMaxVerts = 65532;

// Gives 0 after logging the driver's message. GL does not use 0 as a shader name, so link() can
// take it as the mark of failure.
unsigned compile(unsigned type, const char* src) {
    unsigned s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[512] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        log("GLRenderer: shader compile failed: %s", buf);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned link(const char* fs) {
    unsigned v = compile(GL_VERTEX_SHADER, kVertex), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    unsigned p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Bound locations take effect only at link time, so these calls have to precede glLinkProgram.
    glBindAttribLocation(p, kPos, "a_pos");
    glBindAttribLocation(p, kColor, "a_color");
    glBindAttribLocation(p, kUV, "a_uv");
    glLinkProgram(p);
    // Attached shaders are only flagged for deletion here; GL frees them once the program lets go
    // of them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        log("GLRenderer: program link failed");
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

Color4B Image::at(int x, int y) const {
    // Rows are stored top first while y counts from the bottom: in an image 960 high, y = 0 reads
    // row 959 and y = 959 reads row 0.
    int row = height - 1 - y;
    if (x < 0 || x >= width || row < 0 || row >= height) return {0, 0, 0, 0};
    const uint8_t* p = rgba.data() + (size_t(row) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Without a window the canvas is 640x960 and endFrame has nowhere to show it, since the surface
// size stays 0.
GLRenderer::GLRenderer(Window* window) : window_(window) {
    int w = 640, h = 960;
    if (window_) {
        Size s = window_->getDrawableSize();
        w = int(s.width);
        h = int(s.height);
    }
    init(w, h);
}

// A size of zero or less is stored as 0 and the canvas takes 640 or 960 in that direction.
// endFrame shows the frame only when both stored sizes are above 0.
GLRenderer::GLRenderer(int surfaceWidth, int surfaceHeight)
    : surfaceWidth_(surfaceWidth > 0 ? surfaceWidth : 0),
      surfaceHeight_(surfaceHeight > 0 ? surfaceHeight : 0) {
    init(surfaceWidth_ ? surfaceWidth_ : 640, surfaceHeight_ ? surfaceHeight_ : 960);
}

void GLRenderer::init(int w, int h) {
    // Room for 1024 quads of 4 vertices and 6 indices; bigger batches make the vectors grow.
    verts_.reserve(4096);
    indices_.reserve(6144);
    // Without a context glGeneration_ stays 0, so the first beginFrame that finds a live one sees
    // a different generation and creates the objects then.
    if (GLContextState::generation() == 0) {
        log("GLRenderer: no GL context");
        return;
    }
    createGLObjects(w, h);
}

void GLRenderer::createGLObjects(int w, int h) {
    // Names from an earlier context mean nothing in this one and cannot be deleted here.
    normal_ = alphaOnly_ = alphaTest_ = Program{};
    fbo_ = fbTexture_ = fbStencil_ = vbo_ = ibo_ = white_ = 0;
    current_ = nullptr;
    batchTex_ = 0;
    // Recorded even if creation fails below, so beginFrame tries again only in another context and
    // not on every frame.
    glGeneration_ = GLContextState::generation();
    valid_ = createPrograms() && createFramebuffer(w, h);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
}

GLRenderer::~GLRenderer() {
    // Deleting needs a live context, and in a later context the same numbers may name other
    // objects, so the names are simply dropped.
    if (GLContextState::generation() == 0 || GLContextState::generation() != glGeneration_) return;
    if (normal_.id) glDeleteProgram(normal_.id);
    if (alphaOnly_.id) glDeleteProgram(alphaOnly_.id);
    if (alphaTest_.id) glDeleteProgram(alphaTest_.id);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (fbTexture_) glDeleteTextures(1, &fbTexture_);
    if (fbStencil_) glDeleteRenderbuffers(1, &fbStencil_);
    if (white_) glDeleteTextures(1, &white_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
}

bool GLRenderer::createPrograms() {
    normal_.id = link(kFragment);
    alphaOnly_.id = link(kFragmentAlphaOnly);
    alphaTest_.id = link(kFragmentAlphaTest);
    if (!normal_.id || !alphaOnly_.id || !alphaTest_.id) return false;
    // Uniform values stay with their program, so scale and texture unit are set just once here.
    // u_threshold gives -1 for the two programs that lack it; setState sets it on alphaTest_
    // alone.
    for (Program* p : {&normal_, &alphaOnly_, &alphaTest_}) {
        p->uScale = glGetUniformLocation(p->id, "u_scale");
        p->uTex = glGetUniformLocation(p->id, "u_tex");
        p->uThreshold = glGetUniformLocation(p->id, "u_threshold");
        glUseProgram(p->id);
        glUniform2f(p->uScale, 2.0f / designSize_.width, 2.0f / designSize_.height);
        glUniform1i(p->uTex, 0);
    }
    return true;
}

// Leaves fbo_ bound and overwrites the stored names, so whoever replaces a canvas must delete the
// old objects first, as beginFrame does.
bool GLRenderer::createFramebuffer(int w, int h) {
    fbWidth_ = w;
    fbHeight_ = h;
    glGenTextures(1, &fbTexture_);
    glBindTexture(GL_TEXTURE_2D, fbTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps, which this texture lacks, and GLES2 needs
    // clamped edges for sizes that are not powers of two.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &fbStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, fbStencil_);
    // Eight stencil bits, one for each of the 8 layers beginStencil allows.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fbStencil_);
    GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (st != GL_FRAMEBUFFER_COMPLETE) {
        log("GLRenderer: framebuffer incomplete (0x%x)", st);
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // A texture made without data has undefined contents; after this clear, reading before the
    // first frame gives opaque black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    return true;
}

// Multiplying by white keeps the vertex colour, so flat shapes can share the textured path. Making
// the texture changes the binding, which flush() corrects by binding batchTex_ again.
unsigned GLRenderer::whiteTexture() {
    if (!white_) {
        const uint8_t px[4] = {255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    return white_;
}

void GLRenderer::beginFrame() {
    unsigned gen = GLContextState::generation();
    if (gen != 0 && gen != glGeneration_) {
        log("GLRenderer: new GL context; shaders and framebuffer made again");
        createGLObjects(fbWidth_ > 0 ? fbWidth_ : 640, fbHeight_ > 0 ? fbHeight_ : 960);
    }
    if (!valid_ || gen == 0) return;
    if (window_) {
        // A resized window gets a framebuffer of its new size (the canvas still fills it).
        Size ds = window_->getDrawableSize();
        if (int(ds.width) != fbWidth_ || int(ds.height) != fbHeight_) {
            // An empty size keeps the old canvas, because a framebuffer with an empty attachment
            // is not complete.
            if (ds.width > 0 && ds.height > 0) {
                glDeleteFramebuffers(1, &fbo_);
                glDeleteTextures(1, &fbTexture_);
                glDeleteRenderbuffers(1, &fbStencil_);
                fbo_ = fbTexture_ = fbStencil_ = 0;
                valid_ = createFramebuffer(int(ds.width), int(ds.height));
                // GL may hand out the deleted texture's name again, so the remembered binding must
                // not match it.
                batchTex_ = 0;
                if (!valid_) return;
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, fbWidth_, fbHeight_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    // glClear obeys the colour and stencil masks, so both are opened before it. The stencil mask
    // is closed afterwards so that ordinary drawing leaves the bits alone.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(clear_.r, clear_.g, clear_.b, clear_.a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glStencilMask(0);
    drawCalls_ = 0;
    stencil_.clear();
    activeMask_ = 0;
    writingStencil_ = false;
    // Forgetting program and texture makes the frame's first setState bind everything again,
    // whatever happened to the GL state between frames.
    current_ = nullptr;
    batchTex_ = 0;
    verts_.clear();
    indices_.clear();
    inFrame_ = true;
}

void GLRenderer::endFrame() {
    if (!valid_) return;
    // Queued triangles go out before the count is taken. Layers still open are then closed, which
    // restores the colour mask and ends the stencil test before the canvas is shown.
    flush();
    while (!stencil_.empty()) endStencil();
    lastFrameDrawCalls_ = drawCalls_;
    inFrame_ = false;
    if (present_ && window_ && !window_->isHeadless())
        presentToWindow();
    else if (present_ && surfaceWidth_ > 0 && surfaceHeight_ > 0)
        drawToDefaultFramebuffer(surfaceWidth_, surfaceHeight_);
    else
        glFlush();  // no swap marks the frame's end: without it the driver keeps every frame's buffers queued
}

void GLRenderer::presentToWindow() {
    Size ds = window_->getDrawableSize();
    drawToDefaultFramebuffer(int(ds.width), int(ds.height));
    window_->swapBuffers();
}

// The finished canvas stretched over framebuffer 0.
void GLRenderer::drawToDefaultFramebuffer(int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_STENCIL_TEST);
    // The canvas replaces what the surface held; with blending on, its alpha would let old
    // contents through.
    glDisable(GL_BLEND);
    useProgram(normal_);
    // Corners in triangle strip order. Row 0 of the canvas texture is its bottom row, so v = 0
    // belongs to y = 0 and no flip is needed.
    Vertex q[4] = {{{0, 0}, {255, 255, 255, 255}, {0, 0}},
                   {{designSize_.width, 0}, {255, 255, 255, 255}, {1, 0}},
                   {{0, designSize_.height}, {255, 255, 255, 255}, {0, 1}},
                   {{designSize_.width, designSize_.height}, {255, 255, 255, 255}, {1, 1}}};
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof q, q, GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kColor);
    glEnableVertexAttribArray(kUV);
    glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, pos));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void*)offsetof(Vertex, color));
    glVertexAttribPointer(kUV, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    glBindTexture(GL_TEXTURE_2D, fbTexture_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    // The canvas texture is bound now, so the next setState must bind its own. Binding fbo_ again
    // sends later drawing to the canvas, not the surface.
    batchTex_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Compares addresses, so setting current_ to null elsewhere forces a fresh glUseProgram.
void GLRenderer::useProgram(const Program& p) {
    if (current_ == &p) return;
    glUseProgram(p.id);
    current_ = &p;
}

void GLRenderer::setState(unsigned tex, BlendFunc blend, bool alphaOnly) {
    // The alpha test reads only alpha, which an alpha-only texture gives it as it is.
    const Program& want = (writingStencil_ && !stencil_.empty() && stencil_.back().threshold < 1.0f) ? alphaTest_
                          : alphaOnly                                                             ? alphaOnly_
                                                                                                  : normal_;
    // Programs without the test count as threshold 1. Two layers with thresholds 0.1 and 0.5 share
    // a program but not a batch, because the uniform differs.
    float threshold = &want == &alphaTest_ ? stencil_.back().threshold : 1.0f;
    if (tex != batchTex_ || !(blend == batchBlend_) || current_ != &want || threshold != batchThreshold_) {
        // Queued triangles carry no state of their own, so they must be drawn before any of it
        // changes.
        flush();
        useProgram(want);
        if (&want == &alphaTest_) glUniform1f(want.uThreshold, threshold);
        batchThreshold_ = threshold;
        glBindTexture(GL_TEXTURE_2D, tex);
        glBlendFunc(blend.src, blend.dst);
        batchTex_ = tex;
        batchBlend_ = blend;
    }
}

void GLRenderer::drawQuad(Texture* texture, const Vertex quad[4], BlendFunc blend) {
    // Corners come as bottom left, bottom right, top left, top right; the two triangles share the
    // edge from 1 to 2.
    static const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    drawTriangles(texture, quad, 4, idx, 6, blend);
}

void GLRenderer::drawTriangles(Texture* texture, const Vertex* verts, size_t count, const uint16_t* indices,
                               size_t indexCount, BlendFunc blend) {
    // A list with more vertices than one batch holds is dropped whole, not split.
    if (!valid_ || !inFrame_ || count == 0 || indexCount == 0 || count > kMaxVerts) return;
    unsigned tex = texture ? texture->getGLName() : 0;
    const bool alphaOnly = tex && texture->isAlphaOnly();
    if (!tex) tex = whiteTexture();
    setState(tex, blend, alphaOnly);
    // The state is already right for the new vertices, and this flush keeps it. With 65530 queued,
    // 4 more would make 65534, so they start a new batch.
    if (verts_.size() + count > kMaxVerts) flush();
    // Incoming indices count from the caller's own first vertex and must be below count. With 8
    // vertices queued, index 3 becomes 11.
    auto base = uint16_t(verts_.size());
    verts_.insert(verts_.end(), verts, verts + count);
    for (size_t i = 0; i < indexCount; ++i) indices_.push_back(uint16_t(base + indices[i]));
}

void GLRenderer::drawSolidRect(const Rect& r, const AffineTransform& t, Color4F color) {
    Color4B c = toColor4B(color);
    Vertex q[4] = {{t.apply({r.getMinX(), r.getMinY()}), c, {0, 0}},
                   {t.apply({r.getMaxX(), r.getMinY()}), c, {1, 0}},
                   {t.apply({r.getMinX(), r.getMaxY()}), c, {0, 1}},
                   {t.apply({r.getMaxX(), r.getMaxY()}), c, {1, 1}}};
    drawQuad(nullptr, q);
}

void GLRenderer::drawSolidPolygon(const Vec2* points, size_t count, const AffineTransform& t, Color4F color) {
    if (count < 3 || count > kMaxVerts) return;
    Color4B c = toColor4B(color);
    std::vector<Vertex> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = {t.apply(points[i]), c, {0, 0}};
    std::vector<uint16_t> idx;
    idx.reserve((count - 2) * 3);
    // Each step adds the triangle (0, i, i + 1), so 5 points give 0-1-2, 0-2-3 and 0-3-4, which is
    // 9 indices. The fan covers the shape properly only if it is convex.
    for (size_t i = 1; i + 1 < count; ++i) {
        idx.push_back(0);
        idx.push_back(uint16_t(i));
        idx.push_back(uint16_t(i + 1));
    }
    drawTriangles(nullptr, v.data(), v.size(), idx.data(), idx.size());
}

// Draws the queue with the program, blend and masks GL holds at this moment, so code that changes
// any of these has to flush first.
void GLRenderer::flush() {
    if (indices_.empty()) {
        verts_.clear();
        return;
    }
    // Uploads of textures met after this batch began may have bound theirs.
    glBindTexture(GL_TEXTURE_2D, batchTex_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts_.size() * sizeof(Vertex)), verts_.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * 2), indices_.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(kPos);
    glEnableVertexAttribArray(kColor);
    glEnableVertexAttribArray(kUV);
    glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, pos));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), (void*)offsetof(Vertex, color));
    glVertexAttribPointer(kUV, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
    // With an element buffer bound the last argument is an offset into it, so null means its first
    // index.
    glDrawElements(GL_TRIANGLES, GLsizei(indices_.size()), GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    verts_.clear();
    indices_.clear();
}

// After false no layer was opened, and the caller must skip beginClippedContent and endStencil as
// well: both act on the topmost layer, which would be an outer one.
bool GLRenderer::beginStencil(float alphaThreshold, bool inverted) {
    if (!valid_ || !inFrame_ || stencil_.size() >= 8) return false;
    flush();
    // Each depth has its own bit: 1 for the first layer, 2 for the second, 128 for the eighth.
    // parent holds the bits that already clip.
    unsigned bit = 1u << stencil_.size();
    unsigned parent = activeMask_;
    glEnable(GL_STENCIL_TEST);
    // Reset this layer's bit everywhere, then mark the stencil's shape.
    glStencilMask(bit);
    // The stencil mask limits the clear to this layer's bit, so outer shapes survive. An inverted
    // layer starts with the bit set and drawing removes it; otherwise it starts at 0 and drawing
    // sets it.
    glClearStencil(inverted ? 0xFF : 0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // The test compares parent bits only, while GL_REPLACE writes the reference through the
    // one-bit mask. In a second layer parent is 1 and bit is 2: the reference is 3, or 1 when
    // inverted, and only pixels inside the first shape get their second bit changed.
    glStencilFunc(GL_EQUAL, GLint(parent | (inverted ? 0 : bit)), parent);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    stencil_.push_back({alphaThreshold, inverted});
    writingStencil_ = true;
    current_ = nullptr;
    return true;
}

void GLRenderer::beginClippedContent() {
    if (stencil_.empty()) return;
    // The queued shape has to be drawn while colour writes are still off, or it would show up in
    // the picture.
    flush();
    activeMask_ |= 1u << (stencil_.size() - 1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0);
    // Content passes where the bits of all active layers are set, for two layers a mask of 3.
    // Inversion needs no case here, as beginStencil has put it into the bits.
    glStencilFunc(GL_EQUAL, GLint(activeMask_), activeMask_);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    writingStencil_ = false;
    current_ = nullptr;
}

void GLRenderer::endStencil() {
    if (stencil_.empty()) return;
    flush();
    stencil_.pop_back();
    // Keeps the bits of the layers that remain: one left gives mask 1, none gives 0. The old bit
    // may stay in the buffer, because beginStencil resets it before use.
    activeMask_ &= (1u << stencil_.size()) - 1;
    writingStencil_ = false;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0);
    current_ = nullptr;
    if (stencil_.empty()) {
        glDisable(GL_STENCIL_TEST);
    } else {
        glStencilFunc(GL_EQUAL, GLint(activeMask_), activeMask_);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
}

// Use out only after true: its size is set before scaling, so a failed scale leaves it with the
// new size and the old pixels.
bool GLRenderer::readFrame(Image& out) {
    if (!valid_) return false;
    flush();
    std::vector<uint8_t> raw(size_t(fbWidth_) * fbHeight_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fbWidth_, fbHeight_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL rows run bottom to top; images top to bottom.
    std::vector<uint8_t> flipped(raw.size());
    size_t row = size_t(fbWidth_) * 4;
    for (int y = 0; y < fbHeight_; ++y)
        std::memcpy(flipped.data() + size_t(y) * row, raw.data() + size_t(fbHeight_ - 1 - y) * row, row);
    int dw = int(designSize_.width), dh = int(designSize_.height);
    out.width = dw;
    out.height = dh;
    if (fbWidth_ == dw && fbHeight_ == dh) {
        out.rgba = std::move(flipped);
        return true;
    }
    // The surface borrows the memory of flipped, which therefore has to live until src is freed.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(flipped.data(), fbWidth_, fbHeight_, 32, int(row),
                                                          SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_RGBA32);
    bool ok = src && dst && SDL_BlitScaled(src, nullptr, dst, nullptr) == 0;
    if (ok) {
        out.rgba.resize(size_t(dw) * dh * 4);
        SDL_LockSurface(dst);
        // Copied row by row because SDL may pad its rows, making pitch larger than dw * 4.
        for (int y = 0; y < dh; ++y)
            std::memcpy(out.rgba.data() + size_t(y) * dw * 4, static_cast<uint8_t*>(dst->pixels) + size_t(y) * dst->pitch,
                        size_t(dw) * 4);
        SDL_UnlockSurface(dst);
    }
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
    return ok;
}

bool GLRenderer::saveScreenshot(const std::string& path) {
    Image img;
    if (!readFrame(img)) {
        log("GLRenderer: cannot read the frame for \"%s\"", path.c_str());
        return false;
    }
    // A display ignores the framebuffer's alpha; so does the picture of it.
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(img.width);
    out.height = png_uint_32(img.height);
    out.format = PNG_FORMAT_RGBA;
    // The stride counts components, 4 to a pixel, and a positive one means the top row comes
    // first, which is how readFrame delivers them.
    const bool ok = png_image_write_to_file(&out, path.c_str(), 0, img.rgba.data(), img.width * 4, nullptr) != 0;
    if (!ok) log("GLRenderer: cannot write screenshot \"%s\": %s", path.c_str(), out.message);
    png_image_free(&out);
    return ok;
}

}  // namespace ve
