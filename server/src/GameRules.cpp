/*
 * Carries out the game's messages: a key is matched to a handler, which checks the request's
 * fields, the configuration and storage, changes rows and answers with a JSON body or a refusal
 * key. Login and registration have a step in front that does the password work before the handler
 * runs. Handlers change the user row held in the request context and write it back once their
 * checks have passed, so a refusal leaves the stored row as it was. Nothing ticks in the
 * background: power, house pools and the sign-in month are worked out from stored times when a
 * request needs them. Before power is tested or raised it must be settled, and a ready pool is
 * paid before a house changes.
 */
#include "GameRules.h"

#include "ErrorKeys.h"
#include "Passwords.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace vs {

namespace {

// Values of a house's opType. 0 stands for no operation, and only then does the house earn.
constexpr int kOpBuild = 1, kOpUpgrade = 2, kOpDecorate = 3;
constexpr int kLastSlotMarker = 81;  // build offer once all ten slots stand
// Amounts are added first and clamped afterwards, so the cap sits far enough below the int64 limit
// for the sum not to overflow.
constexpr int64_t kMaxMoney = 900000000000000LL;

// Keeps a balance between 0 and kMaxMoney; what goes beyond the cap is dropped.
int64_t clampMoney(int64_t v) {
    return std::clamp<int64_t>(v, 0, kMaxMoney);
}

// For counters stored as int, whose sums are made in 64 bits first: 3000000000 becomes 2147483647,
// and a negative value becomes 0.
int clampInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

// A default Json::Value is null, so a list without rows would be sent as null and not as [].
Json::Value emptyArray() {
    return Json::Value(Json::arrayValue);
}

// For fields that are missing or out of range, as opposed to well-formed requests the rules turn
// down.
Outcome bad() {
    return Outcome::refuse(err::kBadRequest);
}

}  // namespace

GameRules::GameRules(const GameConfig& config, const Passwords& passwords, uint64_t seed)
    : config_(config), passwords_(passwords), rng_(seed) {}

// Draws from 0 to bound - 1. The early return also covers a bound of 0, where bound - 1 would wrap
// around to the largest uint32_t. The lock is there because all requests share one generator.
uint32_t GameRules::random(uint32_t bound) {
    if (bound <= 1) return 0;
    std::lock_guard<std::mutex> lock(rngMutex_);
    return static_cast<uint32_t>(std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng_));
}

const std::vector<MessageSpec>& GameRules::catalogue() {
    using G = GameRules;
    using K = KrvosKind;
    // In each row the first flag is false for login and fastRegister alone, which run before there
    // is a session. The second is true for the handlers that write to storage, so a handler that
    // starts writing needs it changed. The last entry, where given, is the step that runs ahead of
    // the handler.
    static const std::vector<MessageSpec> table = {
        {2, "KRV_00001102", &G::login, false, true, K::None, &G::preLogin},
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
        {40, "KRV_00001144", &G::fastRegister, false, true, K::None, &G::preRegister},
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

// Finds the row for a key, or nullptr if there is none. The ranking key stands in three rows, so
// there the value's "DTPE" decides which one is meant.
const MessageSpec* GameRules::find(const std::string& key, const Json::Value& value) {
    const auto& table = catalogue();
    if (key == "KRV_00001115") {
        // Row 11 stands in when "DTPE" is missing or out of range; rankList then refuses the field
        // itself. A "DTPE" of 2 selects row 12.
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

// ---- shared rules ------------------------------------------------------------

int64_t GameRules::houseProfit(int level, int type) const {
    const LevelRule* l = config_.level(level);
    if (!l) return 0;
    const DecorationRule* d = config_.decoration(type);
    int bonus = d ? d->profitBonusPercent : 0;
    return static_cast<int64_t>(l->profit) * (100 + bonus) / 100;
}

// Credits the power regained since powerTime. With 300 seconds a point, power 3 of 10, powerTime
// 1000 and now 1700, two points are due: power becomes 5 and powerTime 1600, so the remaining 100
// seconds count towards the next point. The row is changed in memory; storing it is up to the
// caller.
void GameRules::settlePower(UserRow& u, int64_t now) const {
    int max = config_.powerMax();
    int regen = config_.powerRegenSeconds;
    // At or above the maximum the clock is moved to now, so time spent full is not saved up. Power
    // above the maximum, which items and rewards can give, is kept. A powerTime in the future
    // changes nothing.
    if (u.power >= max || u.powerTime > now) {
        if (u.power >= max) u.powerTime = now;
        return;
    }
    int64_t gained = (now - u.powerTime) / regen;
    if (gained <= 0) return;
    // Summed in 64 bits, since a long absence can yield more points than an int holds.
    int64_t p = u.power + gained;
    if (p >= max) {
        u.power = max;
        u.powerTime = now;
    } else {
        u.power = static_cast<int>(p);
        // Advances by whole points, not to now; otherwise frequent requests would throw away the
        // started point each time and power would hardly grow.
        u.powerTime += gained * regen;
    }
}

// Diamonds for the time left, rounded up: at 60 seconds a diamond, 61 seconds cost 2 and 60 cost
// 1. An idle house or one whose work is over costs 0.
int GameRules::speedUpPriceOf(const HouseRow& h, int64_t now) const {
    if (h.opType == 0 || now >= h.opEnd) return 0;
    int64_t left = h.opEnd - now;
    int64_t per = config_.speedupSecondsPerDiamond;
    return clampInt((left + per - 1) / per);
}

// Describes a house to the client in the form that listing, building, upgrading, decorating and
// finishing share. It reads the row as given, so handlers call it after their changes.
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
    // Grows whenever a pool is paid out to the owner or a new cycle begins after work, which tells
    // one filling of the pool from the next.
    j["PoolID"] = static_cast<Json::Int64>(h.poolSeq);
    j["ConditionMoney"] = static_cast<Json::Int64>(h.invested);
    j["OperationType"] = h.opType;
    j["OperationEndTime"] = static_cast<Json::Int64>(h.opEnd);
    // Price of the next upgrade, and 0 at the top level, where there is none.
    j["OperMoney"] = static_cast<Json::Int64>(maxed || !l ? 0 : l->upgradePrice);
    // Profit after the next upgrade, while "LimitMoney" is the present one. At the top level both
    // are equal.
    j["RoomProfit"] = static_cast<Json::Int64>(houseProfit(maxed ? h.level : h.level + 1, h.type));
    // Depends on the operation alone: it stays 0 after the end time has passed until the work is
    // finished or sped up, and 1 does not say that the pool is full.
    j["PoolOfMoneyState"] = h.opType == 0 ? 1 : 0;
    j["RoomName"] = h.name;
    return j;
}

// Splits a time into year, month and day, with the length of that month, in the calendar that
// sign-in uses.
GameRules::Civil GameRules::civil(int64_t t) const {
    std::tm tm{};
    time_t tt = static_cast<time_t>(t);
    if (config_.signUtcOffsetMinutes) {
        // Shifting the time and then reading it as UTC gives the wall clock of the configured
        // zone: 480 minutes add 28800 seconds.
        tt += static_cast<time_t>(*config_.signUtcOffsetMinutes) * 60;
        gmtime_r(&tt, &tm);
    } else {
        localtime_r(&tt, &tm);
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = tm.tm_year + 1900;
    int dim = days[tm.tm_mon];
    // Full Gregorian leap rule: 2024 and 2000 have 29 days in February, 1900 has 28.
    if (tm.tm_mon == 1 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return {y, tm.tm_mon + 1, tm.tm_mday, dim};
}

// An id that is not in the configuration counts as closed.
bool GameRules::anchorOpen(Storage& db, int64_t user, int anchorId) const {
    // The gallery opens each anchor once the one before it has reached a level.
    for (size_t i = 0; i < config_.anchors.size(); ++i) {
        if (config_.anchors[i].id != anchorId) continue;
        // A page is the anchor's place in the list, from 1, so reordering the anchors moves the
        // locks to other anchors.
        int page = static_cast<int>(i) + 1;
        // If several locks name the page, all must be met; a page without a lock is open.
        for (const auto& [lockPage, level] : config_.galleryLocks) {
            if (lockPage != page) continue;
            // i is at least 1 here, since the configuration accepts locks from page 2 on. The test
            // looks at the intimacy with the previous anchor, not at whether that one is open
            // itself.
            int prevIntimacy = db.intimacy(user, config_.anchors[i - 1].id);
            if (config_.intimacyLevel(prevIntimacy) < level) return false;
        }
        return true;
    }
    return false;
}

// Open by intimacy or by a paid unlock; storage is asked only if the intimacy falls short. The
// caller passes the intimacy in, so checking a whole list reads it once.
bool GameRules::videoOpen(Storage& db, int64_t user, const VideoDef& v, int intimacy) const {
    return intimacy >= v.needIntimacy || db.videoUnlocked(user, v.id);
}

// Shared start of the handlers that act on a player's own house. It copies the row to out on
// success, and the empty success body is not for the client: callers look at ok and go on. Changes
// to out must be stored with updateHouse.
Outcome GameRules::ownHouse(RequestContext& c, const char* field, bool asText, HouseRow& out) const {
    Fields f(c.value);
    // decorateHouse gets the house id as decimal text, the others as a JSON integer, so the caller
    // says which.
    int64_t id = asText ? f.decimal(field, 1, INT64_MAX / 2) : f.integer(field, 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    auto h = c.db.houseById(id);
    if (!h) return Outcome::refuse(err::kUnknownHouse);
    if (h->owner != c.user->id) return Outcome::refuse(err::kNotYours);
    out = *h;
    return Outcome::success({});
}

// ---- accounts ----------------------------------------------------------------

Outcome GameRules::preLogin(Storage& db, RequestContext& c) {
    Fields f(c.value);
    std::string account = f.text("ACTS", 1, 64);
    std::string password = f.text("LAPS", 1, 128);
    c.device = f.text("LGCK", 1, 128);
    if (!f.ok()) return bad();
    // The lookup has its own short transaction, rolled back before the password is verified, so
    // that slow step does not hold storage.
    if (!db.begin(false)) return Outcome::refuse(err::kServerError);
    auto u = db.userByLogon(account);
    db.rollback();
    // Demo accounts are turned away before their hash is looked at, with the same answer as a
    // wrong password.
    if (!u || u->demo || !Passwords::verify(u->passwordHash, password)) return Outcome::refuse(err::kWrongLogin);
    c.verifiedUserId = u->id;
    // Kept so that login can tell whether the row still holds the hash that was checked here.
    c.verifiedHash = u->passwordHash;
    return Outcome::success({});
}

// Shared by login and registration, so that both leave exactly one session behind. The device must
// already be in the context.
Outcome GameRules::createSession(RequestContext& c, int64_t userId) {
    // A new login ends every earlier session of the player, on any device.
    c.db.endSessionsOfUser(userId);
    // Clears out sessions more than seven days old, of any player, as a side job of each login.
    c.db.deleteSessionsBefore(c.now - 7LL * 86400);
    // The clear token goes into the context for the answer; the stored row has just its digest, so
    // the token cannot be read back from storage.
    c.newToken = Passwords::randomHex(32);
    SessionRow s;
    s.digest = Passwords::tokenDigest(c.newToken);
    s.userId = userId;
    s.device = c.device;
    s.createdAt = c.now;
    s.lastSeen = c.now;
    c.db.insertSession(s);
    return Outcome::success({});
}

// Trusts nothing but the id and hash left by preLogin. It reads the user again, and if the
// password changed in between, the hashes differ and the login is refused.
Outcome GameRules::login(RequestContext& c) {
    auto u = c.db.userById(c.verifiedUserId);
    if (!u || u->passwordHash != c.verifiedHash) return Outcome::refuse(err::kWrongLogin);
    createSession(c, u->id);
    Json::Value body(Json::objectValue);
    body["Krvos"] = static_cast<Json::Int64>(u->id);
    return Outcome::success(body);
}

// Makes up the password and hashes it before fastRegister runs. It needs no storage, so the costly
// hashing happens without touching it.
Outcome GameRules::preRegister(Storage&, RequestContext& c) {
    Fields f(c.value);
    c.device = f.text("RGCK", 1, 128);
    if (!f.ok()) return bad();
    c.newPassword = Passwords::randomText(16);
    c.newHash = passwords_.hash(c.newPassword);
    // An empty hash reports that hashing failed; going on would create an account nobody can log
    // in to.
    if (c.newHash.empty()) return Outcome::refuse(err::kServerError);
    return Outcome::success({});
}

// Creates a player with made-up names, the configured start values and a session, and returns the
// account name and password to the client.
Outcome GameRules::fastRegister(RequestContext& c) {
    UserRow u;
    // Tries up to 20 names from vm10000000 to vm99999999 until one is free.
    for (int tries = 0; tries < 20 && u.logonName.empty(); ++tries) {
        std::string name = "vm" + std::to_string(10000000 + random(90000000));
        if (!c.db.userByLogon(name)) u.logonName = name;
    }
    for (int tries = 0; tries < 50 && u.gameId == 0; ++tries) {
        // Game ids run from 200000 to 9999999, and 0 means none was found yet.
        int gid = 200000 + static_cast<int>(random(9800000));
        if (!c.db.userByGameId(gid)) u.gameId = gid;
    }
    // If every try hit a taken name or id, registration stops here, before anything was written.
    if (u.logonName.empty() || u.gameId == 0) return Outcome::refuse(err::kServerError);
    u.passwordHash = c.newHash;
    u.nickName = config_.nicknamePrefix + std::to_string(u.gameId);
    u.gold = config_.startGold;
    u.diamonds = config_.startDiamonds;
    u.power = config_.powerMax();
    u.powerTime = c.now;
    u.planeId = config_.startPlane;
    u.createdAt = c.now;
    u.id = c.db.insertUser(u);
    if (u.id == 0) return Outcome::refuse(err::kServerError);
    // The start plane is also entered as owned; without that planeUse would refuse a return to it
    // after a change.
    c.db.addPlane(u.id, config_.startPlane);
    // Needs the new user's id, so it comes after the insert. Game ids that no user has are
    // skipped.
    for (int gid : config_.starterFriends)
        if (auto f = c.db.userByGameId(gid)) c.db.addFriendship(u.id, f->id);
    createSession(c, u.id);
    c.verifiedUserId = u.id;
    Json::Value body(Json::objectValue);
    body["LogonName"] = u.logonName;
    // The clear password goes out in this answer; the user row holds just its hash.
    body["LogonPwd"] = c.newPassword;
    return Outcome::success(body);
}

// Works on a copy: power is settled for the answer but not stored, as this message does not write.
// A later handler settles from the same stored time and loses nothing.
Outcome GameRules::userInfo(RequestContext& c) {
    UserRow u = *c.user;
    settlePower(u, c.now);
    const PlaneDef* p = config_.plane(u.planeId);
    Json::Value b(Json::objectValue);
    b["UserID"] = static_cast<Json::Int64>(u.id);
    b["ScoreValue"] = static_cast<Json::Int64>(u.gold);
    b["DiamondsValue"] = static_cast<Json::Int64>(u.diamonds);
    b["PerVitaltNumber"] = u.power;
    b["Gender"] = u.gender;
    b["KnightValueNumber"] = u.knight;
    b["NickName"] = u.nickName;
    b["CustomFaceVer"] = u.face;
    // A plane that is no longer in the configuration gives an empty image name.
    b["PlaneImg"] = p ? p->img : std::string();
    b["GameID"] = u.gameId;
    return Outcome::success(b);
}

// Besides the time, confirms that the session is used from the device that opened it; another
// device is refused.
Outcome GameRules::heartbeat(RequestContext& c) {
    Fields f(c.value);
    std::string device = f.text("LGCK", 1, 128);
    if (!f.ok()) return bad();
    if (device != c.sessionDevice) return Outcome::refuse(err::kNotYours);
    Json::Value b(Json::objectValue);
    b["ServerTime"] = static_cast<Json::Int64>(c.now);
    return Outcome::success(b);
}

Outcome GameRules::gameConfig(RequestContext& c) {
    Fields f(c.value);
    // Checked but not used: whichever id is asked for, the answer lists all values.
    f.integer("CFID", 0, INT_MAX);
    if (!f.ok()) return bad();
    Json::Value list = emptyArray();
    for (const auto& [id, v] : config_.values) {
        Json::Value e(Json::objectValue);
        e["ConfigId"] = id;
        e["ConfigTime"] = v;
        list.append(e);
    }
    return Outcome::success(list);
}

Outcome GameRules::changeUserInfo(RequestContext& c) {
    Fields f(c.value);
    std::string nick = f.text("NKNM", 0, 256);
    int gender = static_cast<int>(f.integer("GDER", 0, 1));
    if (!f.ok()) return bad();
    int len = printableLength(nick);
    // Limits the length and refuses blanks at either end. A length below 1 is refused first, so
    // front() and back() are not reached in that case.
    if (len < 1 || len > config_.nicknameMaxChars || nick.front() == ' ' || nick.back() == ' ')
        return Outcome::refuse(err::kBadNickname);
    c.user->nickName = nick;
    c.user->gender = gender;
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

// ---- houses ------------------------------------------------------------------

Outcome GameRules::houseList(RequestContext& c) {
    Fields f(c.value);
    int64_t owner = f.decimal("Krvos", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    if (owner != c.user->id && !c.db.userById(owner)) return Outcome::refuse(err::kUnknownUser);
    Json::Value list = emptyArray();
    for (const auto& h : c.db.housesOf(owner)) list.append(houseJson(h, c.now));
    return Outcome::success(list);
}

Outcome GameRules::buildOffer(RequestContext& c) {
    auto houses = c.db.housesOf(c.user->id);
    Json::Value b(Json::objectValue);
    b["UnlockMoneyType"] = 1;
    // With three houses the offer is slot 4 at slotPrices[3]. With all ten there is no next price,
    // and reading one would go past the list.
    if (houses.size() >= 10) {
        b["RoomUnlockLevelId"] = kLastSlotMarker;
        b["UnlockMoney"] = 0;
    } else {
        b["RoomUnlockLevelId"] = static_cast<int>(houses.size()) + 1;
        b["UnlockMoney"] = static_cast<Json::Int64>(config_.slotPrices[houses.size()]);
    }
    return Outcome::success(b);
}

// Slots are filled strictly in order, so the client has to name the very slot buildOffer shows.
// The marker 81 passes the range check but matches no slot and ends as kNoSlot.
Outcome GameRules::buildHouse(RequestContext& c) {
    Fields f(c.value);
    int slot = static_cast<int>(f.integer("ULID", 1, kLastSlotMarker));
    if (!f.ok()) return bad();
    auto houses = c.db.housesOf(c.user->id);
    if (houses.size() >= 10 || slot != static_cast<int>(houses.size()) + 1) return Outcome::refuse(err::kNoSlot);
    // The last house has to reach a minimum level before another is started. This relies on
    // housesOf listing houses in slot order.
    if (!houses.empty() && houses.back().level < config_.minLevelToBuildNext) return Outcome::refuse(err::kLevelTooLow);
    int64_t price = config_.slotPrices[houses.size()];
    if (c.user->gold < price) return Outcome::refuse(err::kGoldShort);
    c.user->gold -= price;
    HouseRow h;
    h.owner = c.user->id;
    h.slot = slot;
    h.level = 1;
    h.type = 0;
    h.beginTime = c.now;
    // The house stands at level 1 from the start but is under construction, so it pays nothing
    // until finishOperation or speedUp.
    h.opType = kOpBuild;
    h.opEnd = c.now + config_.buildSeconds[houses.size()];
    h.invested = price;
    h.name = config_.houseNames[houses.size()];
    h.id = c.db.insertHouse(h);
    // The gold was taken in memory only so far; leaving before updateUser keeps the stored
    // balance.
    if (h.id == 0) return Outcome::refuse(err::kServerError);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

namespace {

// A ready pool is paid out before an operation restarts the house's cycle.
void collectIfReady(const GameRules& rules, HouseRow& h, UserRow& owner, int64_t now, int interval) {
    // Pays one cycle however long the pool stood full, at the level and decoration the house still
    // has, so it must be called before these change. Without it a full pool would be lost, since
    // finishing the work sets a new start time.
    if (h.opType == 0 && now - h.beginTime >= interval) {
        owner.gold = clampMoney(owner.gold + rules.houseProfit(h.level, h.type));
        h.beginTime = now;
        ++h.poolSeq;
    }
}

}  // namespace

// The level rises at once when the upgrade starts; the operation then just keeps the house from
// earning until it is finished.
Outcome GameRules::upgradeHouse(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (h.level >= config_.maxLevel()) return Outcome::refuse(err::kMaxLevel);
    // Found without fail, as the level was just checked to be below the top one.
    const LevelRule* l = config_.level(h.level);
    // Tested before the pool is paid, so gold waiting in the house does not count towards the
    // price.
    if (c.user->gold < l->upgradePrice) return Outcome::refuse(err::kGoldShort);
    collectIfReady(*this, h, *c.user, c.now, config_.profitInterval());
    c.user->gold -= l->upgradePrice;
    h.invested += l->upgradePrice;
    h.level += 1;
    h.opType = kOpUpgrade;
    h.opEnd = c.now + l->upgradeSeconds;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::decorateHouse(RequestContext& c) {
    Fields f(c.value);
    int type = static_cast<int>(f.decimal("CTID", 0, 1000));
    if (!f.ok()) return bad();
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", true, h);
    if (!o.ok) return o;
    // Type 0 has no rule and is refused, so a decoration can be replaced but not removed.
    const DecorationRule* d = config_.decoration(type);
    if (!d) return bad();
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (h.type == type) return Outcome::refuse(err::kSameDecoration);
    // Grows with the level and must match the table decorationCosts sends: 50 per level at level 4
    // costs 200.
    int64_t cost = d->costPerLevel * h.level;
    // Settled before the power check, so points regained since the last request count. It also
    // sets the clock when power is full, so regaining starts now.
    settlePower(*c.user, c.now);
    if (d->moneyType == 1 && c.user->gold < cost) return Outcome::refuse(err::kGoldShort);
    if (d->moneyType == 2 && c.user->diamonds < cost) return Outcome::refuse(err::kDiamondsShort);
    if (c.user->power < d->power) return Outcome::refuse(err::kNoPower);
    collectIfReady(*this, h, *c.user, c.now, config_.profitInterval());
    (d->moneyType == 1 ? c.user->gold : c.user->diamonds) -= cost;
    c.user->power -= d->power;
    // Counts gold alone; diamonds spent on a house are left out of "ConditionMoney".
    h.invested += d->moneyType == 1 ? cost : 0;
    h.type = type;
    h.opType = kOpDecorate;
    h.opEnd = c.now + d->seconds;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::decorationCosts(RequestContext&) {
    Json::Value list = emptyArray();
    // A running number over all rows, from 1: with three decorations, level 2 begins at 4.
    int rowId = 1;
    for (int level = 1; level <= config_.maxLevel(); ++level) {
        for (const auto& d : config_.decorations) {
            Json::Value e(Json::objectValue);
            e["RoomTypeId"] = rowId++;
            e["RoomLevelNumber"] = level;
            e["RoomTypeNumber"] = d.type;
            e["RenovationMoneyType"] = d.moneyType;
            e["RenovationMoney"] = static_cast<Json::Int64>(d.costPerLevel * level);
            e["RenovationVitality"] = d.power;
            list.append(e);
        }
    }
    return Outcome::success(list);
}

// Ends an operation whose time is up. Calling it for an idle house is no error: the client gets
// the house as it is, and no new pool is begun, so a repeated request does no harm.
Outcome GameRules::finishOperation(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType != 0) {
        if (c.now < h.opEnd) return Outcome::refuse(err::kNotFinished);
        // The new cycle starts when the work ended, not when the player came back.
        h.opType = 0;
        h.beginTime = h.opEnd;
        ++h.poolSeq;
        c.db.updateHouse(h);
    }
    return Outcome::success(houseJson(h, c.now));
}

// Gives 0 when the time is up but the work is not yet finished; an idle house is refused.
Outcome GameRules::speedUpPrice(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType == 0) return Outcome::refuse(err::kNoOperation);
    Json::Value b(Json::objectValue);
    b["DisnValue"] = speedUpPriceOf(h, c.now);
    return Outcome::success(b);
}

Outcome GameRules::speedUp(RequestContext& c) {
    Fields f(c.value);
    int offered = static_cast<int>(f.integer("DSVL", 0, INT_MAX));
    if (!f.ok()) return bad();
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType == 0) return Outcome::refuse(err::kNoOperation);
    // The price only falls with time; charge today's price, never more than was agreed.
    int price = speedUpPriceOf(h, c.now);
    // The amount offered is a ceiling: with 3 offered and a price of 2, 2 is charged; with 1
    // offered the player has to ask again.
    if (offered < price) return Outcome::refuse(err::kPriceChanged);
    if (c.user->diamonds < price) return Outcome::refuse(err::kDiamondsShort);
    c.user->diamonds -= price;
    h.opType = 0;
    // Work cut short ends now. Work already over ends at its own time, so the pool has been
    // filling since then, just as with finishOperation.
    h.beginTime = std::min(c.now, h.opEnd);
    h.opEnd = std::min(c.now, h.opEnd);
    ++h.poolSeq;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

// Pays one cycle and starts the next from now, so waiting longer than a cycle brings no extra
// gold.
Outcome GameRules::collectProfit(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (c.now - h.beginTime < config_.profitInterval()) return Outcome::refuse(err::kProfitNotReady);
    int64_t amount = houseProfit(h.level, h.type);
    // At the cap the balance rises by less than the amount reported as "LimitMoney".
    c.user->gold = clampMoney(c.user->gold + amount);
    h.beginTime = c.now;
    ++h.poolSeq;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["LimitMoney"] = static_cast<Json::Int64>(amount);
    b["ScoreValue"] = static_cast<Json::Int64>(c.user->gold);
    return Outcome::success(b);
}

Outcome GameRules::grabCoins(RequestContext& c) {
    Fields f(c.value);
    int64_t roomId = f.integer("FRMID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    auto h = c.db.houseById(roomId);
    if (!h) return Outcome::refuse(err::kUnknownHouse);
    // The player's own house and a stranger's get the same refusal.
    if (h->owner == c.user->id || !c.db.areFriends(c.user->id, h->owner)) return Outcome::refuse(err::kNotFriend);
    int interval = config_.profitInterval();
    if (h->opType != 0 || c.now - h->beginTime < interval) return Outcome::refuse(err::kProfitNotReady);
    auto last = c.db.lastGrab(h->id, c.user->id);
    // One grab per player and house in each interval, so several friends can draw on the same
    // pool.
    if (last && c.now - *last < interval) return Outcome::refuse(err::kAlreadyGrabbed);
    // A grab is a bonus drawn on the friend's ready pool; the owner still collects in full.
    int64_t value = std::max<int64_t>(1, houseProfit(h->level, h->type) * config_.stealPercent / 100);
    c.user->gold = clampMoney(c.user->gold + value);
    c.db.recordGrab(h->id, c.user->id, c.now);
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["StealValue"] = static_cast<Json::Int64>(value);
    return Outcome::success(b);
}

// ---- anchors, matches and videos ----------------------------------------------

Outcome GameRules::anchorList(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& a : config_.anchors) {
        int intimacy = c.db.intimacy(c.user->id, a.id);
        // Gifts are kept per anchor and not per player, so all players see the same totals.
        auto [presents, knight] = c.db.anchorGifts(a.id);
        int64_t p = a.basePresents + presents, k = a.baseKnight + knight;
        // Titles are looked up with the full sums; the numbers in the answer are cut to the int
        // range.
        const TitleRule* kt = config_.title(config_.knightTitles, k);
        const TitleRule* ct = config_.title(config_.charmTitles, p);
        Json::Value e(Json::objectValue);
        e["AnchorId"] = a.id;
        e["AnchorBirthday"] = a.birthday;
        e["AnchorWeight"] = a.weight;
        e["AnchorHeight"] = a.height;
        e["IntimacyValue"] = intimacy;
        e["IntimacyLevelId"] = config_.intimacyLevel(intimacy);
        e["KnightValueNumber"] = clampInt(k);
        e["PresentNumber"] = clampInt(p);
        e["AnchorName"] = a.name;
        e["AnchorAllImg"] = a.allImg;
        e["AnchorXz"] = a.zodiac;
        e["AnchorBloodType"] = a.bloodType;
        e["AnchorBust"] = a.bust;
        e["AnchorWaist"] = a.waist;
        e["AnchorHip"] = a.hip;
        e["AnchorVideoUrl"] = a.videos.front().url;
        e["KnightValueIcon"] = kt ? kt->icon : std::string();
        e["PresentValueIcon"] = ct ? ct->icon : std::string();
        e["KnightValueTitle"] = kt ? kt->title : std::string();
        e["PresentValueTitle"] = ct ? ct->title : std::string();
        list.append(e);
    }
    return Outcome::success(list);
}

// Spends one flower and raises intimacy, the anchor's totals and the player's own. The refusals
// come before the first write.
Outcome GameRules::sendFlower(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("AHID", 0, INT_MAX));
    if (!f.ok()) return bad();
    if (!config_.anchor(anchorId)) return Outcome::refuse(err::kUnknownAnchor);
    if (!anchorOpen(c.db, c.user->id, anchorId)) return Outcome::refuse(err::kAnchorLocked);
    // A flower from the bag first; otherwise one is bought with gold on the spot.
    int owned = c.db.bagCount(c.user->id, config_.flowerMallId);
    if (owned > 0) {
        c.db.setBagCount(c.user->id, config_.flowerMallId, owned - 1);
    } else {
        if (c.user->gold < config_.flowerGoldPrice) return Outcome::refuse(err::kGoldShort);
        c.user->gold -= config_.flowerGoldPrice;
    }
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    c.db.setIntimacy(c.user->id, anchorId, clampInt(static_cast<int64_t>(intimacy) + config_.flowerIntimacy));
    // The anchor gains the "recv" knight value and the player the "make" one below; the
    // configuration can set them apart.
    c.db.addAnchorGifts(anchorId, config_.flowerPresents, config_.flowerRecvKnight);
    c.user->knight = clampInt(static_cast<int64_t>(c.user->knight) + config_.flowerMakeKnight);
    c.user->presents = clampInt(static_cast<int64_t>(c.user->presents) + config_.flowerPresents);
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["KnightValueNumber"] = c.user->knight;
    // What this flower added, while "KnightValueNumber" above it is the player's new total.
    b["PresentNumber"] = config_.flowerPresents;
    b["MakeKnight"] = config_.flowerMakeKnight;
    b["RecvKnight"] = config_.flowerRecvKnight;
    b["Intimacy"] = config_.flowerIntimacy;
    return Outcome::success(b);
}

Outcome GameRules::startMatch(RequestContext& c) {
    // Settling first lets points regained since the last request pay for the match.
    settlePower(*c.user, c.now);
    int cost = config_.matchPowerCost();
    if (c.user->power < cost) return Outcome::refuse(err::kNoPower);
    bool wasFull = c.user->power >= config_.powerMax();
    c.user->power -= cost;
    if (wasFull) c.user->powerTime = c.now;  // regeneration starts from the first point spent
    // A flag and not a count: starting again before settling costs power again and still leaves
    // one match to settle.
    c.user->matchPending = 1;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["PerVitaltNumber"] = c.user->power;
    return Outcome::success(b);
}

// Books the result of a started match. The sign of "SOVL" tells the winner and its size the stake:
// 300 is a win, -300 a loss, and 0 is refused.
Outcome GameRules::settleMatch(RequestContext& c) {
    Fields f(c.value);
    int64_t sovl = f.integer("SOVL", INT_MIN, INT_MAX);
    int anchorId = static_cast<int>(f.integer("ANID", 0, UINT_MAX));
    if (!f.ok() || sovl == 0) return bad();
    if (!config_.anchor(anchorId)) return Outcome::refuse(err::kUnknownAnchor);
    if (!anchorOpen(c.db, c.user->id, anchorId)) return Outcome::refuse(err::kAnchorLocked);
    if (!c.user->matchPending) return Outcome::refuse(err::kNoMatch);
    // The stake must be the bet of one of the player's houses.
    int64_t bet = sovl < 0 ? -sovl : sovl;
    bool validBet = false;
    // With a unit of 100 and houses whose multipliers are 2 and 5, a stake of 200 or 500 passes
    // and 300 does not.
    for (const auto& h : c.db.housesOf(c.user->id)) {
        const LevelRule* l = config_.level(h.level);
        if (l && static_cast<int64_t>(config_.betUnit()) * l->multiplier == bet) validBet = true;
    }
    if (!validBet) return Outcome::refuse(err::kBadBet);
    bool won = sovl > 0;
    // A loss takes at most what is there, so a player with less gold than the stake ends at 0.
    c.user->gold = won ? clampMoney(c.user->gold + bet) : std::max<int64_t>(0, c.user->gold - bet);
    // The intimacy gained comes from value 11 for a win and 13 for a loss.
    int gain = config_.value(won ? 11 : 13);
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    c.db.setIntimacy(c.user->id, anchorId, clampInt(static_cast<int64_t>(intimacy) + gain));
    // One start allows one result: the flag is cleared and replaced by the right to one draw with
    // this anchor. A draw left over from an earlier match is overwritten.
    c.user->matchPending = 0;
    c.user->drawAnchor = anchorId;
    c.user->drawWon = won ? 1 : 0;
    c.user->drawState = 1;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["ScoreValue"] = static_cast<Json::Int64>(c.user->gold);
    b["IntimacyValue"] = clampInt(static_cast<int64_t>(intimacy) + gain);
    return Outcome::success(b);
}

// Draws a video after a match and moves drawState on: 1 is a draw earned and not yet taken, 2
// follows a draw that came up open, 3 one that came up locked. State 3 allows the free re-roll
// again as long as the draws stay locked.
Outcome GameRules::drawVideo(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("ANID", 0, INT_MAX));
    // This field and the next are checked for range, but their values have no effect.
    f.integer("RLCT", 0, 100);
    f.integer("PSTY", 0, 1);
    int kind = static_cast<int>(f.integer("RMUL", 0, 2));
    if (!f.ok()) return bad();
    const AnchorDef* a = config_.anchor(anchorId);
    if (!a) return Outcome::refuse(err::kUnknownAnchor);
    UserRow& u = *c.user;
    // 2: the draw a settled match earned; 0: a paid re-roll; 1: the free re-roll after a locked draw.
    bool allowed = u.drawAnchor == anchorId &&
                   ((kind == 2 && u.drawState == 1) || (kind == 0 && (u.drawState == 2 || u.drawState == 3)) ||
                    (kind == 1 && u.drawState == 3));
    if (!allowed) return Outcome::refuse(err::kNoDraw);
    if (kind == 0) {
        // Value 3 of the configuration is the price of a paid re-roll in diamonds.
        int price = config_.value(3);
        if (u.diamonds < price) return Outcome::refuse(err::kDiamondsShort);
        u.diamonds -= price;
    }
    int intimacy = c.db.intimacy(u.id, anchorId);
    // A won match may draw any video; a lost one only those already open.
    std::vector<const VideoDef*> pool;
    for (const auto& v : a->videos)
        if (u.drawWon || videoOpen(c.db, u.id, v, intimacy)) pool.push_back(&v);
    // A lost match with nothing open yet draws from all videos. That keeps the pool from being
    // empty, since each anchor has at least one.
    if (pool.empty())
        for (const auto& v : a->videos) pool.push_back(&v);
    const VideoDef& v = *pool[random(static_cast<uint32_t>(pool.size()))];
    bool open = videoOpen(c.db, u.id, v, intimacy);
    // Leaving state 1 uses up the earned draw. Whether the match was won stays in the row and also
    // decides the pool of later re-rolls.
    u.drawState = open ? 2 : 3;
    c.db.updateUser(u);
    Json::Value b(Json::objectValue);
    b["AnchorVideoId"] = v.id;
    b["AnchorVideoTitle"] = v.title;
    b["AnchorVideoUrl"] = v.url;
    b["NeedIntimacy"] = v.needIntimacy;
    b["HaveIntimacy"] = intimacy;
    b["UnlockSte"] = open ? 1 : 0;
    return Outcome::success(b);
}

// Opens a video for good, for diamonds in place of the intimacy still lacking.
Outcome GameRules::unlockVideo(RequestContext& c) {
    Fields f(c.value);
    int videoId = static_cast<int>(f.integer("ANVD", 0, INT_MAX));
    if (!f.ok()) return bad();
    const AnchorDef* a = nullptr;
    const VideoDef* v = config_.video(videoId, &a);
    if (!v) return Outcome::refuse(err::kUnknownVideo);
    int intimacy = c.db.intimacy(c.user->id, a->id);
    if (videoOpen(c.db, c.user->id, *v, intimacy)) return Outcome::refuse(err::kVideoUnlocked);
    // Value 14 for each point lacking: at 5 diamonds, a need of 40 and an intimacy of 28 give 60.
    // The difference is positive, because videos already open were refused above.
    int64_t price = static_cast<int64_t>(config_.value(14)) * (v->needIntimacy - intimacy);
    if (c.user->diamonds < price) return Outcome::refuse(err::kDiamondsShort);
    c.user->diamonds -= price;
    c.db.unlockVideo(c.user->id, v->id);
    // Ends the free re-roll of a locked draw. This goes by the anchor, so unlocking any of its
    // videos has the effect.
    if (c.user->drawState == 3 && c.user->drawAnchor == a->id) c.user->drawState = 2;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["DiamondsValue"] = static_cast<Json::Int64>(c.user->diamonds);
    return Outcome::success(b);
}

Outcome GameRules::videoLocks(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("ANID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const AnchorDef* a = config_.anchor(anchorId);
    if (!a) return Outcome::refuse(err::kUnknownAnchor);
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    std::vector<std::pair<int, const VideoDef*>> rows;
    for (const auto& v : a->videos) rows.emplace_back(videoOpen(c.db, c.user->id, v, intimacy) ? 1 : 0, &v);
    // Open videos come first, and the stable sort keeps the configured order within both groups.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    Json::Value list = emptyArray();
    for (const auto& [open, v] : rows) {
        Json::Value e(Json::objectValue);
        e["AnchorId"] = anchorId;
        e["AnchorVideoTitle"] = v->title;
        e["AnchorVideoId"] = v->id;
        e["UnlockSte"] = open;
        e["IntimacyValue"] = v->needIntimacy;
        list.append(e);
    }
    return Outcome::success(list);
}

// Lists the addresses of all videos of all anchors, open or not, in the order of the
// configuration.
Outcome GameRules::videoList(RequestContext&) {
    Json::Value list = emptyArray();
    for (const auto& a : config_.anchors)
        for (const auto& v : a.videos) {
            Json::Value e(Json::objectValue);
            e["AnchorVideoUrl"] = v.url;
            list.append(e);
        }
    return Outcome::success(list);
}

// ---- ranks and friends --------------------------------------------------------

Outcome GameRules::rankList(RequestContext& c) {
    Fields f(c.value);
    int type = static_cast<int>(f.integer("DTPE", 1, 3));
    if (!f.ok()) return bad();
    // The cast relies on RankMetric numbering its values 1 to 3 in the order of "DTPE": gold,
    // presents, knight value.
    RankMetric m = static_cast<RankMetric>(type);
    const char* member = type == 1 ? "ScoreValue" : type == 2 ? "PresentNumber" : "KnightValueNumber";
    Json::Value rows = emptyArray();
    int place = 1;
    for (const auto& u : c.db.topUsers(m, config_.rankListSize)) {
        int64_t v = type == 1 ? u.gold : type == 2 ? u.presents : u.knight;
        // The presents list shows charm titles, and the other two, gold included, show the knight
        // title.
        const TitleRule* t = type == 2 ? config_.title(config_.charmTitles, u.presents) : config_.title(config_.knightTitles, u.knight);
        Json::Value e(Json::objectValue);
        e["UserID"] = static_cast<Json::Int64>(u.id);
        // Counts rows, so players with equal values still get different places.
        e["Nober"] = place++;
        e[member] = static_cast<Json::Int64>(v);
        e["NickName"] = u.nickName;
        e["CustomFaceVer"] = u.face;
        e["Icon"] = t ? t->icon : std::string();
        rows.append(e);
    }
    Json::Value b(Json::objectValue);
    // Asked of storage separately, because the player may stand below the end of the list.
    b["UserNober"] = static_cast<Json::Int64>(c.db.placeOf(m, *c.user));
    b["list"] = rows;
    return Outcome::success(b);
}

Outcome GameRules::friendList(RequestContext& c) {
    Fields f(c.value);
    int64_t page = f.integer("PGID", 1, 1000000);
    int64_t size = f.integer("PGNB", 1, config_.maxPageSize);
    if (!f.ok()) return bad();
    int64_t total = c.db.friendCount(c.user->id);
    Json::Value list = emptyArray();
    // Page 3 with 20 rows starts at offset 40. The total is repeated in each row, so a page past
    // the end is an empty list without a total.
    for (const auto& e : c.db.friendsPage(c.user->id, (page - 1) * size, size)) {
        Json::Value r(Json::objectValue);
        r["FriendsId"] = static_cast<Json::Int64>(e.friendshipId);
        r["FUserId"] = static_cast<Json::Int64>(e.user.id);
        r["CustomFaceVer"] = e.user.face;
        r["NickName"] = e.user.nickName;
        r["KnightValueNumber"] = e.user.knight;
        r["PresentNumber"] = e.user.presents;
        r["TotalNum"] = static_cast<Json::Int64>(total);
        list.append(r);
    }
    return Outcome::success(list);
}

// One call ends the friendship, and the other player is not asked.
Outcome GameRules::deleteFriend(RequestContext& c) {
    Fields f(c.value);
    int64_t other = f.integer("FUID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    if (!c.db.areFriends(c.user->id, other)) return Outcome::refuse(err::kNotFriend);
    c.db.removeFriendship(c.user->id, other);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::searchFriend(RequestContext& c) {
    Fields f(c.value);
    std::string typed = f.text("GMID", 0, 64);
    if (!f.ok()) return bad();
    int64_t gid = 0;
    // The text is what a player typed, so one that is no number counts as an unknown player and
    // not as a bad request. The range is checked before the cast to int.
    if (!parseDecimal(typed, gid) || gid <= 0 || gid > INT_MAX) return Outcome::refuse(err::kUnknownUser);
    auto u = c.db.userByGameId(static_cast<int>(gid));
    if (!u) return Outcome::refuse(err::kUnknownUser);
    Json::Value b(Json::objectValue);
    b["UserId"] = static_cast<Json::Int64>(u->id);
    b["CustomFaceVer"] = u->face;
    b["NickName"] = u->nickName;
    b["KnightValueNumber"] = u->knight;
    b["PresentNumber"] = u->presents;
    return Outcome::success(b);
}

// Adds the friendship at once, without the other side having to agree.
Outcome GameRules::addFriend(RequestContext& c) {
    Fields f(c.value);
    int64_t other = f.integer("FUID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    if (other == c.user->id) return Outcome::refuse(err::kSelfFriend);
    if (!c.db.userById(other)) return Outcome::refuse(err::kUnknownUser);
    if (c.db.areFriends(c.user->id, other)) return Outcome::refuse(err::kAlreadyFriends);
    // The friendship counts for both players, so neither list may be full.
    if (c.db.friendCount(c.user->id) >= config_.maxFriends || c.db.friendCount(other) >= config_.maxFriends)
        return Outcome::refuse(err::kFriendListFull);
    c.db.addFriendship(c.user->id, other);
    return Outcome::success(Json::Value(Json::objectValue));
}

// Common answer of both kinds of visit; the caller has already found the player.
Outcome GameRules::visitAnswer(RequestContext& c, const UserRow& other) const {
    Json::Value b(Json::objectValue);
    b["FUserId"] = static_cast<Json::Int64>(other.id);
    b["FNickName"] = other.nickName;
    b["FCustomFaceVer"] = other.face;
    b["IsFriend"] = c.db.areFriends(c.user->id, other.id) ? 1 : 0;
    return Outcome::success(b);
}

Outcome GameRules::randomVisit(RequestContext& c) {
    // The asking player is left out, so the draw below gives an offset from 0 to others - 1 among
    // the remaining users.
    int64_t others = c.db.userCount() - 1;
    if (others <= 0) return Outcome::refuse(err::kNoOtherPlayers);
    auto u = c.db.userAtOffsetExcept(c.user->id, random(static_cast<uint32_t>(std::min<int64_t>(others, UINT32_MAX))));
    // Guards against the offset pointing at no row.
    if (!u) return Outcome::refuse(err::kNoOtherPlayers);
    return visitAnswer(c, *u);
}

Outcome GameRules::directVisit(RequestContext& c) {
    Fields f(c.value);
    int64_t other = f.integer("FNID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    auto u = c.db.userById(other);
    if (!u) return Outcome::refuse(err::kUnknownUser);
    return visitAnswer(c, *u);
}

// ---- shop, bag and planes -----------------------------------------------------

Outcome GameRules::shopInfo(RequestContext&) {
    Json::Value list = emptyArray();
    for (const auto& s : config_.shop) {
        Json::Value e(Json::objectValue);
        e["MallId"] = s.mallId;
        e["ProductName"] = s.name;
        e["Description"] = s.description;
        e["ProductImg"] = s.img;
        e["ProductMoneyType"] = s.moneyType;
        e["ProductMoney"] = s.price;
        list.append(e);
    }
    return Outcome::success(list);
}

Outcome GameRules::shopBuy(RequestContext& c) {
    Fields f(c.value);
    int mallId = static_cast<int>(f.decimal("MLID", 0, INT_MAX));
    int64_t count = 0;
    // At most 18 characters, so that the number fits 64 bits. Text that is no number passes here
    // and is refused below as a bad quantity.
    std::string typed = f.text("PRCT", 1, 18);
    if (!f.ok()) return bad();
    const ShopItem* s = config_.shopItem(mallId);
    if (!s) return Outcome::refuse(err::kUnknownItem);
    if (!parseDecimal(typed, count) || count < 1 || count > config_.maxQuantity) return Outcome::refuse(err::kBadQuantity);
    // At the highest price and quantity the configuration allows this is 100000000000000, well
    // within 64 bits but not within an int.
    int64_t cost = static_cast<int64_t>(s->price) * count;
    if (s->moneyType == 2) {
        if (c.user->diamonds < cost) return Outcome::refuse(err::kDiamondsShort);
        c.user->diamonds -= cost;
    } else {
        if (c.user->gold < cost) return Outcome::refuse(err::kGoldShort);
        c.user->gold -= cost;
    }
    int owned = c.db.bagCount(c.user->id, mallId);
    c.db.setBagCount(c.user->id, mallId, clampInt(owned + count));
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::bagInfo(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& [mallId, count] : c.db.bagOf(c.user->id)) {
        const ShopItem* s = config_.shopItem(mallId);
        // Items no longer in the shop are left out of the list; their counts stay in storage.
        if (!s) continue;
        Json::Value e(Json::objectValue);
        e["MallId"] = mallId;
        e["PropCount"] = count;
        e["ProductName"] = s->name;
        e["Description"] = s->description;
        e["ProductImg"] = s->img;
        e["MakeArea"] = s->makeArea;
        e["MakeAnthorPresentNumber"] = s->makeAnchorPresent;
        e["RecvAnthorPresentNumber"] = s->recvAnchorPresent;
        e["MakeAnchorKnightValueNumber"] = s->makeKnight;
        e["RecvAnchorKnightValueNumber"] = s->recvKnight;
        e["MakeAuthorScoreValue"] = s->gold;
        e["MakeAuthorPerVitaltNumber"] = s->power;
        list.append(e);
    }
    return Outcome::success(list);
}

// Applies an item's effects count times and takes that many from the bag.
Outcome GameRules::bagUse(RequestContext& c) {
    Fields f(c.value);
    int mallId = static_cast<int>(f.decimal("MLID", 0, INT_MAX));
    std::string typed = f.text("USCT", 1, 18);
    if (!f.ok()) return bad();
    const ShopItem* s = config_.shopItem(mallId);
    if (!s) return Outcome::refuse(err::kUnknownItem);
    int64_t count = 0;
    if (!parseDecimal(typed, count) || count < 1 || count > config_.maxQuantity) return Outcome::refuse(err::kBadQuantity);
    int owned = c.db.bagCount(c.user->id, mallId);
    if (owned < count) return Outcome::refuse(err::kNotEnoughItems);
    // Such items are refused from the bag, whatever number the player owns.
    if (s->makeArea == 1) return Outcome::refuse(err::kItemNotUsable);
    UserRow& u = *c.user;
    // Has to come before the power is added: if the item fills it up, settling afterwards would
    // discard the points regained until now.
    settlePower(u, c.now);
    u.gold = clampMoney(u.gold + s->gold * count);
    // Not limited to powerMax, so items can lift power above it.
    u.power = clampInt(static_cast<int64_t>(u.power) + static_cast<int64_t>(s->power) * count);
    u.knight = clampInt(static_cast<int64_t>(u.knight) + static_cast<int64_t>(s->makeKnight) * count);
    u.presents = clampInt(static_cast<int64_t>(u.presents) + static_cast<int64_t>(s->makeAnchorPresent) * count);
    c.db.setBagCount(u.id, mallId, static_cast<int>(owned - count));
    c.db.updateUser(u);
    return Outcome::success(Json::Value(Json::objectValue));
}

// Shows every plane of the configuration, with whether the player owns it and whether it is in
// use.
Outcome GameRules::planeList(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& p : config_.planes) {
        Json::Value e(Json::objectValue);
        e["PlaneId"] = p.id;
        e["PlaneDiamondsValue"] = p.price;
        e["IsBuy"] = c.db.ownsPlane(c.user->id, p.id) ? 1 : 0;
        e["InUse"] = c.user->planeId == p.id ? 1 : 0;
        e["PlaneTitle"] = p.title;
        e["PlaneImg"] = p.img;
        list.append(e);
    }
    return Outcome::success(list);
}

// Buying does not switch planes; the player selects the new one with planeUse.
Outcome GameRules::planeBuy(RequestContext& c) {
    Fields f(c.value);
    int id = static_cast<int>(f.integer("PLID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const PlaneDef* p = config_.plane(id);
    if (!p) return Outcome::refuse(err::kUnknownPlane);
    if (c.db.ownsPlane(c.user->id, id)) return Outcome::refuse(err::kPlaneOwned);
    if (c.user->diamonds < p->price) return Outcome::refuse(err::kDiamondsShort);
    c.user->diamonds -= p->price;
    c.db.addPlane(c.user->id, id);
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::planeUse(RequestContext& c) {
    Fields f(c.value);
    int id = static_cast<int>(f.integer("PLID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const PlaneDef* p = config_.plane(id);
    if (!p) return Outcome::refuse(err::kUnknownPlane);
    if (!c.db.ownsPlane(c.user->id, id)) return Outcome::refuse(err::kPlaneNotOwned);
    c.user->planeId = id;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["PlaneImg"] = p->img;
    return Outcome::success(b);
}

// ---- sign-in ------------------------------------------------------------------

int GameRules::signCountThisMonth(const UserRow& u, int64_t now) const {
    if (u.signLast == 0) return 0;
    Civil a = civil(u.signLast), b = civil(now);
    return a.year == b.year && a.month == b.month ? u.signCount : 0;
}

Outcome GameRules::signData(RequestContext& c) {
    const UserRow& u = *c.user;
    Civil today = civil(c.now);
    int count = signCountThisMonth(u, c.now);
    // The client compares only the day of the month, so a sign from an earlier month is
    // reported as yesterday noon: never the same day of the month as today.
    int64_t last = u.signLast;
    if (count == 0) {
        Civil t = civil(c.now);
        int64_t sinceMidnight = 0;
        // Steps back hour by hour until the date changes. At 09:30 the tenth step reaches 23:30 of
        // the day before, so last becomes 11:30 yesterday. Two days of steps are enough to meet a
        // change of date.
        for (int64_t probe = c.now; probe > c.now - 2 * 86400; probe -= 3600) {
            Civil p = civil(probe);
            if (p.day != t.day) {
                sinceMidnight = c.now - probe;
                break;
            }
        }
        last = c.now - sinceMidnight - 12 * 3600;
    }
    Json::Value days = emptyArray();
    // Goes by the length of the current month; the configuration holds at least 31 entries, so the
    // index stays inside.
    for (int d = 1; d <= today.daysInMonth; ++d) {
        const SignDay& s = config_.signDays[static_cast<size_t>(d - 1)];
        Json::Value e(Json::objectValue);
        e["DayId"] = d;
        e["RewardType"] = s.rewardType;
        e["MallId"] = s.mallId;
        e["RewardHowMach"] = s.amount;
        // Marks as many days as there were signs, from the first on: after signing on the 5th, 9th
        // and 10th, days 1 to 3 are marked.
        e["MakeIndex"] = d <= count ? 1 : 0;
        e["RewardImg"] = s.img;
        days.append(e);
    }
    Json::Value b(Json::objectValue);
    b["SignNumber"] = count;
    b["SignLastTime"] = static_cast<Json::Int64>(last);
    b["ServerTime"] = static_cast<Json::Int64>(c.now);
    b["dayList"] = days;
    return Outcome::success(b);
}

// One sign per calendar day, not per 24 hours: one at 23:59 and another at 00:01 both count.
Outcome GameRules::sign(RequestContext& c) {
    UserRow& u = *c.user;
    Civil today = civil(c.now);
    if (u.signLast != 0) {
        Civil last = civil(u.signLast);
        if (last.year == today.year && last.month == today.month && last.day == today.day)
            return Outcome::refuse(err::kAlreadySigned);
    }
    int count = signCountThisMonth(u, c.now);
    // The reward follows the number of signs this month and not the date: after four signs the
    // fifth entry is next, even late in the month. The minimum keeps the index within the month.
    const SignDay& s = config_.signDays[static_cast<size_t>(std::min(count, today.daysInMonth - 1))];
    switch (s.rewardType) {
        case 1: u.gold = clampMoney(u.gold + s.amount); break;
        case 2: u.diamonds = clampMoney(u.diamonds + s.amount); break;
        case 3: c.db.setBagCount(u.id, s.mallId, clampInt(static_cast<int64_t>(c.db.bagCount(u.id, s.mallId)) + s.amount)); break;
        default:
            // Reward type 4. Power is settled first, as in bagUse, and may rise above the maximum.
            settlePower(u, c.now);
            u.power = clampInt(static_cast<int64_t>(u.power) + s.amount);
            break;
    }
    // Storing the count together with the time starts a new month at 1.
    u.signCount = count + 1;
    u.signLast = c.now;
    c.db.updateUser(u);
    Json::Value b(Json::objectValue);
    b["SignNumber"] = u.signCount;
    b["RewardType"] = s.rewardType;
    b["RewardHowMach"] = s.amount;
    return Outcome::success(b);
}

// ---- demo world ---------------------------------------------------------------

bool GameRules::seedIfEmpty(Storage& db, int64_t now) {
    if (db.userCount() != 0) return false;
    std::vector<std::pair<int, int64_t>> ids;  // game id, user id
    for (const auto& d : config_.demoPlayers) {
        UserRow u;
        u.logonName = "demo" + std::to_string(d.gameId);
        u.passwordHash = "!";  // never matches: demo players cannot log in
        u.gameId = d.gameId;
        u.nickName = d.nickName;
        u.gender = d.gender;
        u.face = d.face;
        u.gold = d.gold;
        u.diamonds = d.diamonds;
        u.power = config_.powerMax();
        u.powerTime = now;
        u.knight = d.knight;
        u.presents = d.presents;
        // A plane missing from the configuration is replaced by the start plane, which loading has
        // checked. The plane is then entered as owned.
        u.planeId = config_.plane(d.planeId) ? d.planeId : config_.startPlane;
        u.createdAt = now;
        u.demo = 1;
        u.id = db.insertUser(u);
        if (u.id == 0) return false;
        db.addPlane(u.id, u.planeId);
        ids.emplace_back(d.gameId, u.id);
        int slot = 1;
        for (const auto& [level, type] : d.houses) {
            HouseRow h;
            h.owner = u.id;
            h.slot = slot;
            h.level = level;
            h.type = type;
            h.beginTime = now - config_.profitInterval();  // ready to grab from the start
            // The slot lists start at 0. Loading allows at most ten houses per demo player, so the
            // index stays below ten.
            h.invested = config_.slotPrices[static_cast<size_t>(slot - 1)];
            h.name = config_.houseNames[static_cast<size_t>(slot - 1)];
            db.insertHouse(h);
            ++slot;
        }
    }
    // Turns a game id into the user id given at insertion, or 0 if no demo player has it.
    auto idOf = [&](int gid) -> int64_t {
        for (const auto& [g, id] : ids)
            if (g == gid) return id;
        return 0;
    };
    // A second pass, since a player may name a friend who comes later in the list. Unknown ids and
    // the player's own are skipped.
    for (const auto& d : config_.demoPlayers)
        for (int f : d.friends)
            if (int64_t a = idOf(d.gameId), b = idOf(f); a && b && a != b) db.addFriendship(a, b);
    return true;
}

}  // namespace vs
