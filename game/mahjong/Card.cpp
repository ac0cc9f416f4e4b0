/*
 * Draws one mahjong tile by moving a texture rectangle over a single sheet. setIndex splits the
 * tile number into type and value, setCardState picks the face, and both finish in applyRect,
 * which combines them into the rectangle.
 */
#include "mahjong/Card.h"

namespace {

struct Base {
    float x, y;
};

// Rows of the sheet per tile type, for states 0, 1 and 2.
constexpr Base kBase[5][3] = {
    {{0, 0}, {0, 91}, {0, 170}},
    {{0, 250}, {0, 342}, {0, 422}},
    {{0, 500}, {0, 594}, {0, 672}},
    {{180, 753}, {156, 845}, {156, 925}},
    {{0, 753}, {0, 845}, {0, 925}},
};
constexpr ve::Rect kBackRect{469, 594, 52, 79};
constexpr const char* kSheet = "mahjong.png";

}  // namespace

Card* Card::create(unsigned tileNumber) { return ve::createAutoreleased<Card>(tileNumber); }

bool Card::init(unsigned tileNumber) {
    if (!initWithFile(kSheet)) return false;
    setIndex(tileNumber);
    return true;
}

// Numbers 1 to 27 fill types 0 to 2, nine values each. Tile 23 gives index 22, type 2, value 4.
void Card::setIndex(unsigned tileNumber) {
    index_ = tileNumber - 1;
    if (tileNumber >= 1 && tileNumber <= 27) {
        type_ = (tileNumber - 1) / 9;
        value_ = static_cast<int>((tileNumber - 1) % 9);
    } else if (tileNumber >= 28 && tileNumber <= 31) {
        type_ = 3;
        value_ = static_cast<int>(tileNumber - 28);
    } else if (tileNumber >= 32 && tileNumber <= 34) {
        type_ = 4;
        value_ = static_cast<int>(tileNumber - 32);
    }
    applyRect();
}

void Card::setCardState(unsigned state) {
    state_ = state;
    applyRect();
}

void Card::applyRect() {
    if (state_ == kStateBack) {
        setTextureRect(kBackRect);
        return;
    }
    // kBase has columns for states 0 to 2 only, so larger ones must leave before the lookup.
    if (state_ > kStateBack) return;
    const Base& b = kBase[type_][state_];
    const float step = state_ == kStateLarge ? 60.f : 52.f;
    const float h = state_ == kStateLarge ? 91.f : 79.f;
    // Values lie side by side: tile 23 in state 1 starts at x = 0 + 4 * 52 = 208, y = 594.
    setTextureRect(ve::Rect(b.x + static_cast<float>(value_) * step, b.y, step, h));
}
