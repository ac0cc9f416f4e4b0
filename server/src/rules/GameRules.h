#pragma once

#include "GameConfig.h"
#include "Protocol.h"
#include "ServerClock.h"
#include "Storage.h"

#include <mutex>
#include <random>
#include <string>

namespace vs {

class Passwords;

// How a message names its player in "Krvos".
enum class KrvosKind {
    None,     // not sent
    Text,     // decimal text of the session's user id
    Integer,  // JSON integer, the session's user id
    AnyUser,  // decimal text of any existing user (house list of a visited home)
};

struct RequestContext {
    Storage& db;
    int64_t now;
    const Json::Value& value;
    UserRow* user = nullptr;     // the session's player, loaded for the request
    UserRow self;                // where `user` points once the session is checked
    std::string sessionDevice;
    std::string newToken;        // set by login and registration: the cookie to hand out
    // Worked out before the transaction (slow password hashing stays outside it).
    int64_t verifiedUserId = 0;
    std::string verifiedHash;
    std::string device;
    std::string newLogon, newPassword, newHash;

    RequestContext(Storage& d, int64_t n, const Json::Value& v) : db(d), now(n), value(v) {}
};

class GameRules;
using Handler = Outcome (GameRules::*)(RequestContext&);
using PreHandler = Outcome (GameRules::*)(Storage&, RequestContext&);

struct MessageRule {
    int id;
    const char* key;
    Handler handler;
    bool needsSession;
    bool writes;
    KrvosKind krvos;
    PreHandler pre = nullptr;
};

class GameRules {
public:
    GameRules(const GameConfig& config, const Passwords& passwords, uint64_t seed);

    static constexpr int kLoginMessageId = 2;
    static constexpr int kRegisterMessageId = 40;

    const GameConfig& config() const { return config_; }
    // The message of a key; the rank key picks its id from "DTPE". Null when unknown.
    static const MessageRule* find(const std::string& key, const Json::Value& value);
    static const std::vector<MessageRule>& catalogue();

    // Fills a fresh store with the demo world (rules/DemoWorld.cpp); true when it was empty.
    bool seedIfEmpty(Storage& db, int64_t now);

    // Accounts (rules/Accounts.cpp). The pre-steps run before the transaction.
    Outcome preLogin(Storage& db, RequestContext& c);
    Outcome preRegister(Storage& db, RequestContext& c);
    Outcome login(RequestContext& c);               // 2
    Outcome userInfo(RequestContext& c);            // 3
    Outcome heartbeat(RequestContext& c);           // 15
    Outcome gameConfig(RequestContext& c);          // 21
    Outcome changeUserInfo(RequestContext& c);      // 22
    Outcome fastRegister(RequestContext& c);        // 40

    // Houses (rules/Houses.cpp).
    Outcome houseList(RequestContext& c);           // 4
    Outcome buildOffer(RequestContext& c);          // 5
    Outcome upgradeHouse(RequestContext& c);        // 7
    Outcome buildHouse(RequestContext& c);          // 8
    Outcome decorateHouse(RequestContext& c);       // 9
    Outcome collectProfit(RequestContext& c);       // 19
    Outcome decorationCosts(RequestContext& c);     // 25
    Outcome finishOperation(RequestContext& c);     // 30
    Outcome speedUpPrice(RequestContext& c);        // 32
    Outcome speedUp(RequestContext& c);             // 33

    // Anchors, matches and videos (rules/Match.cpp).
    Outcome anchorList(RequestContext& c);          // 10
    Outcome videoLocks(RequestContext& c);          // 20
    Outcome drawVideo(RequestContext& c);           // 23
    Outcome startMatch(RequestContext& c);          // 24
    Outcome sendFlower(RequestContext& c);          // 31
    Outcome settleMatch(RequestContext& c);         // 34
    Outcome unlockVideo(RequestContext& c);         // 35
    Outcome videoList(RequestContext& c);           // 39

    // Ranks, friends, visits and grabs (rules/Social.cpp).
    Outcome rankList(RequestContext& c);            // 11, 12, 13
    Outcome friendList(RequestContext& c);          // 46
    Outcome deleteFriend(RequestContext& c);        // 47
    Outcome searchFriend(RequestContext& c);        // 48
    Outcome randomVisit(RequestContext& c);         // 49
    Outcome addFriend(RequestContext& c);           // 50
    Outcome directVisit(RequestContext& c);         // 51
    Outcome grabCoins(RequestContext& c);           // 52

    // Shop, bag and planes (rules/Shop.cpp).
    Outcome shopInfo(RequestContext& c);            // 14
    Outcome shopBuy(RequestContext& c);             // 16
    Outcome bagInfo(RequestContext& c);             // 17
    Outcome bagUse(RequestContext& c);              // 18
    Outcome planeList(RequestContext& c);           // 43
    Outcome planeBuy(RequestContext& c);            // 44
    Outcome planeUse(RequestContext& c);            // 45

    // Daily sign-in (rules/SignIn.cpp).
    Outcome signData(RequestContext& c);            // 26
    Outcome sign(RequestContext& c);                // 29

    // Rule helpers, public for tests.
    int64_t houseProfit(int level, int type) const;
    void settlePower(UserRow& u, int64_t now) const;
    int speedUpPriceOf(const HouseRow& h, int64_t now) const;
    Json::Value houseJson(const HouseRow& h, int64_t now) const;

    struct Civil {
        int year, month, day, daysInMonth;
    };
    Civil civil(int64_t t) const;

private:
    bool anchorOpen(Storage& db, int64_t user, int anchorId) const;
    bool videoOpen(Storage& db, int64_t user, const VideoDef& v, int intimacy) const;
    Outcome ownHouse(RequestContext& c, const char* field, bool asText, HouseRow& out) const;
    int signCountThisMonth(const UserRow& u, int64_t now) const;
    Outcome visitAnswer(RequestContext& c, const UserRow& other) const;
    Outcome createSession(RequestContext& c, int64_t userId);
    void fillNewUser(UserRow& u, const RequestContext& c) const;
    uint32_t random(uint32_t bound);

    const GameConfig& config_;
    const Passwords& passwords_;
    std::mutex rngMutex_;
    std::mt19937_64 rng_;
};

}  // namespace vs
