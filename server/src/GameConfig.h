#pragma once

#include "ThrottleStore.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vs {

// The position in the list is the level, with row 0 for level 1. Price and seconds belong to the
// step to the next level.
struct LevelRule {
    // Gold for one full cycle, before the bonus of a decoration.
    int profit = 0;
    // Times betUnit() this is the stake of a match: a unit of 100 and a multiplier of 3 give 300.
    int multiplier = 0;
    int64_t upgradePrice = 0;
    int upgradeSeconds = 0;
};

struct DecorationRule {
    int type = 0;
    // Multiplied by the level of the house: 50 at level 4 costs 200, in gold for moneyType 1 and
    // diamonds for 2.
    int64_t costPerLevel = 0;
    int moneyType = 1;
    int power = 0;
    int profitBonusPercent = 0;
    int seconds = 0;
};

struct TitleRule {
    int64_t min = 0;
    std::string icon;
    std::string title;
};

struct VideoDef {
    int id = 0;
    std::string title;
    std::string url;
    // From this intimacy on the video is open by itself; below it the player has to unlock it with
    // diamonds.
    int needIntimacy = 0;
};

struct AnchorDef {
    int id = 0;
    std::string name;
    int birthday = 0;
    int weight = 0;
    int height = 0;
    std::string zodiac, bloodType, bust, waist, hip, allImg;
    // Starting amounts that anchorList adds to the gifts counted in storage; they are not stored
    // there.
    int basePresents = 0;
    int baseKnight = 0;
    std::vector<VideoDef> videos;
};

struct ShopItem {
    int mallId = 0;
    std::string name, description, img;
    int moneyType = 2;
    int price = 0;
    int makeArea = 0;
    int makeAnchorPresent = 0;     // MakeAnthorPresentNumber
    int recvAnchorPresent = 0;     // RecvAnthorPresentNumber
    int makeKnight = 0;            // MakeAnchorKnightValueNumber
    int recvKnight = 0;            // RecvAnchorKnightValueNumber
    int gold = 0;                  // MakeAuthorScoreValue
    int power = 0;                 // MakeAuthorPerVitaltNumber
};

struct PlaneDef {
    int id = 0;
    int price = 0;
    std::string title, img;
};

struct SignDay {
    int rewardType = 1;  // 1 gold, 2 diamonds, 3 item, 4 power
    int mallId = 0;
    int amount = 0;
    std::string img;
};

struct DemoPlayer {
    int gameId = 0;
    std::string nickName;
    int gender = 0;
    std::string face;
    int64_t gold = 0, diamonds = 0;
    int knight = 0, presents = 0, planeId = 1;
    // The order gives the slots: the first pair becomes slot 1.
    std::vector<std::pair<int, int>> houses;  // level, decoration type
    std::vector<int> friends;                 // game ids
};

// The game rules' numbers, read from the seeded JSON configuration (the shipped
// file is also compiled in as the defaults; a --config file is merged over it).
struct GameConfig {
    // The map is sorted by id, so the client gets the values in ascending order.
    std::map<int, int> values;  // the nine ConfigId values

    int64_t startGold = 0, startDiamonds = 0;
    int startPlane = 1;
    std::string nicknamePrefix;
    // The game's name field holds 22 bytes: the server takes exactly what it can hold.
    int nicknameMaxChars = 22;
    int nicknameMaxBytes = 22;
    int sessionIdleSeconds = 3600;
    int sessionTouchSeconds = 30;
    unsigned long long pwhashOpsLimit = 2;
    size_t pwhashMemLimit = 67108864;
    bool secureCookie = false;  // TLS ends at the balancer: the session cookie goes over HTTPS only
    std::vector<int> starterFriends;

    int powerRegenSeconds = 300;

    // Three parallel lists of ten, indexed by the number of houses a player already has.
    std::vector<int64_t> slotPrices;
    std::vector<int> buildSeconds;
    std::vector<std::string> houseNames;
    int minLevelToBuildNext = 5;
    std::vector<LevelRule> levels;
    std::vector<DecorationRule> decorations;
    int speedupSecondsPerDiamond = 60;
    int stealPercent = 10;

    std::vector<int> intimacyLevels;
    std::vector<std::pair<int, int>> galleryLocks;  // page, level of the previous anchor

    int flowerGoldPrice = 200, flowerMallId = 1, flowerIntimacy = 3, flowerPresents = 1;
    int flowerMakeKnight = 5, flowerRecvKnight = 5;

    std::vector<TitleRule> knightTitles, charmTitles;
    std::vector<AnchorDef> anchors;
    std::vector<ShopItem> shop;
    std::vector<PlaneDef> planes;
    std::optional<int> signUtcOffsetMinutes;
    std::vector<SignDay> signDays;
    int maxFriends = 100, maxPageSize = 50;
    int visitSample = 1000;  // ready houses walked by cycle start; more and a visit draws an id
    int rankListSize = 50;
    // Own places are counted down to `rankExactPlaces`; deeper they start from the rank
    // marks (every `rankMarkSpacing`-th player), rebuilt every `rankRebuildSeconds`.
    int rankExactPlaces = 1000, rankMarkSpacing = 1000, rankRebuildSeconds = 300;
    size_t maxBodyBytes = 16384;
    int maxQuantity = 99;
    int dbConnections = 16;  // storage connections per process
    int dbFailoverWaitMs = 0;  // how long a request waits for a lost database server to return
    // Transport: request head size and header count, deadlines, connection caps, handler threads.
    size_t maxHeadBytes = 8192;
    int maxHeaders = 64;
    int requestDeadlineMs = 10000;
    int idleKeepAliveMs = 15000;
    int writeDeadlineMs = 10000;
    int maxConnections = 8192;
    int maxConnectionsPerAddress = 32;
    int workers = 16;
    int ioThreads = 0;  // socket threads; 0: one per core the process may use
    int dbWaitMs = 2000;  // a request waits this long for a storage connection, then is refused
    // Login and registration floods ("throttle", server/src/LoginThrottle.h).
    BucketRule registerPerAddress{20, 30};
    BucketRule loginPerAddress{60, 1};
    BucketRule loginPerAccount{20, 3};
    BucketRule wrongPasswordsPerAccount{5, 60};
    int concurrentHashes = 4;
    int hashWaitMs = 2000;
    int throttleMaxKeys = 200000;
    // With proxyProtocol, every connection opens with a PROXY protocol (version 2) header
    // naming the client, and only trustedProxies (the balancer) may connect.
    std::vector<std::string> trustedProxies;
    bool proxyProtocol = false;
    std::vector<DemoPlayer> demoPlayers;

    int value(int configId) const;
    // Seconds a house needs to fill its pool. Loading makes sure it is at least 1; before a load
    // it is 0.
    int profitInterval() const { return value(2); }
    int powerMax() const { return value(4); }
    int matchPowerCost() const { return value(10); }
    // Stake for a multiplier of 1.
    int betUnit() const { return value(12); }

    const AnchorDef* anchor(int id) const;
    const VideoDef* video(int videoId, const AnchorDef** owner = nullptr) const;
    const ShopItem* shopItem(int mallId) const;
    const PlaneDef* plane(int id) const;
    const DecorationRule* decoration(int type) const;
    const LevelRule* level(int level) const;
    int maxLevel() const { return static_cast<int>(levels.size()); }
    int intimacyLevel(int intimacy) const;
    const TitleRule* title(const std::vector<TitleRule>& table, int64_t v) const;

    // The shipped configuration; `error` explains a failure.
    static bool loadDefaults(GameConfig& out, std::string& error);
    // The defaults with the JSON document in `text` merged over them.
    static bool loadMerged(const std::string& text, GameConfig& out, std::string& error);
    // Overwrites out even when it returns false.
    static bool fromJson(const Json::Value& root, GameConfig& out, std::string& error);
    static const char* defaultText();
};

}  // namespace vs
