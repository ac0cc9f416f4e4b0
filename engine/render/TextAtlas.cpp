/*
 * Packs small images into shared page textures, arranged in horizontal shelves. add() pads the
 * image, rounds its height up to a class and tries the pages of its kind in turn, making a new
 * page when none has room, then copies the pixels in. The Slot it fills records the page, shelf
 * and span, and remove() needs these to give the space back. Pages and shelves are only ever
 * appended, so the indices in a Slot stay valid.
 */
#include "engine/render/TextAtlas.h"

#include <algorithm>
#include <cstring>

#include "engine/render/Texture.h"

namespace ve {

TextAtlas* TextAtlas::getInstance() {
    static TextAtlas instance;
    return &instance;
}

// Looks for a free span in shelves of exactly this height class before opening a new shelf at
// nextY. When it returns false the page is unchanged.
bool TextAtlas::place(Page& page, int pageIndex, int w, int hClass, Slot& out) {
    auto take = [&](int shelfIndex) {
        Shelf& s = page.shelves[size_t(shelfIndex)];
        for (auto it = s.free.begin(); it != s.free.end(); ++it) {
            if (it->w < w) continue;
            out.pageIndex = pageIndex;
            out.shelf = shelfIndex;
            out.spanX = it->x;
            out.spanW = w;
            // Taking from the left end keeps the free list sorted by x, which remove() relies on
            // for its search.
            it->x += w;
            it->w -= w;
            if (it->w == 0) s.free.erase(it);
            return true;
        }
        return false;
    };
    for (size_t i = 0; i < page.shelves.size(); ++i)
        if (page.shelves[i].h == hClass && take(int(i))) return true;
    if (page.nextY + hClass > kPageSize) return false;
    // Doubles until the new shelf fits: a page 128 high with nextY 120 and a class of 32 needs
    // 152, so it grows to 256.
    int height = page.texture->getPixelsHigh();
    while (height < page.nextY + hClass) height *= 2;
    if (height != page.texture->getPixelsHigh()) page.texture->growHeight(std::min(height, kPageSize));
    page.shelves.push_back({page.nextY, hClass, {{0, kPageSize}}});
    page.nextY += hClass;
    return take(int(page.shelves.size() - 1));
}

size_t TextAtlas::getBytes() const {
    size_t n = 0;
    for (const Page& p : pages_)
        n += size_t(p.texture->getPixelsWide()) * size_t(p.texture->getPixelsHigh()) *
             size_t(p.texture->getBytesPerPixel());
    return n;
}

bool TextAtlas::add(int w, int h, const uint8_t* pixels, int pitch, bool alphaOnly, Slot& out) {
    if (w <= 0 || h <= 0 || w > kMaxItemWidth || h > kMaxItemHeight || !pixels) return false;
    // One transparent pixel around each image keeps filtering from bleeding in neighbours.
    int pw = w + 2, ph = h + 2;
    // Rounds up to a multiple of 8 so that similar heights share shelves: h = 20 gives ph = 22 and
    // a class of 24.
    int hClass = (ph + 7) / 8 * 8;
    bool placed = false;
    size_t ofKind = 0;
    for (size_t i = 0; i < pages_.size() && !placed; ++i) {
        if (pages_[i].alphaOnly != alphaOnly) continue;
        // Counts the pages of this kind that were tried; if none had room, this is the total
        // checked against kMaxPages.
        ++ofKind;
        placed = place(pages_[i], int(i), pw, hClass, out);
    }
    const size_t bpp = alphaOnly ? 1 : 4;
    if (!placed) {
        if (ofKind >= size_t(kMaxPages)) return false;
        std::vector<uint8_t> blank(size_t(kPageSize) * kFirstPageHeight * bpp, 0);
        Page page;
        page.alphaOnly = alphaOnly;
        page.texture = alphaOnly ? Texture::createWithAlpha(kPageSize, kFirstPageHeight, blank.data(), "text-atlas")
                                 : Texture::createWithPixels(kPageSize, kFirstPageHeight, blank.data(), "text-atlas");
        pages_.push_back(std::move(page));
        if (!place(pages_.back(), int(pages_.size() - 1), pw, hClass, out)) return false;
    }
    Page& page = pages_[size_t(out.pageIndex)];
    const Shelf& shelf = page.shelves[size_t(out.shelf)];
    std::vector<uint8_t> padded(size_t(pw) * ph * bpp, 0);
    // The image starts at row 1, column 1 of a zeroed buffer. The border is uploaded with it,
    // overwriting what an earlier image may have left in a reused span.
    for (int y = 0; y < h; ++y)
        std::memcpy(padded.data() + (size_t(y + 1) * pw + 1) * bpp, pixels + size_t(y) * pitch, size_t(w) * bpp);
    page.texture->updateRegion(out.spanX, shelf.y, pw, ph, padded.data(), int(size_t(pw) * bpp));
    out.page = page.texture.get();
    out.rect = Rect(float(out.spanX + 1), float(shelf.y + 1), float(w), float(h));
    return true;
}

// Slots with indices out of range are ignored. Since the slot is reset at the end, removing it
// twice frees its span once.
void TextAtlas::remove(Slot& slot) {
    if (slot.pageIndex < 0 || size_t(slot.pageIndex) >= pages_.size()) return;
    Page& page = pages_[size_t(slot.pageIndex)];
    if (slot.shelf < 0 || size_t(slot.shelf) >= page.shelves.size()) return;
    auto& spans = page.shelves[size_t(slot.shelf)].free;
    auto it = std::lower_bound(spans.begin(), spans.end(), slot.spanX, [](const Span& s, int x) { return s.x < x; });
    // Inserted in x order so that neighbours can be merged. With {0,50} and {80,944} free,
    // returning {50,30} joins the following span to make {50,974}, then the preceding one to make
    // {0,1024}.
    it = spans.insert(it, {slot.spanX, slot.spanW});
    // Merge with the following span, then the preceding one.
    if (it + 1 != spans.end() && it->x + it->w == (it + 1)->x) {
        it->w += (it + 1)->w;
        spans.erase(it + 1);
    }
    if (it != spans.begin() && (it - 1)->x + (it - 1)->w == it->x) {
        (it - 1)->w += it->w;
        spans.erase(it);
    }
    slot = Slot{};
}

}  // namespace ve
