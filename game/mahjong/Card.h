#pragma once

#include "engine/render/Sprite.h"

// One tile on screen, cut out of "mahjong.png" by a fixed rectangle per state.
class Card : public ve::Sprite {
public:
    // Faces shown by setCardState.
    enum : unsigned {
        kStateLarge = 0,     // the player's concealed tiles
        kStateSmall = 1,     // the player's discards and melds
        kStateOpponent = 2,  // the opponent's discards and melds
        kStateBack = 3,      // the opponent's concealed tiles
    };

    // Tile number 1..34 in state 0; null when the sprite cannot be made.
    static Card* create(unsigned tileNumber);

    Card() = default;
    using ve::Sprite::init;
    bool init(unsigned tileNumber);

    // Index is always n - 1 (wrapping for 0); type and value change only for 1..34.
    void setIndex(unsigned tileNumber);
    unsigned getIndex() const { return index_; }
    unsigned getType() const { return type_; }
    int getValue() const { return value_; }

    // States above 3 are stored but keep the rectangle already shown.
    void setCardState(unsigned state);
    unsigned getCardState() const { return state_; }

private:
    void applyRect();

    unsigned index_ = 0;
    unsigned type_ = 0;
    int value_ = 0;
    unsigned state_ = kStateLarge;
};
