#pragma once

#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace ve {

class Texture;

// Shared pages that rendered label images are copied into, so labels draw
// from one texture and batch with each other. Plain text goes to one-channel
// pages (coverage, tinted when drawn), coloured images (outlines, colour
// glyphs) to RGBA pages. A page starts short and grows taller as shelves are
// needed. Shelves of fixed height classes with first-fit free spans; freed
// spans merge and are reused.
class TextAtlas {
public:
    struct Slot {
        Texture* page = nullptr;
        Rect rect;  // the image, in page pixels (y from the top)
        int pageIndex = -1, shelf = -1, spanX = 0, spanW = 0;
    };
    static constexpr int kPageSize = 1024;  // width, and the most a page grows to
    static constexpr int kFirstPageHeight = 128;
    static constexpr int kMaxPages = 4;     // of each kind
    static constexpr int kMaxItemWidth = 1000, kMaxItemHeight = 256;

    static TextAtlas* getInstance();
    // Copies a w x h image in: RGBA, or one byte of coverage a pixel when
    // `alphaOnly`. False when it is too big or no page of its kind has room.
    bool add(int w, int h, const uint8_t* pixels, int pitch, bool alphaOnly, Slot& out);
    void remove(Slot& slot);
    size_t getPageCount() const { return pages_.size(); }
    // Bytes of all pages' pixels: the CPU copy, and as much again in GL once drawn.
    size_t getBytes() const;

private:
    struct Span {
        int x, w;
    };
    struct Shelf {
        int y, h;
        std::vector<Span> free;
    };
    struct Page {
        RefPtr<Texture> texture;
        std::vector<Shelf> shelves;
        int nextY = 0;
        bool alphaOnly = false;
    };
    bool place(Page& page, int pageIndex, int w, int hClass, Slot& out);
    std::vector<Page> pages_;
};

}  // namespace ve
