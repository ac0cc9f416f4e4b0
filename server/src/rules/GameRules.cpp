/*
 * Holds the message table and the calculations that the handlers share: profit, power, prices,
 * house JSON, dates, and the checks on anchors, videos and house ownership. A key and its JSON
 * body go through find, which returns the table row with the handler to call. The calculations
 * take the time as an argument instead of reading a clock. They write nothing to the store:
 * settlePower edits the row it is given and ownHouse hands out a copy, so callers must save what
 * they change. The random generator is shared between calls and sits behind a mutex.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace vs {

using namespace rules;


// Config and passwords are kept as references, so both must outlive this object. The same seed
// with the same order of draws repeats the same results.
GameRules::GameRules(const GameConfig& config, const Passwords& passwords, uint64_t seed)
    : config_(config), passwords_(passwords), rng_(seed) {}

uint32_t GameRules::random(uint32_t bound) {
    // Results run from 0 to bound - 1. A bound of 0 has to leave here, since bound - 1 would wrap
    // to the largest uint32_t; a bound of 1 has just one possible answer and uses up no draw.
    if (bound <= 1) return 0;
    std::lock_guard<std::mutex> lock(rngMutex_);
    return static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng_));
}

const std::vector<MessageRule>& GameRules::catalogue() {
    using G = GameRules;
    using K = KrvosKind;
    // Values follow the field order of MessageRule: id, key, handler, needsSession, writes, krvos
    // and an optional pre-step. Login and registration are the two rows that need no session, and
    // the two with a pre-step. A handler that starts updating the store needs its writes value
    // changed to true here as well.
    static const std::vector<MessageRule> table = {
        {kLoginMessageId, "KRV_00001102", &G::login, false, true, K::None, &G::preLogin},
        {3, "KRV_00001103", &G::userInfo, true, false, K::Text},
        {4, "KRV_00001104", &G::houseList, true, false, K::AnyUser},
        {5, "KRV_00001106", &G::buildOffer, true, false, K::Text},
        {7, "KRV_00001108", &G::upgradeHouse, true, true, K::Text},
        {8, "KRV_00001107", &G::buildHouse, true, true, K::Text},
        {9, "KRV_00001109", &G::decorateHouse, true, true, K::Text},
        {10, "KRV_00001112", &G::anchorList, true, false, K::Text},
        {11, "KRV_00001115", &G::rankList, true, false, K::Text},
        {12, "KRV_00001115", &G::rankList, true, false, K::Text},
        {13, "KRV_00001115", &G::rankList, true, false, K::Text},
        {14, "KRV_00001116", &G::shopInfo, true, false, K::Text},
        {15, "KRV_00001121", &G::heartbeat, true, false, K::Text},
        {16, "KRV_00001117", &G::shopBuy, true, true, K::Text},
        {17, "KRV_00001120", &G::bagInfo, true, false, K::Text},
        {18, "KRV_00001118", &G::bagUse, true, true, K::Text},
        {19, "KRV_00001122", &G::collectProfit, true, true, K::None},
        {20, "KRV_00001113", &G::videoLocks, true, false, K::Text},
        {21, "KRV_00001123", &G::gameConfig, true, false, K::None},
        {22, "KRV_00001124", &G::changeUserInfo, true, true, K::Text},
        {23, "KRV_00001125", &G::drawVideo, true, true, K::Text},
        {24, "KRV_00001126", &G::startMatch, true, true, K::Text},
        {25, "KRV_00001114", &G::decorationCosts, true, false, K::Text},
        {26, "KRV_00001127", &G::signData, true, false, K::Text},
        {29, "KRV_00001128", &G::sign, true, true, K::Text},
        {30, "KRV_00001129", &G::finishOperation, true, true, K::None},
        {31, "KRV_00001130", &G::sendFlower, true, true, K::Text},
        {32, "KRV_00001131", &G::speedUpPrice, true, false, K::None},
        {33, "KRV_00001132", &G::speedUp, true, true, K::None},
        {34, "KRV_00001133", &G::settleMatch, true, true, K::Text},
        {35, "KRV_00001135", &G::unlockVideo, true, true, K::Text},
        {39, "KRV_00001143", &G::videoList, true, false, K::None},
        {kRegisterMessageId, "KRV_00001144", &G::fastRegister, false, true, K::None, &G::preRegister},
        {43, "KRV_00001150", &G::planeList, true, false, K::Text},
        {44, "KRV_00001151", &G::planeBuy, true, true, K::Text},
        {45, "KRV_00001152", &G::planeUse, true, true, K::Text},
        {46, "KRV_00001136", &G::friendList, true, false, K::Text},
        {47, "KRV_00001139", &G::deleteFriend, true, true, K::Text},
        {48, "KRV_00001137", &G::searchFriend, true, false, K::Integer},
        {49, "KRV_00001164", &G::randomVisit, true, false, K::Text},
        {50, "KRV_00001138", &G::addFriend, true, true, K::Integer},
        {51, "KRV_00001165", &G::directVisit, true, false, K::Text},
        {52, "KRV_00001166", &G::grabCoins, true, true, K::Integer},
    };
    return table;
}

const MessageRule* GameRules::find(const std::string& key, const Json::Value& value) {
    const auto& table = catalogue();
    // Three rows share this key, so a plain key search would stop at the first. DTPE picks among
    // them: 1 gives id 11, 2 gives 12 and 3 gives 13. A missing, non-integer or out-of-range DTPE
    // falls back to 11.
    if (key == "KRV_00001115") {
        int id = 11;
        const Json::Value& t = value["DTPE"];
        if (t.isInt() && t.asInt() >= 1 && t.asInt() <= 3) id = 10 + t.asInt();
        for (const auto& m : table)
            if (m.id == id) return &m;
    }
    for (const auto& m : table)
        if (key == m.key) return &m;
    return nullptr;
}

// Rules shared by several domains.

int64_t GameRules::houseProfit(int level, int type) const {
    // An unknown level earns 0, while an unknown decoration merely adds no bonus. The product is
    // taken in 64 bits and the division drops the fraction: a profit of 55 with a 10 percent bonus
    // is 55 * 110 / 100, which gives 60.
    const LevelRule* l = config_.level(level);
    if (!l) return 0;
    const DecorationRule* d = config_.decoration(type);
    int bonus = d ? d->profitBonusPercent : 0;
    return static_cast<int64_t>(l->profit) * (100 + bonus) / 100;
}

// Brings the stored power up to date from the time that has passed, changing just the row in
// memory. Call it before testing or spending power, or points regained since the last update are
// not counted.
void GameRules::settlePower(UserRow& u, int64_t now) const {
    int max = config_.powerMax();
    int regen = config_.powerRegenSeconds;
    if (u.power >= max || u.powerTime > now) {
        // A full bar keeps moving its start time forward, so time spent at the maximum earns
        // nothing and the first point spent starts a whole new interval.
        if (u.power >= max) u.powerTime = now;
        return;
    }
    int64_t gained = (now - u.powerTime) / regen;
    if (gained <= 0) return;
    int64_t p = u.power + gained;
    if (p >= max) {
        u.power = max;
        u.powerTime = now;
    } else {
        u.power = static_cast<int>(p);
        // Moves on by whole intervals instead of to now, which keeps the started one. With 60
        // seconds per point and 150 seconds gone, 2 points are added, the time advances by 120,
        // and 30 seconds still count towards the next point.
        u.powerTime += gained * regen;
    }
}

int GameRules::speedUpPriceOf(const HouseRow& h, int64_t now) const {
    if (h.opType == 0 || now >= h.opEnd) return 0;
    int64_t left = h.opEnd - now;
    int64_t per = config_.speedupSecondsPerDiamond;
    // Rounds up, so any started block of seconds costs a full diamond. At 60 seconds per diamond,
    // 61 seconds left give (61 + 59) / 60 = 2, and exactly 60 give 1.
    return clampInt((left + per - 1) / per);
}

// Describes the row as it is passed in, so handlers call this after their changes. The profit
// fields are computed here from level and type and are not stored with the house.
Json::Value GameRules::houseJson(const HouseRow& h, int64_t now) const {
    const LevelRule* l = config_.level(h.level);
    bool maxed = h.level >= config_.maxLevel();
    Json::Value j(Json::objectValue);
    j["RoomId"] = static_cast<Json::Int64>(h.id);
    j["RoomUnlockLevelId"] = h.slot;
    j["RoomTypeNumber"] = h.type;
    j["RoomLevelNumber"] = h.level;
    j["BeginTime"] = static_cast<Json::Int64>(h.beginTime);
    j["ServerTime"] = static_cast<Json::Int64>(now);
    j["IndexMagnification"] = l ? l->multiplier : 0;
    j["LimitMoney"] = static_cast<Json::Int64>(houseProfit(h.level, h.type));
    j["PoolID"] = static_cast<Json::Int64>(h.poolSeq);
    j["ConditionMoney"] = static_cast<Json::Int64>(h.invested);
    j["OperationType"] = h.opType;
    j["OperationEndTime"] = static_cast<Json::Int64>(h.opEnd);
    j["OperMoney"] = static_cast<Json::Int64>(maxed || !l ? 0 : l->upgradePrice);
    // This is the profit after the next upgrade, next to the present one in LimitMoney. At the top
    // level there is no next rule, so the present profit is repeated and OperMoney is 0.
    j["RoomProfit"] = static_cast<Json::Int64>(houseProfit(maxed ? h.level : h.level + 1, h.type));
    // Tells whether the pool is running, not whether it is full: 1 means no operation is in
    // progress.
    j["PoolOfMoneyState"] = h.opType == 0 ? 1 : 0;
    j["RoomName"] = h.name;
    return j;
}

GameRules::Civil GameRules::civil(int64_t t) const {
    std::tm tm{};
    time_t tt = static_cast<time_t>(t);
    // Shifting the time first and then reading it as UTC gives the date at the configured offset
    // whatever zone the host uses. With an offset of 480 minutes, 16:00 UTC on 1 January already
    // counts as 2 January. Without an offset the host's local zone decides.
    if (config_.signUtcOffsetMinutes) {
        tt += static_cast<time_t>(*config_.signUtcOffsetMinutes) * 60;
        gmtime_r(&tt, &tm);
    } else {
        localtime_r(&tt, &tm);
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = tm.tm_year + 1900;
    int dim = days[tm.tm_mon];
    // Month numbers from tm start at 0, so 1 is February. The century rule makes 2000 a leap year
    // and 1900 not.
    if (tm.tm_mon == 1 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return {y, tm.tm_mon + 1, tm.tm_mday, dim};
}

bool GameRules::anchorOpen(Storage& db, int64_t user, int anchorId) const {
    // The gallery opens each anchor once the one before it has reached a level.
    for (size_t i = 0; i < config_.anchors.size(); ++i) {
        if (config_.anchors[i].id != anchorId) continue;
        int page = static_cast<int>(i) + 1;
        for (const auto& [lockPage, level] : config_.galleryLocks) {
            if (lockPage != page) continue;
            // Pages count from 1 in config order. A lock of page 3 at level 2 means the third
            // anchor needs intimacy level 2 with the second. An anchor whose page has no lock is
            // open, and an unknown anchor id counts as closed.
            int prevIntimacy = db.intimacy(user, config_.anchors[i - 1].id);
            if (config_.intimacyLevel(prevIntimacy) < level) return false;
        }
        return true;
    }
    return false;
}

bool GameRules::videoOpen(Storage& db, int64_t user, const VideoDef& v, int intimacy) const {
    // Either enough intimacy or a bought unlock opens a video. The caller passes the intimacy in,
    // so a loop over one anchor's videos reads it once.
    return intimacy >= v.needIntimacy || db.videoUnlocked(user, v.id);
}

// Loads the house named in the request and checks that the session's player owns it. Some messages
// send the id as decimal text and others as a JSON integer, which asText selects. The out row is
// filled on success alone, so callers must return a failed outcome before touching it.
Outcome GameRules::ownHouse(RequestContext& c, const char* field, bool asText, HouseRow& out) const {
    Fields f(c.value);
    int64_t id = asText ? f.decimal(field, 1, INT64_MAX / 2) : f.integer(field, 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    auto h = c.db.houseById(id);
    if (!h) return Outcome::refuse(err::kUnknownHouse);
    if (h->owner != c.user->id) return Outcome::refuse(err::kNotYours);
    out = *h;
    return Outcome::success({});
}

}  // namespace vs
