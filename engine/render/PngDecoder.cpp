/*
 * Decodes PNG files through libpng into 8-bit RGBA rows. open() checks the signature, reads the
 * header and sets up the conversions; readRows() then continues from nextRow_ until height_ is
 * reached. libpng reports errors by jumping back to the latest setjmp, so both methods set their
 * own and answer a failure with close(), which frees everything and leaves png_ null so that
 * further reads are refused.
 */
#include "engine/render/PngDecoder.h"

#include <png.h>

namespace ve {

namespace {

// libpng requires that an error handler does not return; the 1 makes setjmp yield non-zero and
// enter the failure branch.
[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

constexpr png_uint_32 kMaxSide = 16384;

}  // namespace

PngDecoder::~PngDecoder() { close(); }

void PngDecoder::close() {
    if (png_) {
        auto png = static_cast<png_structp>(png_);
        auto info = static_cast<png_infop>(info_);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    png_ = info_ = nullptr;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    width_ = height_ = 0;
}

// Nothing with a destructor lives in these frames: a libpng error longjmps back
// into them.
bool PngDecoder::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    unsigned char sig[8] = {};
    if (std::fread(sig, 1, sizeof sig, file_) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
        close();
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Stored before setjmp so that close() can free both structs after a jump.
    png_ = png;
    info_ = info;
    // The test of info comes first because png, and with it the jump buffer, may be null.
    if (!info || setjmp(png_jmpbuf(png))) {
        close();
        return false;
    }
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_init_io(png, file_);
    // The signature bytes were already read from the file above, so libpng must not expect them
    // again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // The conversions must be set before png_read_update_info, which applies them to the reported
    // row size. A 16-bit grey pixel is stripped to one byte, widened to three and given an opaque
    // filler: four bytes.
    if (depth == 16) png_set_strip_16(png);
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    passes_ = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || png_get_rowbytes(png, info) != size_t(w) * 4) {
        close();
        return false;
    }
    width_ = int(w);
    height_ = int(h);
    nextRow_ = 0;
    return true;
}

bool PngDecoder::readRows(uint8_t* out, int rows) {
    auto png = static_cast<png_structp>(png_);
    // A refused request changes nothing. With 100 rows, reads of 40 and 40 leave 20, so a third
    // read of 40 fails here.
    if (!png || !out || rows <= 0 || nextRow_ + rows > height_ || (passes_ > 1 && rows != height_)) return false;
    // The jump point from open() died with its frame, so this call needs its own.
    if (setjmp(png_jmpbuf(png))) {
        close();
        return false;
    }
    const size_t stride = size_t(width_) * 4;
    // Each interlace pass goes over the same rows again and adds its pixels to those already in
    // out, hence the need for the whole image in one call.
    for (int pass = 0; pass < passes_; ++pass)
        for (int y = 0; y < rows; ++y) png_read_row(png, out + size_t(y) * stride, nullptr);
    nextRow_ += rows;
    return true;
}

}  // namespace ve
