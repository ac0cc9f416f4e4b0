/*
 * Turns one look at the match into at most one tap. An open action dialog is answered first; only
 * when there is none does a random tile outside the melds get tapped, so the match's own handlers
 * carry out the move.
 */
#include "mahjong/MatchAutoPlayer.h"

#include "engine/core/Director.h"
#include "engine/core/MenuItemSprite.h"
#include "mahjong/Card.h"
#include "mahjong/MatchLayer.h"
#include "mahjong/PlayerOperateLayer.h"

uint32_t MatchAutoPlayer::nextRandom() {
    // xorshift32: independent of the game's srand48 stream.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

bool MatchAutoPlayer::act(MatchLayer* match) {
    if (!match) return false;
    ve::Director* d = ve::Director::getInstance();
    if (PlayerOperateLayer* dialog = match->getOperateLayer()) {
        int tag = PlayerOperateLayer::kCancelTag;
        if (dialog->isHu()) {
            tag = PlayerOperateLayer::kHuTag;
        } else {
            // One draw in three goes to eating and one to touching; if that move is not offered,
            // the tag stays on cancel.
            const uint32_t r = nextRandom() % 3;
            if (r == 0 && dialog->isEat()) tag = PlayerOperateLayer::kEatTag;
            if (r == 1 && dialog->isTouch()) tag = PlayerOperateLayer::kTouchTag;
        }
        ve::MenuItemSprite* item = dialog->getButton(tag);
        if (!item || !item->isVisible()) return false;
        d->tap(item->getPosition());
        ++m_taps;
        return true;
    }
    const auto& hand = match->getPlayerCards();
    if (!match->canPlayerAct() || !match->canPlayerPut() || hand.size() != 8) return false;
    const unsigned m = match->getPlayerMeldCount();
    // Melds fill the first m places, so with m = 3 the remainder is 0 to 4 and k is 3 to 7.
    const unsigned k = m + nextRandom() % (8 - m);
    d->tap(hand[k]->getPosition());
    ++m_taps;
    return true;
}
