#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <GLES2/gl2.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/GLContextState.h"

namespace ve {

namespace {

void copyRows(const SDL_Surface* s, std::vector<uint8_t>& out) {
    out.resize(size_t(s->w) * s->h * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + size_t(y) * s->w * 4, static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch,
                    size_t(s->w) * 4);
}

bool surfaceToRGBA(SDL_Surface* src, int& w, int& h, std::vector<uint8_t>& out) {
    w = src->w;
    h = src->h;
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

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// libpng writes the rows straight into the buffer that is uploaded, with the
// same expansions SDL_image makes (no gamma change), so the pixels are the same.
// Nothing with a destructor lives in this frame: a decode error longjmps here.
bool decodePng(FILE* f, int& w, int& h, std::vector<uint8_t>& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, 16384, 16384);
    png_init_io(png, f);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row size");
    out.resize(size_t(width) * height * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out.data() + size_t(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    w = int(width);
    h = int(height);
    return true;
}

// Null when the file is not a PNG (or cannot be opened); positioned past the signature.
FILE* openPng(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    unsigned char sig[8] = {};
    if (std::fread(sig, 1, sizeof sig, f) == sizeof sig && png_sig_cmp(sig, 0, sizeof sig) == 0) return f;
    std::fclose(f);
    return nullptr;
}

}  // namespace

bool Texture::decodeFile(const std::string& fullPath, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (fullPath.empty()) return false;
    if (FILE* f = openPng(fullPath)) {
        bool ok = decodePng(f, width, height, rgba);
        std::fclose(f);
        if (!ok) std::vector<uint8_t>().swap(rgba);
        return ok;
    }
    SDL_Surface* s = IMG_Load(fullPath.c_str());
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

Texture* Texture::createWithSurface(SDL_Surface* surface, const std::string& name) {
    if (!surface) return nullptr;
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!surfaceToRGBA(surface, w, h, px)) return nullptr;
    return createAutoreleased<Texture>(w, h, std::move(px), name);
}

bool Texture::init(int width, int height, std::vector<uint8_t> rgba, const std::string& name) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4) return false;
    width_ = width;
    height_ = height;
    pixels_ = std::move(rgba);
    name_ = name;
    return true;
}

Texture::~Texture() {
    if (glName_ && glGeneration_ == GLContextState::generation()) glDeleteTextures(1, &glName_);
}

Color4B Texture::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return {0, 0, 0, 0};
    const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

void Texture::setAntiAliasTexParameters() {
    linear_ = true;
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
    fromFile_ = false;
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels_.data() + (size_t(y + row) * width_ + x) * 4, rgba + size_t(row) * pitch, size_t(w) * 4);
    if (dirtyY1_ <= dirtyY0_) {
        dirtyY0_ = y;
        dirtyY1_ = y + h;
    } else {
        dirtyY0_ = std::min(dirtyY0_, y);
        dirtyY1_ = std::max(dirtyY1_, y + h);
    }
}

bool Texture::isUploaded() const { return glName_ && glGeneration_ == GLContextState::generation(); }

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
        if (dirtyY1_ > dirtyY0_) {
            glBindTexture(GL_TEXTURE_2D, glName_);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyY0_, width_, dirtyY1_ - dirtyY0_, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels_.data() + size_t(dirtyY0_) * width_ * 4);
            dirtyY0_ = dirtyY1_ = 0;
        }
        return glName_;
    }
    // A name from an earlier context is meaningless now; upload afresh.
    glName_ = 0;
    if (pixels_.empty() && !reloadPixels()) return 0;
    glGenTextures(1, &glName_);
    glBindTexture(GL_TEXTURE_2D, glName_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    GLint f = linear_ ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGeneration_ = gen;
    paramsDirty_ = false;
    dirtyY0_ = dirtyY1_ = 0;
    if (fromFile_) std::vector<uint8_t>().swap(pixels_);  // GL holds them now
    return glName_;
}

bool Texture::reloadPixels() {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!fromFile_ || !decodeFile(name_, w, h, px) || w != width_ || h != height_) {
        log("Texture: cannot decode image \"%s\" again", name_.c_str());
        return false;
    }
    pixels_ = std::move(px);
    return true;
}

}  // namespace ve
