#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ve {

// Reads a PNG file as RGBA8 rows, top to bottom, straight into the caller's
// buffer, with SDL_image's expansions (palette, grey, tRNS, 16 bits stripped,
// no gamma change). Rows can be read in slices, so a large image never needs a
// whole decoded copy besides its destination. Thread-safe per instance.
class PngDecoder {
public:
    PngDecoder() = default;
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // False when the file cannot be opened, is not a PNG or its header is bad.
    bool open(const std::string& path);
    int width() const { return width_; }
    int height() const { return height_; }
    // An interlaced file is read whole: one readRows of every row.
    bool isInterlaced() const { return passes_ > 1; }
    // The next `rows` rows into `out` (rows x width x 4 bytes). False on a
    // decode error, after which nothing more can be read.
    bool readRows(uint8_t* out, int rows);

private:
    void close();

    FILE* file_ = nullptr;
    void* png_ = nullptr;   // png_structp
    void* info_ = nullptr;  // png_infop
    int width_ = 0, height_ = 0;
    int passes_ = 1;
    int nextRow_ = 0;
};

}  // namespace ve
