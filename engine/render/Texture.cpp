/*
 * Holds one image as CPU pixels, as a GL texture, or as both, and moves it between the two on
 * demand. Files are decoded by PngDecoder, or by SDL_image when that cannot open them, into
 * tightly packed RGBA; the create functions wrap such buffers, and getGLName uploads them at the
 * first draw. The context generation stored with the GL name tells whether that name still belongs
 * to the current context. Edits go to the CPU pixels and are noted as dirty rows, a changed height
 * or a parameter flag, which the next getGLName call settles.
 */
#include "engine/render/Texture.h"

#include <SDL.h>
#include <GLES2/gl2.h>
#ifdef VESMORA_SDL_IMAGE_LAZY
#include <dlfcn.h>
#else
#include <SDL_image.h>
#endif

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/GLContextState.h"
#include "engine/render/PngDecoder.h"

namespace ve {

namespace {

// Pictures other than PNG (none ship; a server may send one) go through
// SDL_image. On the desktop it is loaded by the first such picture, so it and
// the codecs it links (JPEG, TIFF, WebP) are not mapped at launch.
SDL_Surface* loadOtherImage(const std::string& path) {
#ifdef VESMORA_SDL_IMAGE_LAZY
    using Load = SDL_Surface* (*)(const char*);
    // A static local is initialised once, even with several threads calling, so a failed load is
    // logged once and remembered as null. The library handle is not closed, which keeps the
    // function pointer valid.
    static const Load load = [] {
        void* lib = ::dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        Load f = lib ? reinterpret_cast<Load>(::dlsym(lib, "IMG_Load")) : nullptr;
        if (!f) log("Texture: SDL_image cannot be loaded (%s); only PNG pictures decode", ::dlerror());
        return f;
    }();
    return load ? load(path.c_str()) : nullptr;
#else
    return IMG_Load(path.c_str());
#endif
}

// Rows are copied one at a time because a surface's pitch may exceed width x 4; the output has no
// padding.
void copyRows(const SDL_Surface* s, std::vector<uint8_t>& out) {
    out.resize(size_t(s->w) * s->h * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + size_t(y) * s->w * 4, static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch,
                    size_t(s->w) * 4);
}

// Leaves `src` to the caller. The dimensions are written even when the conversion fails, so only
// the return value tells whether `out` is usable.
bool surfaceToRGBA(SDL_Surface* src, int& w, int& h, std::vector<uint8_t>& out) {
    w = src->w;
    h = src->h;
    // A surface that must be locked has no directly readable pixels, so it takes the conversion
    // path even when its format already matches.
    if (src->format->format == SDL_PIXELFORMAT_RGBA32 && !SDL_MUSTLOCK(src)) {
        copyRows(src, out);
        return true;
    }
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
    if (!conv) return false;
    SDL_LockSurface(conv);
    copyRows(conv, out);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    return true;
}

}  // namespace

bool Texture::decodeFile(const std::string& fullPath, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (fullPath.empty()) return false;
    PngDecoder png;
    if (png.open(fullPath)) {
        // Straight into the buffer that is uploaded: no decoded copy besides it.
        rgba.resize(size_t(png.width()) * png.height() * 4);
        // A PNG that opens but breaks off while being read counts as a failure and is not retried
        // through SDL_image. The swap gives the memory back, where clear() would keep the
        // capacity.
        if (!png.readRows(rgba.data(), png.height())) {
            std::vector<uint8_t>().swap(rgba);
            return false;
        }
        width = png.width();
        height = png.height();
        return true;
    }
    SDL_Surface* s = loadOtherImage(fullPath);
    if (!s) return false;
    bool ok = surfaceToRGBA(s, width, height, rgba);
    SDL_FreeSurface(s);
    return ok && width > 0 && height > 0;
}

Texture* Texture::createWithFile(const std::string& fullPath) {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!decodeFile(fullPath, w, h, px)) {
        log("Texture: cannot decode image \"%s\"", fullPath.c_str());
        return nullptr;
    }
    return createWithDecodedFile(w, h, std::move(px), fullPath);
}

// `rgba` has to be what `fullPath` decodes to: with a path set, the pixels are dropped after
// upload and read from that file again for a new context. With an empty path they are kept.
Texture* Texture::createWithDecodedFile(int width, int height, std::vector<uint8_t> rgba,
                                        const std::string& fullPath) {
    Texture* t = createAutoreleased<Texture>(width, height, std::move(rgba), fullPath);
    if (t) t->fromFile_ = !fullPath.empty();
    return t;
}

Texture* Texture::createWithPixels(int width, int height, const uint8_t* rgba, const std::string& name) {
    if (width <= 0 || height <= 0 || !rgba) return nullptr;
    std::vector<uint8_t> px(rgba, rgba + size_t(width) * height * 4);
    return createAutoreleased<Texture>(width, height, std::move(px), name);
}

Texture* Texture::createWithAlpha(int width, int height, const uint8_t* alpha, const std::string& name) {
    if (width <= 0 || height <= 0 || !alpha) return nullptr;
    // Created without pixels because init accepts only four bytes per pixel: 64 bytes of coverage
    // for an 8 x 8 image would be refused, as it expects 256. The coverage is filled in
    // afterwards.
    Texture* t = createAutoreleased<Texture>(width, height, std::vector<uint8_t>(), name);
    if (!t) return nullptr;
    t->alphaOnly_ = true;
    t->pixels_.assign(alpha, alpha + size_t(width) * height);
    return t;
}

Texture* Texture::createWithSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface) return nullptr;
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!surfaceToRGBA(surface, w, h, px)) return nullptr;
    return createAutoreleased<Texture>(w, h, std::move(px), name);
}

Texture* Texture::createStreamed(int width, int height, const std::string& fullPath) {
    if (width <= 0 || height <= 0 || fullPath.empty()) return nullptr;
    Texture* t = createAutoreleased<Texture>(width, height, std::vector<uint8_t>(), fullPath);
    // Marked as from a file at once, so a new context can be served by decoding the whole file,
    // whatever slices had arrived.
    if (t) t->fromFile_ = true;
    return t;
}

void Texture::streamRows(int y, int rows, const uint8_t* rgba) {
    if (!rgba || y < 0 || rows <= 0 || y + rows > height_) return;
    unsigned gen = GLContextState::generation();
    // Once slices have begun to gather in CPU memory, later ones join them there even if a context
    // has appeared since; getGLName then uploads them together.
    if (gen != 0 && pixels_.empty()) {
        if (glName_ && glGeneration_ != gen) return;  // the context changed mid-way: decoded again when drawn
        if (!glName_) {
            glGenTextures(1, &glName_);
            glBindTexture(GL_TEXTURE_2D, glName_);
            // Null data only reserves storage; the contents are undefined until the slices fill
            // them.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            setUploadParameters();
            glGeneration_ = gen;
            // Without this, getGLName would see a height mismatch and specify the image again from
            // the empty pixels_.
            glHeight_ = height_;
        }
        glBindTexture(GL_TEXTURE_2D, glName_);
        // Rows are tightly packed, while GL's default alignment of 4 would expect padding after
        // rows whose byte length is not a multiple of 4.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width_, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return;
    }
    if (pixels_.empty()) pixels_.resize(size_t(width_) * height_ * 4);
    std::memcpy(pixels_.data() + size_t(y) * width_ * 4, rgba, size_t(rows) * width_ * 4);
}

void Texture::setUploadParameters() {
    GLint f = linear_ ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    paramsDirty_ = false;
}

bool Texture::init(int width, int height, std::vector<uint8_t> rgba, const std::string& name) {
    if (width <= 0 || height <= 0) return false;
    // Empty pixels: a streamed texture, filled later.
    if (!rgba.empty() && rgba.size() != size_t(width) * height * 4) return false;
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    name_ = name;
    return true;
}

Texture::~Texture() {
    // A name from an earlier context may by now denote some other texture in the current one, so
    // it is deleted only when the generations match.
    if (glName_ && glGeneration_ == GLContextState::generation()) glDeleteTextures(1, &glName_);
}

Color4B Texture::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return {0, 0, 0, 0};
    if (alphaOnly_) return {255, 255, 255, pixels_[size_t(y) * width_ + x]};
    const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Texture::setAntiAliasTexParameters() {
    linear_ = true;
    // Only a flag is set here, so the filter can be chosen without a context; getGLName applies
    // it.
    paramsDirty_ = true;
}

void Texture::setAliasTexParameters() {
    linear_ = false;
    paramsDirty_ = true;
}

void Texture::updateRegion(int x, int y, int w, int h, const uint8_t* rgba, int pitch) {
    if (!rgba || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return;
    // A texture changed in place can no longer be decoded again from its file: it keeps its pixels.
    if (pixels_.empty() && !reloadPixels()) return;
    // Clearing this also keeps removeUnusedTextures from dropping the edited texture, since its
    // file no longer matches it.
    fromFile_ = false;
    const size_t bpp = size_t(getBytesPerPixel());
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels_.data() + (size_t(y + row) * width_ + x) * bpp, rgba + size_t(row) * pitch, size_t(w) * bpp);
    // An empty range is replaced, otherwise the two are merged into one span. Rows 10 to 13 and
    // then 30 to 31 give [10, 32), so 22 rows are uploaded, unchanged ones included.
    if (dirtyY1_ <= dirtyY0_) {
        dirtyY0_ = y;
        dirtyY1_ = y + h;
    } else {
        dirtyY0_ = std::min(dirtyY0_, y);
        dirtyY1_ = std::max(dirtyY1_, y + h);
    }
}

bool Texture::growHeight(int height) {
    // The width stays the same, so each old row keeps its byte offset and the new zeroed rows
    // simply follow. Textures from files are refused because their size must match what the file
    // decodes to.
    if (height <= height_ || fromFile_ || pixels_.empty()) return false;
    pixels_.resize(size_t(width_) * height * size_t(getBytesPerPixel()), 0);
    height_ = height;
    return true;
}

// A streamed texture counts as uploaded from its first slice on, before the remaining rows have
// arrived.
bool Texture::isUploaded() const { return glName_ && glGeneration_ == GLContextState::generation(); }

// Must run where the GL context is current. It may leave this texture bound to GL_TEXTURE_2D, but
// does not do so when nothing needs updating, so callers bind the returned name themselves.
unsigned Texture::getGLName() {
    unsigned gen = GLContextState::generation();
    if (gen == 0) return 0;
    if (glName_ && glGeneration_ == gen) {
        if (paramsDirty_) {
            glBindTexture(GL_TEXTURE_2D, glName_);
            GLint f = linear_ ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
            paramsDirty_ = false;
        }
        const GLenum format = alphaOnly_ ? GL_ALPHA : GL_RGBA;
        // The GL storage cannot be extended, so a grown texture is specified again whole. That
        // covers pending dirty rows too, hence the reset.
        if (glHeight_ != height_) {
            glBindTexture(GL_TEXTURE_2D, glName_);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width_, height_, 0, format, GL_UNSIGNED_BYTE, pixels_.data());
            glHeight_ = height_;
            dirtyY0_ = dirtyY1_ = 0;
        }
        // Full-width rows are sent because OpenGL ES 2.0 has no unpack row length with which to
        // pick a narrower block out of pixels_.
        if (dirtyY1_ > dirtyY0_) {
            glBindTexture(GL_TEXTURE_2D, glName_);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyY0_, width_, dirtyY1_ - dirtyY0_, format, GL_UNSIGNED_BYTE,
                            pixels_.data() + size_t(dirtyY0_) * width_ * size_t(getBytesPerPixel()));
            dirtyY0_ = dirtyY1_ = 0;
        }
        return glName_;
    }
    // A name from an earlier context is meaningless now; upload afresh.
    glName_ = 0;
    // On failure the name stays 0, so the next call tries the decode again.
    if (pixels_.empty() && !reloadPixels()) return 0;
    glGenTextures(1, &glName_);
    glBindTexture(GL_TEXTURE_2D, glName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = alphaOnly_ ? GL_ALPHA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width_, height_, 0, format, GL_UNSIGNED_BYTE, pixels_.data());
    setUploadParameters();
    glGeneration_ = gen;
    glHeight_ = height_;
    dirtyY0_ = dirtyY1_ = 0;
    // glTexImage2D has copied the data by the time it returns, so the buffer can go. Textures not
    // from a file keep theirs, as it is their only source for a new context or for later edits.
    if (fromFile_) std::vector<uint8_t>().swap(pixels_);  // GL holds them now
    return glName_;
}

bool Texture::reloadPixels() {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // A file whose dimensions have changed is rejected, because texture rectangles already
    // computed from the old size would no longer fit.
    if (!fromFile_ || !decodeFile(name_, w, h, px) || w != width_ || h != height_) {
        log("Texture: cannot decode image \"%s\" again", name_.c_str());
        return false;
    }
    pixels_ = std::move(px);
    return true;
}

}  // namespace ve
