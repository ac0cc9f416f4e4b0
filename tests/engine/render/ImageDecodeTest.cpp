/*
 * Checks Texture::decodeFile against SDL_image: both decode the same file, and the sizes and all
 * the RGBA bytes must agree. The inputs are the PNGs under resources, PNGs written here by libpng
 * in other pixel layouts, a cut file and a text file that must be refused, and a BMP whose colour
 * is known. Scratch files live in a TempDir that goes with its test. No test here asks for the
 * renderer, since decoding fills a plain byte vector.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <filesystem>

#include "RenderTestSupport.h"

using namespace ve;
using namespace ve::test;

namespace {

// What SDL_image makes of the file, as tightly packed RGBA8.
bool referenceDecode(const std::string& path, int& w, int& h, std::vector<uint8_t>& out) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return false;
    // RGBA32 fixes the order of the bytes in memory, not of the bits in a word, so they compare
    // directly on either endianness.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) return false;
    w = c->w;
    h = c->h;
    out.resize(size_t(w) * h * 4);
    // Row by row, because a surface's pitch may be larger than w * 4.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * w * 4, static_cast<uint8_t*>(c->pixels) + size_t(y) * c->pitch,
                    size_t(w) * 4);
    SDL_FreeSurface(c);
    return true;
}

// An ASSERT here leaves only this helper, so a caller's loop goes on to its next file; the path in
// each message tells which one failed.
void expectSameAsReference(const std::string& path) {
    int w = 0, h = 0, rw = 0, rh = 0;
    std::vector<uint8_t> px, ref;
    ASSERT_TRUE(Texture::decodeFile(path, w, h, px)) << path;
    ASSERT_TRUE(referenceDecode(path, rw, rh, ref)) << path;
    EXPECT_EQ(w, rw) << path;
    EXPECT_EQ(h, rh) << path;
    EXPECT_TRUE(px == ref) << path;
}

}  // namespace

TEST(ImageDecode, EveryShippedPngDecodesAsSdlImageDecodesIt) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(VESMORA_SOURCE_DIR) + "/resources"))
        if (e.path().extension() == ".png") {
            expectSameAsReference(e.path().string());
            ++n;
        }
    // Without this a walk that finds no PNG would pass with nothing checked.
    EXPECT_GT(n, 0);
}

TEST(ImageDecode, OtherPngColourTypesComeOutAsRgba) {
    TempDir dir;
    const int w = 7, h = 5;  // odd sizes: rows of the smaller formats are not 4-byte multiples
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    // The cast wraps at 256: the bytes run 11, 48, 85, 122 and the eighth is 270 - 256 = 14. Alpha
    // varies like the other channels.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 11);
    struct Case {
        const char* name;
        png_uint_32 format;
    } cases[] = {{"gray", PNG_FORMAT_GRAY}, {"gray_alpha", PNG_FORMAT_GA}, {"rgb", PNG_FORMAT_RGB},
                 {"bgra", PNG_FORMAT_BGRA}, {"rgb16", PNG_FORMAT_LINEAR_RGB}};
    for (const auto& c : cases) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = w;
        img.height = h;
        img.format = PNG_FORMAT_RGBA;
        // The RGBA pixels through libpng's own conversion into the case's layout, then written.
        png_alloc_size_t size = 0;
        // With a null buffer the call only reports the size needed; the second call writes.
        ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr));
        std::vector<uint8_t> mem(size);
        ASSERT_TRUE(png_image_write_to_memory(&img, mem.data(), &size, 0, rgba.data(), 0, nullptr));
        png_image rd{};
        rd.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&rd, mem.data(), size));
        // Must be set between begin and finish: finish_read converts to this layout, and
        // PNG_IMAGE_SIZE depends on it. For rgb16 it gives 7 * 5 * 3 * 2 = 210 bytes.
        rd.format = c.format;
        std::vector<uint8_t> buf(PNG_IMAGE_SIZE(rd));
        ASSERT_TRUE(png_image_finish_read(&rd, nullptr, buf.data(), 0, nullptr)) << c.name;
        std::string path = (dir.path / (std::string(c.name) + ".png")).string();
        ASSERT_TRUE(png_image_write_to_file(&rd, path.c_str(), 0, buf.data(), 0, nullptr)) << c.name;
        expectSameAsReference(path);
    }
}

TEST(ImageDecode, TruncatedOrForeignFilesFailCleanly) {
    TempDir dir;
    std::string full = std::string(VESMORA_SOURCE_DIR) + "/resources/GameFrame/beijing.png";
    FILE* f = std::fopen(full.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string head(4096, '\0');
    // Keeps only what was read. The picture has to be longer than 4096 bytes, or "cut.png" would
    // be a complete file.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fclose(f);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    for (const std::string& path : {dir.file("cut.png", head), dir.file("text.png", "not an image")}) {
        EXPECT_FALSE(Texture::decodeFile(path, w, h, px)) << path;
        EXPECT_TRUE(px.empty()) << path;
    }
}

// Not PNG: through SDL_image, which the desktop loads for the first such file.
TEST(ImageDecode, APictureInAnotherFormatStillDecodes) {
    TempDir dir;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    const std::string path = (dir.path / "face.bmp").string();
    ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(Texture::decodeFile(path, w, h, px));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    // Stops the test before px is indexed if the size is wrong.
    ASSERT_EQ(px.size(), 5u * 3 * 4);
    EXPECT_EQ(px[0], 10);
    EXPECT_EQ(px[1], 200);
    EXPECT_EQ(px[2], 30);
}
