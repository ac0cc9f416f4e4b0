/*
 * Holds the shuffled wall, the sound flags and the rules that judge an eight-tile hand. riffleCard
 * must build the wall before getCard hands out tiles from it. The claim checks report hand
 * positions, checkCanHu tries a tile on a sorted copy through checkIsHu, and calcScore values a
 * finished hand. The set and pair checks work on sorted value lists of one tile type, so a hand
 * has to be in index order before it is judged. The rule checks leave the wall and flags alone,
 * but calcScore and riffleCard both reseed the shared random generator.
 */
#include "mahjong/Controller.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/Random.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/platform/Value.h"
#include "mahjong/Card.h"

namespace {

constexpr const char* kSettingsFile = "setting.plist";

// Values of one hand split by tile type, in hand order.
struct TypeLists {
    int v[5][8];
    unsigned len[5] = {0, 0, 0, 0, 0};
};

}  // namespace

Controller* Controller::sharedController() {
    // The static initialiser runs once, on the first call, so the settings are read before anyone
    // gets the pointer. The instance is not deleted, so the pointer stays good for the whole run.
    static Controller* instance = [] {
        auto* c = new Controller();
        c->loadSettings();
        return c;
    }();
    return instance;
}

void Controller::loadSettings() {
    auto* files = ve::FileUtils::getInstance();
    const std::string path = files->getWritablePath() + kSettingsFile;
    if (files->isFileExist(path)) {
        ve::ValueMap dict;
        ve::PropertyList::readFile(path, dict);
        // A key missing from an existing file counts as off, whereas a missing file turns both
        // flags on.
        auto flag = [&dict](const char* key) {
            const auto it = dict.find(key);
            return it != dict.end() && it->second.asInt() != 0;
        };
        effectSelected_ = flag("effect_tag");
        musicSelected_ = flag("music_tag");
        return;
    }
    // A failed write leaves the flags on for this run; the next start tries again.
    effectSelected_ = true;
    musicSelected_ = true;
    const ve::ValueMap dict{{"effect_tag", ve::Value("1")}, {"music_tag", ve::Value("1")}};
    ve::PropertyList::writeFile(path, dict);
}

void Controller::riffleCard() {
    // Integer division yields each number four times: i = 0..3 become 1, and 132..135 become 34.
    for (unsigned i = 0; i < kWallSize; ++i) wall_[i] = i / 4 + 1;
    wallPos_ = 0;
    ve::Random::seedWithTime();
    // Fisher-Yates from the back: slot n - 1 swaps with one of the first n slots and is then
    // final. Starting from the full size and shrinking n keeps settled slots out of later swaps.
    for (unsigned n = kWallSize; n >= 1; --n) {
        const unsigned r = static_cast<unsigned>(ve::Random::next() % n);
        std::swap(wall_[r], wall_[n - 1]);
    }
}

unsigned Controller::getCard() {
    // Tile numbers start at 1, which leaves 0 free to mean the end; the position does not move on
    // a refusal.
    if (wallPos_ >= kMaxDraws) return 0;
    return wall_[wallPos_++];
}

void Controller::bubbleSort(std::vector<Card*>& hand, unsigned start) const {
    // Signed bounds: a hand no longer than start + 1 has nothing to sort.
    const long s = static_cast<long>(hand.size());
    const long b = static_cast<long>(start);
    // Each pass carries the largest remaining index to the back. With 8 tiles and start 3, four
    // passes order positions 3 to 7 and leave the first three alone. Only a strictly smaller
    // neighbour is swapped, so equal tiles keep their order.
    for (long i = 0; i < s - b - 1; ++i) {
        for (long j = b; j < s - i - 1; ++j) {
            if (hand[j + 1]->getIndex() < hand[j]->getIndex()) std::swap(hand[j], hand[j + 1]);
        }
    }
}

bool Controller::checkAACard(int a, int b) const { return a == b; }

bool Controller::checkAAACard(int a, int b, int c) const { return a == b && b == c; }

bool Controller::checkABCCard(int a, int b, int c) const { return b == a + 1 && c == b + 1; }

// Beside a pair at either end, the third form finds a triplet that shares a tile with a run: 2 3 3
// 3 4 is the run 2 3 4 and the pair 3 3.
bool Controller::check5Card(int p0, int p1, int p2, int p3, int p4) const {
    return (checkAACard(p0, p1) && isSet(p2, p3, p4)) ||
           (isSet(p0, p1, p2) && checkAACard(p3, p4)) ||
           (checkABCCard(p0, p3, p4) && checkAAACard(p1, p2, p3));
}

// Sorting can interleave two sets, which the last two forms undo: 1 2 2 2 2 3 is 1 2 3 with 2 2 2,
// and 1 2 2 3 3 4 is 1 2 3 with 2 3 4.
bool Controller::check6Card(int p0, int p1, int p2, int p3, int p4, int p5) const {
    return (isSet(p0, p1, p2) && isSet(p3, p4, p5)) ||
           (checkABCCard(p0, p1, p5) && checkAAACard(p2, p3, p4) && checkAACard(p1, p2)) ||
           (checkABCCard(p0, p2, p4) && checkABCCard(p1, p3, p5));
}

// Cuts the sorted list at fixed positions, with a pair or a set split off at either end, and
// leaves the remaining six or five tiles to the smaller checks.
bool Controller::check8Card(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7) const {
    return (checkAACard(p0, p1) && check6Card(p2, p3, p4, p5, p6, p7)) ||
           (check5Card(p0, p1, p2, p3, p4) && isSet(p5, p6, p7)) ||
           (isSet(p0, p1, p2) && check5Card(p3, p4, p5, p6, p7)) ||
           (check6Card(p0, p1, p2, p3, p4, p5) && checkAACard(p6, p7));
}

// Compares positions 0-1, 2-3, 4-5 and 6-7, so equal tiles must be neighbours. Four of a kind
// passes as two pairs.
bool Controller::check4Pair(const std::vector<Card*>& hand) const {
    if (hand.size() < 8) return false;
    for (unsigned k = 0; k < 8; k += 2) {
        if (hand[k]->getIndex() != hand[k + 1]->getIndex()) return false;
    }
    return true;
}

// Types 3 and 4 together have seven different tiles. Eight sorted tiles with at most one equal
// neighbour pair must therefore hold all seven, one of them twice.
bool Controller::check7Yau(const std::vector<Card*>& hand) const {
    if (hand.size() != 8) return false;
    for (const Card* c : hand) {
        if (c->getType() != 3 && c->getType() != 4) return false;
    }
    unsigned doubled = 0;
    for (unsigned k = 0; k < 7; ++k) {
        if (hand[k]->getIndex() == hand[k + 1]->getIndex()) ++doubled;
    }
    return doubled <= 1;
}

bool Controller::check6Shun(const std::vector<Card*>& hand) const {
    if (hand.size() != 8) return false;
    int lists[3][8];
    unsigned len[3] = {0, 0, 0};
    for (const Card* c : hand) {
        const unsigned t = c->getType();
        if (t < 3) lists[t][len[t]++] = c->getValue();
        for (unsigned s = 0; s < 3; ++s) {
            // The answer is settled once a list reaches six tiles: they must be 0 1 2 3 4 5 in
            // hand order, so 0 0 1 2 3 4 fails.
            if (len[s] != 6 && len[s] != 8) continue;
            for (int k = 0; k < 6; ++k) {
                if (lists[s][k] != k) return false;
            }
            return true;
        }
    }
    return false;
}

// The first m tiles count as finished sets and are not examined again. The rest must be sorted,
// because the split by type keeps hand order and the checks compare fixed positions. With m = 3,
// the five concealed tiles must give one set and the pair.
bool Controller::checkIsHu(const std::vector<Card*>& hand, unsigned m) const {
    if (m % 3 != 0 || hand.size() != 8) return false;
    if (m == 0 && (check7Yau(hand) || check4Pair(hand))) return true;

    // List lengths packed one byte per type keep the split loop in registers.
    TypeLists tl;
    uint64_t packed = 0;
    for (unsigned i = m; i < 8; ++i) {
        const Card* c = hand[i];
        const unsigned t = c->getType();
        if (t >= 5) continue;
        const unsigned shift = 8 * t;
        // Byte t of packed is both the length of list t and its next free slot: two tiles of type
        // 1 make packed 0x200. A list holds at most eight tiles, so no byte carries into the next.
        tl.v[t][(packed >> shift) & 0xff] = c->getValue();
        packed += uint64_t{1} << shift;
    }
    for (unsigned t = 0; t < 5; ++t) tl.len[t] = static_cast<unsigned>((packed >> (8 * t)) & 0xff);

    // Every concealed tile must end up in a set or the one pair, so a list of
    // 1, 4 or 7 tiles, or other than one list of 2, 5 or 8, can never win; the
    // walk below would reach the same answer later.
    unsigned pairLists = 0;
    bool leftover = false;
    for (unsigned t = 0; t < 5; ++t) {
        // Lengths 3 and 5 leave remainders 0 and 2 and pass on; 4 and 4 leave 1 each and stop
        // here.
        const unsigned r = tl.len[t] % 3;
        leftover |= r == 1;
        pairLists += r == 2;
    }
    if (leftover || pairLists != 1) return false;

    unsigned sets = 0;
    bool pair = false;
    auto takePair = [&pair] {
        if (pair) return false;
        pair = true;
        return true;
    };

    // Types 3 and 4 form no runs, so only triplets and the pair are accepted: tiles 28, 29 and 30
    // are not a set although their values are consecutive.
    for (unsigned t : {4u, 3u}) {
        const int* p = tl.v[t];
        const unsigned len = tl.len[t];
        if (len % 3 == 2) {
            if (len == 2) {
                if (!checkAACard(p[0], p[1])) return false;
            } else if (len == 5) {
                if (!((checkAACard(p[0], p[1]) && checkAAACard(p[2], p[3], p[4])) ||
                      (checkAAACard(p[0], p[1], p[2]) && checkAACard(p[3], p[4]))))
                    return false;
                sets += 1;
            } else if (len == 8) {
                if (!((checkAACard(p[0], p[1]) && checkAAACard(p[2], p[3], p[4]) &&
                       checkAAACard(p[5], p[6], p[7])) ||
                      (checkAAACard(p[0], p[1], p[2]) && checkAACard(p[3], p[4]) &&
                       checkAAACard(p[5], p[6], p[7])) ||
                      (checkAAACard(p[0], p[1], p[2]) && checkAAACard(p[3], p[4], p[5]) &&
                       checkAACard(p[6], p[7]))))
                    return false;
                sets += 2;
            }
            if (!takePair()) return false;
        } else if (len % 3 == 0 && len > 0) {
            for (unsigned k = 0; k < len; k += 3) {
                if (!checkAAACard(p[k], p[k + 1], p[k + 2])) return false;
            }
            sets += len / 3;
        }
    }

    // These types may form runs as well, so the mixed checks apply. Empty lists drop to the
    // default case and add nothing.
    for (unsigned t : {1u, 2u, 0u}) {
        const int* p = tl.v[t];
        switch (tl.len[t]) {
            case 3:
                if (!isSet(p[0], p[1], p[2])) return false;
                sets += 1;
                break;
            case 6:
                if (!check6Card(p[0], p[1], p[2], p[3], p[4], p[5])) return false;
                sets += 2;
                break;
            case 2:
                if (!checkAACard(p[0], p[1]) || !takePair()) return false;
                break;
            case 5:
                if (!check5Card(p[0], p[1], p[2], p[3], p[4])) return false;
                sets += 1;
                if (!takePair()) return false;
                break;
            case 8:
                if (!check8Card(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7])) return false;
                sets += 2;
                if (!takePair()) return false;
                break;
            default:
                break;
        }
    }

    // The exposed sets join the count here: m = 3 adds one, so the concealed tiles must have given
    // exactly one more.
    return sets + m / 3 == 2 && pair;
}

// Works on a copy, so the caller's hand keeps its order and size. Only positions from m on are
// sorted, which keeps the melds in front. The hand must hold seven tiles, as checkIsHu refuses
// anything but eight.
bool Controller::checkCanHu(const std::vector<Card*>& hand, unsigned m, Card* card) const {
    if (card == nullptr) return false;
    std::vector<Card*> copy(hand);
    copy.push_back(card);
    bubbleSort(copy, m);
    return checkIsHu(copy, m);
}

// Reports the first two copies only, so a hand with three of the tile still yields one pair of
// positions.
bool Controller::checkCanTouch(const std::vector<Card*>& hand, unsigned start, unsigned tile,
                               std::vector<unsigned>& out) const {
    out.clear();
    bool seen = false;
    unsigned first = 0;
    for (size_t i = start; i < hand.size(); ++i) {
        if (hand[i]->getIndex() != tile) continue;
        if (!seen) {
            seen = true;
            first = static_cast<unsigned>(i);
            continue;
        }
        out.push_back(first);
        out.push_back(static_cast<unsigned>(i));
        break;
    }
    return !out.empty();
}

bool Controller::checkCanEat(const std::vector<Card*>& hand, unsigned start, unsigned tile,
                             std::vector<unsigned>& out) const {
    out.clear();
    if (hand.size() >= 8) return false;
    // Indexes 0 to 26 divide into types 0 to 2, nine values each; index 22 is type 2, value 4.
    // From 27 on there are no runs to complete.
    const unsigned type = tile / 9;
    if (type >= 3) return false;
    const int v = static_cast<int>(tile % 9);

    // Takes the first low tile and then the first high one after it, which relies on ascending
    // order. Nothing is added unless both are found, so out keeps an even length.
    auto search = [&](int low, int high) {
        bool seen = false;
        unsigned lowPos = 0;
        for (size_t i = start; i < hand.size(); ++i) {
            const Card* c = hand[i];
            if (c->getType() != type) continue;
            if (!seen) {
                if (c->getValue() == low) {
                    seen = true;
                    lowPos = static_cast<unsigned>(i);
                }
            } else if (c->getValue() == high) {
                out.push_back(lowPos);
                out.push_back(static_cast<unsigned>(i));
                return;
            }
        }
    };

    if (v >= 2) search(v - 2, v - 1);
    if (v >= 1 && v <= 4) search(v - 1, v + 1);
    if (v <= 3) search(v + 1, v + 2);
    return !out.empty();
}

unsigned Controller::findCard(const std::vector<Card*>& hand, unsigned start, unsigned tile) const {
    unsigned count = 0;
    // The last tile is left out; an empty hand has none to leave.
    for (size_t i = start; i + 1 < hand.size(); ++i) {
        if (hand[i]->getIndex() == tile) ++count;
    }
    return count;
}

// Tests the patterns from the dearest down and returns at the first match, so the order of the
// checks decides which one counts. In fan, 30720 is 120, 25600 is 100 and 20480 is 80.
unsigned Controller::calcScore(const std::vector<Card*>& hand) const {
    ve::Random::seedWithTime();
    const long r = ve::Random::next();

    const bool fourPairs = check4Pair(hand);
    // Looking at every second tile is enough once check4Pair has shown that neighbours match.
    // Indexes 18 to 21 are type 2, values 0 to 3.
    if (fourPairs && hand[0]->getIndex() == 18 && hand[2]->getIndex() == 19 &&
        hand[4]->getIndex() == 20 && hand[6]->getIndex() == 21)
        return 30720;
    // check6Shun goes first because it also proves that there are eight tiles, which makes
    // positions 6 and 7 readable.
    if (check6Shun(hand) && hand[6]->getIndex() == hand[7]->getIndex() && hand[6]->getType() == 4)
        return 30720;
    if (check7Yau(hand)) return 30720;

    if (fourPairs) {
        bool rising = true;
        // Each pair must continue the one before in the same type: values 2 2 3 3 4 4 5 5 pass, 2
        // 2 3 3 5 5 6 6 do not.
        for (unsigned k = 2; k < 8; k += 2) {
            if (hand[k]->getType() != hand[0]->getType() ||
                hand[k]->getValue() != hand[k - 2]->getValue() + 1)
                rising = false;
        }
        if (rising) return 25600;
    }

    // Splits the whole hand, exposed melds included, unlike the lists in checkIsHu.
    TypeLists tl;
    for (const Card* c : hand) {
        const unsigned t = c->getType();
        if (t < 5 && tl.len[t] < 8) tl.v[t][tl.len[t]++] = c->getValue();
    }
    for (unsigned t = 0; t < 3; ++t) {
        const int* p = tl.v[t];
        if (tl.len[t] == 6 && check6Card(p[0], p[1], p[2], p[3], p[4], p[5])) return 25600;
        if (tl.len[t] == 8 && check8Card(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]))
            return 25600;
    }

    unsigned types = 0;
    for (unsigned t = 0; t < 5; ++t) {
        if (tl.len[t] > 0) ++types;
    }
    if (fourPairs && types == 1) return 25600;
    if (fourPairs && types == 2) return 20480;
    const unsigned dragons = tl.len[4];
    if (!fourPairs && types == 2 && (dragons == 2 || dragons == 5 || dragons == 8)) return 20480;

    // For a non-negative r the remainder is 0 to 5, so a plain win is worth 10 to 15 fan, 2560 to
    // 3840.
    return static_cast<unsigned>((r % 6) + 10) * 256;
}
