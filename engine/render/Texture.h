#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

struct SDL_Surface;

namespace ve {

// An RGBA8 (or one-channel alpha) image handed to GL only when first drawn, so textures, sprites and
// labels can be built in tests that have no GL context. A texture decoded from
// a file lets its CPU pixels go once uploaded and decodes the file again for a
// new context; made from pixels it keeps them (nothing to decode again from).
// Pixel rows run top to bottom; texture rectangles measure y from the top.
class Texture : public Ref {
public:
    // Decodes an image file (full path). Null and one log line when it cannot be read.
    static Texture* createWithFile(const std::string& fullPath);
    // Copies tightly packed RGBA8 pixels.
    static Texture* createWithPixels(int width, int height, const uint8_t* rgba,
                                     const std::string& name = "");
    // Copies tightly packed 8-bit coverage: an alpha-only texture (GL_ALPHA), drawn
    // in the vertex colour. Its pixels read as white with that alpha.
    static Texture* createWithAlpha(int width, int height, const uint8_t* alpha, const std::string& name = "");
    // Copies any SDL surface (converted to RGBA8).
    static Texture* createWithSurface(SDL_Surface* surface, const std::string& name = "");

    // Pixels decoded from `fullPath` (by decodeFile), taken over without a copy.
    static Texture* createWithDecodedFile(int width, int height, std::vector<uint8_t> rgba,
                                          const std::string& fullPath);

    // A texture of `fullPath` whose rows arrive in slices through streamRows (the
    // async loader's large images): with a GL context each slice goes straight to
    // GL, so no whole CPU copy ever exists; without one they gather in CPU memory.
    static Texture* createStreamed(int width, int height, const std::string& fullPath);
    void streamRows(int y, int rows, const uint8_t* rgba);

    // Thread-safe decode, used by the async loader's worker.
    static bool decodeFile(const std::string& fullPath, int& width, int& height,
                           std::vector<uint8_t>& rgba);

    Texture() = default;
    ~Texture() override;
    bool init(int width, int height, std::vector<uint8_t> rgba, const std::string& name);

    bool isAlphaOnly() const { return alphaOnly_; }
    int getBytesPerPixel() const { return alphaOnly_ ? 1 : 4; }
    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return {float(width_), float(height_)}; }
    const std::string& getPath() const { return name_; }
    // Empty once a texture decoded from a file is uploaded.
    const std::vector<uint8_t>& getPixels() const { return pixels_; }
    bool hasPixels() const { return !pixels_.empty(); }
    // Decoded from the file named by getPath(), which can decode it again.
    bool isFromFile() const { return fromFile_; }
    // Out-of-range reads, and reads once the pixels went to GL, give transparent black.
    Color4B getPixel(int x, int y) const;

    // Replaces a w x h block at (x, y) (rows of `pitch` bytes, pixels of this
    // texture's format); GL gets it at the next draw.
    void updateRegion(int x, int y, int w, int h, const uint8_t* rgba, int pitch);
    // A texture made from pixels grows taller, its new rows transparent; what it
    // holds keeps its place (y from the top). GL gets it whole at the next draw.
    bool growHeight(int height);

    // Linear filtering (default) or nearest.
    void setAntiAliasTexParameters();
    void setAliasTexParameters();

    // GL texture name in the current context, uploading on first use. 0 without a context.
    unsigned getGLName();
    bool isUploaded() const;

private:
    bool reloadPixels();
    void setUploadParameters();

    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::string name_;
    bool fromFile_ = false;  // pixels can be decoded again from name_
    bool alphaOnly_ = false;
    int glHeight_ = 0;  // rows GL's copy was made with
    unsigned glName_ = 0;
    unsigned glGeneration_ = 0;
    bool linear_ = true;
    bool paramsDirty_ = false;
    int dirtyY0_ = 0, dirtyY1_ = 0;  // rows changed since the last upload
};

}  // namespace ve
