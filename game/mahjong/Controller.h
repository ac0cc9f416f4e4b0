#pragma once

#include <array>
#include <vector>

class Card;

// The wall, the hand rules and the match's local sound flag. The match reaches
// one process-wide instance through sharedController(); standalone instances
// (tests, tools) start with both flags set and read no file until loadSettings.
//
// Hands are ordered tiles: the first m are exposed melds in meld order, the
// rest concealed and sorted by index. Tile arguments are tile indexes 0..33.
// Claim candidates come back as pairs of hand positions: out[2k], out[2k + 1].
class Controller {
public:
    static constexpr unsigned kWallSize = 136;
    // getCard refuses once this many tiles have been drawn from one wall.
    static constexpr unsigned kMaxDraws = 54;

    static Controller* sharedController();

    Controller() = default;

    // Reads "setting.plist" from the writable folder, or creates it with both flags on.
    void loadSettings();
    bool getEffectSelected() const { return effectSelected_; }
    bool getMusicSelected() const { return musicSelected_; }

    // New wall of tile numbers 1..34, four of each, shuffled from a time-in-seconds seed.
    void riffleCard();
    // Next tile number of the wall, or 0 when no more may be drawn.
    unsigned getCard();
    const std::array<unsigned, kWallSize>& getWall() const { return wall_; }
    unsigned getWallPosition() const { return wallPos_; }

    // Stable ascending sort by tile index of hand[start..].
    void bubbleSort(std::vector<Card*>& hand, unsigned start) const;

    // Sets on one sorted list of values of one type.
    bool checkAACard(int a, int b) const;
    bool checkAAACard(int a, int b, int c) const;
    bool checkABCCard(int a, int b, int c) const;
    // One set and one pair; only the listed splits count.
    bool check5Card(int p0, int p1, int p2, int p3, int p4) const;
    // Two sets.
    bool check6Card(int p0, int p1, int p2, int p3, int p4, int p5) const;
    // Two sets and one pair.
    bool check8Card(int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7) const;

    bool check4Pair(const std::vector<Card*>& hand) const;
    bool check7Yau(const std::vector<Card*>& hand) const;
    bool check6Shun(const std::vector<Card*>& hand) const;

    // m: number of exposed meld tiles at the front of the hand.
    bool checkIsHu(const std::vector<Card*>& hand, unsigned m) const;
    bool checkCanHu(const std::vector<Card*>& hand, unsigned m, Card* card) const;
    bool checkCanTouch(const std::vector<Card*>& hand, unsigned start, unsigned tile,
                       std::vector<unsigned>& out) const;
    bool checkCanEat(const std::vector<Card*>& hand, unsigned start, unsigned tile,
                     std::vector<unsigned>& out) const;
    // Copies of tile from start on, leaving out the hand's last tile.
    unsigned findCard(const std::vector<Card*>& hand, unsigned start, unsigned tile) const;
    // Value of a winning hand sorted from position 0: fan * 256. Reseeds the
    // shared generator from the time in seconds, so same-second scores match.
    unsigned calcScore(const std::vector<Card*>& hand) const;

private:
    bool isSet(int a, int b, int c) const { return checkAAACard(a, b, c) || checkABCCard(a, b, c); }

    std::array<unsigned, kWallSize> wall_{};
    unsigned wallPos_ = 0;
    bool effectSelected_ = true;
    bool musicSelected_ = true;
};
