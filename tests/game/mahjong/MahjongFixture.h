#pragma once

#include <string>
#include <vector>

#include "../GameStage.h"
#include "engine/core/AutoreleasePool.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"

namespace mahjong_test {

// Cards by tile number (1..34), in the order given.
inline std::vector<Card*> hand(const std::vector<unsigned>& tiles) {
    std::vector<Card*> h;
    for (unsigned n : tiles) h.push_back(Card::create(n));
    return h;
}

inline std::vector<unsigned> indexes(const std::vector<Card*>& h) {
    std::vector<unsigned> out;
    for (const Card* c : h) out.push_back(c->getIndex());
    return out;
}

// The game stage (the shipped tile sheet among its resources) with a match controller of its own.
class MahjongFixture : public gametest::GameStage {
protected:
    Controller c;
};

// Releases the cards made so far.
inline void drainCards() { ve::AutoreleasePool::getInstance()->drain(); }

}  // namespace mahjong_test
