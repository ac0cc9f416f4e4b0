// The computer's side of MatchLayer: claims, draws, the hand analysis and the discard choice.
#include <cstdio>

#include "engine/core/CallFunc.h"
#include "engine/core/DelayTime.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/MoveTo.h"
#include "engine/core/Random.h"
#include "engine/core/Sequence.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Label.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"
#include "mahjong/MatchLayer.h"
#include "ui/CommonFunction.h"

// The timed action runs on the layer and not on the label, so taking the banner away early does
// not cancel the pending call.
void MatchLayer::announce(const char* key, void (MatchLayer::*then)()) {
    removeAnnouncement();
    ve::Director* d = ve::Director::getInstance();
    m_announce = ve::Label::create(CommonFunction::getStringFromTable("game.plist", key),
                                   CommonFunction::fontInFolder(), 60);
    m_announce->setColor(ve::Color3B(127, 215, 0));
    m_announce->enableShadow(ve::Size(0, -10), 0.6f, 0);
    m_announce->setPosition(d->getVisibleSize().width / 2 + d->getVisibleOrigin().x, 455);
    m_announce->setName(key);
    addChild(m_announce, 2);
    runAction(ve::Sequence::create(ve::DelayTime::create(1.0f), ve::CallFunc::create(this, then)));
}

void MatchLayer::removeAnnouncement() {
    if (m_announce) m_announce->removeFromParent();
    m_announce = nullptr;
}

// The size of m_npcCards, exposed melds included, tells the phase: with 8 tiles the computer must
// win or discard, with 7 it may claim the player's last discard or draw. Any other size, or 7 with
// no discard to look at, does nothing.
void MatchLayer::npcAIOperate() {
    Controller* ctl = Controller::sharedController();
    const size_t n = m_npcCards.size();
    if (n == 8) {
        if (ctl->checkIsHu(m_npcCards, m_npcMeld)) {
            announce("winLabel", &MatchLayer::npcHu);
            playMatchEffect("music/vona/hu.mp3");
        } else {
            npcAIput();
        }
        return;
    }
    if (n != 7 || m_playerDiscards.empty()) return;

    Card* d = m_playerDiscards.back();
    const unsigned t = d->getIndex();
    // Both checks receive a member list for tile positions. npcTouch and npcEat read those lists
    // one second later, so the hand must keep its order until then.
    const bool touch = ctl->checkCanTouch(m_npcCards, m_npcMeld, t, m_touchCards);
    bool eat = ctl->checkCanEat(m_npcCards, m_npcMeld, t, m_eatCards);
    if (eat) {
        // One copy in the hand would be split by the chow; keep it for the pung instead.
        const unsigned c = ctl->findCard(m_npcCards, m_npcMeld, t);
        eat = c == 0 || c == 2;
    }
    if (ctl->checkCanHu(m_npcCards, m_npcMeld, d)) {
        announce("winLabel", &MatchLayer::npcHu);
        return;
    }
    auto chow = [this] {
        announce("eatLabel", &MatchLayer::npcEat);
        playMatchEffect("music/vona/chi.mp3");
    };
    auto pung = [this] {
        announce("touchLabel", &MatchLayer::npcTouch);
        playMatchEffect("music/vona/peng.mp3");
    };
    if (eat && touch) {
        setExpression(kCanTouch);
        ve::Random::seedWithTime();
        // With both claims open, r from 0 to 49 takes the chow, 50 to 89 the pung and 90 to 99
        // draws.
        const long r = ve::Random::next() % 100;
        if (r < 50)
            chow();
        else if (r < 90)
            pung();
        else
            npcDraw();
    } else if (eat) {
        ve::Random::seedWithTime();
        if (ve::Random::next() % 100 < 80)
            chow();
        else
            npcDraw();
    } else if (touch) {
        setExpression(kCanTouch);
        ve::Random::seedWithTime();
        if (ve::Random::next() % 100 < 80)
            pung();
        else
            npcDraw();
    } else {
        npcDraw();
    }
}

void MatchLayer::npcDraw() {
    if (!npcGetCard()) return;
    if (Controller::sharedController()->checkIsHu(m_npcCards, m_npcMeld)) {
        announce("winLabel", &MatchLayer::npcHu);
        playMatchEffect("music/vona/hu.mp3");
    } else {
        npcAIput();
    }
}

// Returns true with one more tile in the hand, or false with the hand unchanged. Running out of
// tiles clears m_matchRunning before the settlement starts, so a later call stops at the first
// test and does not start it twice.
bool MatchLayer::npcGetCard() {
    if (!m_matchRunning) {
        ve::log("there is no card for get to npc, either!");
        return false;
    }
    if (tilesInPlay() >= kTilesInPlayLimit) {
        m_matchRunning = false;
        ve::log("there is no card for get to npc!");
        showAnimation();
        return false;
    }
    const unsigned n = nextTile();
    Card* card = n ? Card::create(n) : nullptr;
    if (!card) {
        ve::log("there is no card for get to npc!");
        m_matchRunning = false;
        // Without a settlement the match would hang here.
        showAnimation();
        return false;
    }
    card->setCardState(Card::kStateBack);
    addChild(card);
    m_npcCards.push_back(card);
    // The new tile was added at the end; analyzeNpcCards needs equal and consecutive tiles side by
    // side.
    Controller::sharedController()->bubbleSort(m_npcCards, m_npcMeld);
    rearrangeCards(m_npcCards, m_npcMeld);
    return true;
}

// Marks the concealed tiles for npcAIput. S holds the set mark: 0 alone, 1 in a pair, 2 in a
// triplet. R holds the run mark: 0 none, 1 part of a two-tile start, 2 part of a complete run.
// Melded tiles before m keep 0, and a tile can carry both marks.
void MatchLayer::analyzeNpcCards() {
    const std::vector<Card*>& h = m_npcCards;
    const int n = static_cast<int>(std::min<size_t>(h.size(), 8));
    const int m = static_cast<int>(m_npcMeld);
    int* S = m_setMarks;
    int* R = m_runMarks;
    for (int i = 0; i < 8; ++i) S[i] = R[i] = 0;
    m_highCount = 0;
    if (m == 0)
        for (int k = 0; k < n; ++k)
            if (h[k]->getIndex() > 17) ++m_highCount;

    auto idx = [&](int k) { return h[k]->getIndex(); };
    auto type = [&](int k) { return h[k]->getType(); };
    auto value = [&](int k) { return h[k]->getValue(); };
    auto run = [&](int i, int j) { return type(i) == type(j) && type(i) <= 2 && value(j) == value(i) + 1; };

    // A third equal tile lifts the pair to a triplet, while a fourth stays unmarked: 5 5 5 5 gives
    // S = 2 2 2 0.
    for (int k = m; k < n - 1; ++k) {
        if (S[k] == 0 && idx(k) == idx(k + 1)) {
            S[k] = S[k + 1] = 1;
        } else if (S[k] == 1 && idx(k) == idx(k + 1)) {
            S[k - 1] = S[k] = S[k + 1] = 2;
        }
    }

    int k = m;
    do {
        if (k >= n) break;
        if (S[k] == 0) {
            if (k + 1 < n) {
                // Values 3 4 5 first give R = 1 1 0 at the 3; at the 4 the mark 1 is found and all
                // three become 2.
                if (R[k] == 0 && run(k, k + 1)) {
                    R[k] = R[k + 1] = 1;
                } else if (R[k] == 1 && run(k, k + 1)) {
                    if (k > 0) R[k - 1] = 2;
                    R[k] = R[k + 1] = 2;
                }
            }
        } else if (S[k] == 1 && k < n - 2) {
            // A pair is stepped over by comparing its second copy with the tile after it. For 3 4
            // 4 5, the 3 and the first 4 get 1, then the 5 completes the run and R becomes 2 2 0
            // 2, leaving the second 4 out of the run.
            if (R[k] == 0 && run(k + 1, k + 2)) {
                R[k + 1] = R[k + 2] = 1;
                k += 1;
            } else if (R[k] == 1 && run(k + 1, k + 2)) {
                if (k > 0) R[k - 1] = 2;
                R[k] = R[k + 2] = 2;
                k += 1;
            } else if (R[k] == 2 && run(k + 1, k + 2)) {
                if (k > 0) R[k - 1] = 2;
                R[k + 1] = R[k + 2] = 2;
                k += 1;
            }
        } else if (S[k] == 2 && k < n - 3) {
            if (R[k] == 0 && run(k + 2, k + 3)) {
                R[k + 2] = R[k + 3] = 1;
                k += 2;
            } else if (R[k] == 1 && run(k + 2, k + 3)) {
                if (k > 0) R[k - 1] = 2;
                R[k] = R[k + 3] = 2;
                k += 2;
            }
        }
        ++k;
    } while (k < n - 1);

    // Gapped tiles such as 4 6 count as run starts too. A right-hand tile that already has a mark
    // keeps it, so a 2 is not lowered to 1.
    for (int j = m; j < n - 1; ++j) {
        if (R[j] == 0 && type(j) == type(j + 1) && type(j) <= 2 && value(j + 1) == value(j) + 2) {
            R[j] = 1;
            if (R[j + 1] == 0) R[j + 1] = 1;
        }
    }

    // Looks back for tiles still without a run mark: 3 4 5 6 arrives here as R = 2 2 2 0, and the
    // 6 now gets 1 because it follows the 5. Stopping above m keeps the melds out.
    for (int j = n - 1; j > m; --j) {
        if (R[j] == 0 && type(j) == type(j - 1) && type(j) <= 2 &&
            (value(j) == value(j - 1) + 1 || value(j) == value(j - 1) + 2))
            R[j] = 1;
    }
}

// Picks the discard by tiers: each later list is built only while cand is still empty, going from
// loose tiles to pairs and partial runs and last to triplets. A choice among several candidates is
// random.
void MatchLayer::npcAIput() {
    analyzeNpcCards();
    const unsigned n = static_cast<unsigned>(std::min<size_t>(m_npcCards.size(), 8));
    const unsigned m = m_npcMeld;
    const int* S = m_setMarks;
    const int* R = m_runMarks;
    std::vector<unsigned> cand;

    if (m == 0) {
        unsigned pairs = 0;
        for (unsigned k = 0; k < n; ++k)
            if (S[k] == 1) ++pairs;
        // pairs counts tiles and not pairs, so more than 5 means at least three pairs. With four
        // pairs in 8 tiles nothing is left to offer and the later tiers decide.
        if (pairs > 5) {
            for (unsigned k = 0; k < n; ++k)
                if (S[k] != 1) cand.push_back(k);
        } else if (m_highCount > 4) {
            for (unsigned k = 0; k < n; ++k)
                if (m_npcCards[k]->getIndex() <= 17 && S[k] == 0 && R[k] == 0) cand.push_back(k);
            if (cand.empty())
                for (unsigned k = 0; k < n; ++k)
                    if (m_npcCards[k]->getIndex() <= 17) cand.push_back(k);
        }
    }
    if (cand.empty())
        for (unsigned k = m; k < n; ++k)
            if (S[k] == 0 && R[k] == 0) cand.push_back(k);
    // Complete runs stay out, and so do triplets, even when a triplet tile also starts a run.
    if (cand.empty())
        for (unsigned k = m; k < n; ++k)
            if ((S[k] == 1 && R[k] != 2) || (R[k] == 1 && S[k] != 2)) cand.push_back(k);
    if (cand.empty())
        for (unsigned k = m; k < n; ++k)
            if (S[k] == 2) cand.push_back(k);

    unsigned pick;
    if (cand.empty()) {
        ve::log("the AI is wrong! The npc_begin is %d", static_cast<int>(m));
        if (n <= m) return;
        pick = m + static_cast<unsigned>(ve::Random::next() % static_cast<long>(n - m));
    } else if (cand.size() == 1) {
        pick = cand[0];
    } else {
        ve::Random::seedWithTime();
        pick = cand[static_cast<size_t>(ve::Random::next() % static_cast<long>(cand.size()))];
    }
    npcPutCard(pick);
}

void MatchLayer::npcPutCard(unsigned k) {
    if (k < m_npcMeld || k >= m_npcCards.size()) return;
    Card* card = m_npcCards[k];
    m_npcCards.erase(m_npcCards.begin() + k);
    card->setCardState(Card::kStateOpponent);
    const unsigned c = static_cast<unsigned>(m_npcDiscards.size());
    if (c <= 9) card->setLocalZOrder(1);
    m_npcDiscards.push_back(card);

    ve::Random::seedWithTime();
    const int variant = static_cast<int>(ve::Random::next() % 2);
    char voice[64];
    std::snprintf(voice, sizeof voice, "music/vona/%u%d%d.mp3", card->getType(), card->getValue(), variant);
    // Type 1, value 5, variant 1 asks for 151.mp3 and falls back to 150.mp3 when there is no such
    // file.
    if (!ve::FileUtils::getInstance()->isFileExist(voice))
        std::snprintf(voice, sizeof voice, "music/vona/%u%d0.mp3", card->getType(), card->getValue());
    playMatchEffect(voice);

    card->runAction(ve::Sequence::create(ve::MoveTo::create(0.2f, npcDiscardPos(c)),
                                         ve::CallFunc::create(this, &MatchLayer::npcPutCardFinished)));
}

// Takes the meld in display order, plus the hand positions of the two tiles the computer supplies,
// which must lie behind the existing melds. Two tiles leave and three come in, so a hand of 7
// becomes 8 and has to discard at once.
void MatchLayer::placeNpcMeld(Card* a, Card* b, Card* c, unsigned p1, unsigned p2) {
    Card* meld[3] = {a, b, c};
    for (unsigned i = 0; i < 3; ++i) {
        meld[i]->setCardState(Card::kStateOpponent);
        meld[i]->setPosition(npcMeldPos(m_npcMeld + i));
        meld[i]->setLocalZOrder(0);
    }
    // The higher position goes first, since erasing the lower one would shift it: for 3 and 4,
    // erase 4 and then 3.
    m_npcCards.erase(m_npcCards.begin() + std::max(p1, p2));
    m_npcCards.erase(m_npcCards.begin() + std::min(p1, p2));
    m_npcCards.insert(m_npcCards.begin() + m_npcMeld, meld, meld + 3);
    m_npcMeld += 3;
    rearrangeCards(m_npcCards, m_npcMeld);
    npcAIput();
}

void MatchLayer::npcTouch() {
    removeAnnouncement();
    if (m_touchCards.size() != 2 || m_playerDiscards.empty()) return;
    const unsigned p1 = m_touchCards[0], p2 = m_touchCards[1];
    if (p1 >= m_npcCards.size() || p2 >= m_npcCards.size()) return;
    Card* d = m_playerDiscards.back();
    m_playerDiscards.pop_back();
    placeNpcMeld(d, m_npcCards[p1], m_npcCards[p2], p1, p2);
}

void MatchLayer::npcEat() {
    removeAnnouncement();
    if (m_eatCards.size() < 2 || m_playerDiscards.empty()) return;
    ve::Random::seedWithTime();
    // m_eatCards is read as a flat list of position pairs: with 4 entries pick is 0 or 1,
    // selecting entries 0 and 1 or 2 and 3.
    const size_t pick = static_cast<size_t>(ve::Random::next() % static_cast<long>(m_eatCards.size() / 2));
    const unsigned p1 = m_eatCards[2 * pick], p2 = m_eatCards[2 * pick + 1];
    if (p1 >= m_npcCards.size() || p2 >= m_npcCards.size()) return;
    Card* d = m_playerDiscards.back();
    Card* a = m_npcCards[p1];
    Card* b = m_npcCards[p2];
    const unsigned t = d->getIndex();
    m_playerDiscards.pop_back();
    // Puts the claimed tile in its place in the run, given that a is lower than b: holding 4 and
    // 6, a claimed 5 yields 4 5 6.
    if (b->getIndex() < t)
        placeNpcMeld(a, b, d, p1, p2);
    else if (a->getIndex() < t && t < b->getIndex())
        placeNpcMeld(a, d, b, p1, p2);
    else
        placeNpcMeld(d, a, b, p1, p2);
}

// Delayed step after the win banner; the result is stored before the settlement starts.
void MatchLayer::npcHu() {
    removeAnnouncement();
    matchResult = 2;
    setExpression(kNpcWins);
    playMatchEffect("music/vona/hu.mp3");
    showAnimation();
}
