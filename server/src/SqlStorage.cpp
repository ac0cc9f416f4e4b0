/*
 * Implements the storage operations as SQL on top of one virtual call, query, which binds the
 * parameters and hands rows to a callback. A callback returns false when it needs no further row
 * and true to go on; scalar, exists and oneUser wrap the single-row case. Columns are read by
 * index, so a SELECT list and its reader must keep the same order. Changes to gold, diamonds,
 * power and bag items are booked through ledger, and checkLedger compares those sums with the
 * stored balances. Nothing here begins or ends a transaction, so methods that read before they
 * write rely on the caller's.
 */
#include "SqlStorage.h"

#include "Passwords.h"

#include <algorithm>

#include "engine/core/Utf8.h"

namespace vs {

namespace {

using SqlParams = SqlStorage::SqlParams;

// Every column but id, in VS_USER_COLS' order.
SqlParams userValues(const UserRow& u) {
    // The order must match both the INSERT in insertUser and the SET list in updateUser, which
    // bind these 21 values by position; a swap of two integers would go through unnoticed.
    return {u.logonName,  u.passwordHash, int64_t{u.gameId}, u.nickName,         int64_t{u.gender},
            u.face,       u.gold,         u.diamonds,        int64_t{u.power},   u.powerTime,
            int64_t{u.knight}, int64_t{u.presents}, int64_t{u.planeId}, int64_t{u.signCount}, u.signLast,
            int64_t{u.matchPending}, int64_t{u.drawAnchor}, int64_t{u.drawWon}, int64_t{u.drawState},
            u.createdAt,  int64_t{u.demo}};
}

#define HOUSE_COLS "id, owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name"

HouseRow readHouse(const SqlRow& r) {
    HouseRow h;
    h.id = r.i64(0);
    h.owner = r.i64(1);
    h.slot = r.i32(2);
    h.level = r.i32(3);
    h.type = r.i32(4);
    h.beginTime = r.i64(5);
    h.opType = r.i32(6);
    h.opEnd = r.i64(7);
    h.poolSeq = r.i64(8);
    h.invested = r.i64(9);
    h.name = r.text(10);
    return h;
}

// Every column but id, in HOUSE_COLS' order.
SqlParams houseValues(const HouseRow& h) {
    return {h.owner, int64_t{h.slot}, int64_t{h.level}, int64_t{h.type}, h.beginTime,
            int64_t{h.opType}, h.opEnd, h.poolSeq, h.invested, h.name};
}

// Statements per rank list, indexed by RankMetric - 1.
#define RANK_SQL(col)                                                                                            \
    {"SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col ">CAST(? AS BIGINT) LIMIT ?) t",                    \
     "SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col "<CAST(? AS BIGINT) AND " col                      \
     ">CAST(? AS BIGINT) LIMIT ?) t",                                                                            \
     "SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col "=CAST(? AS BIGINT) AND id>=? AND id<? LIMIT ?) t", \
     "SELECT " VS_USER_COLS " FROM users ORDER BY " col " DESC, id LIMIT ?"}
// The counting statements take their LIMIT inside the subquery, so the database stops at the cap
// instead of walking the whole list. above and between leave out the bounds themselves; tied
// covers ids from the first bound up to but not including the second.
struct RankSql {
    const char* above;
    const char* between;
    const char* tied;
    const char* top;
};
// The order is the numbering of RankMetric: value 1 is gold, 2 is presents, 3 is knight. A new
// metric needs its entry at the matching place.
const RankSql kRankSql[] = {RANK_SQL("gold"), RANK_SQL("presents"), RANK_SQL("knight")};

const RankSql& rankSql(RankMetric m) {
    return kRankSql[static_cast<int>(m) - 1];
}

}  // namespace

// c0 is the column where the player's fields start, so the reader also serves joins: friendsPage
// passes 1 and sessionWithUser 6. The 22 columns must come in VS_USER_COLS' order.
UserRow SqlStorage::readUser(const SqlRow& r, int c0) {
    UserRow u;
    u.id = r.i64(c0 + 0);
    u.logonName = r.text(c0 + 1);
    u.passwordHash = r.text(c0 + 2);
    u.gameId = r.i32(c0 + 3);
    u.nickName = r.text(c0 + 4);
    u.gender = r.i32(c0 + 5);
    u.face = r.text(c0 + 6);
    u.gold = r.i64(c0 + 7);
    u.diamonds = r.i64(c0 + 8);
    u.power = r.i32(c0 + 9);
    u.powerTime = r.i64(c0 + 10);
    u.knight = r.i32(c0 + 11);
    u.presents = r.i32(c0 + 12);
    u.planeId = r.i32(c0 + 13);
    u.signCount = r.i32(c0 + 14);
    u.signLast = r.i64(c0 + 15);
    u.matchPending = r.i32(c0 + 16);
    u.drawAnchor = r.i32(c0 + 17);
    u.drawWon = r.i32(c0 + 18);
    u.drawState = r.i32(c0 + 19);
    u.createdAt = r.i64(c0 + 20);
    u.demo = r.i32(c0 + 21);
    return u;
}

// Gives the first column of the first row, or fallback when no row comes back, which is also what
// an insert skipped by ON CONFLICT yields.
int64_t SqlStorage::scalar(const char* sql, const SqlParams& params, int64_t fallback) {
    int64_t v = fallback;
    query(sql, params, [&](const SqlRow& r) {
        v = r.i64(0);
        return false;
    });
    return v;
}

bool SqlStorage::exists(const char* sql, const SqlParams& params) {
    bool any = false;
    query(sql, params, [&](const SqlRow&) {
        any = true;
        return false;
    });
    return any;
}

std::optional<UserRow> SqlStorage::oneUser(const char* sql, const SqlParams& params) {
    std::optional<UserRow> u;
    query(sql, params, [&](const SqlRow& r) {
        u = readUser(r);
        return false;
    });
    return u;
}

int64_t SqlStorage::userCount() { return scalar("SELECT COUNT(*) FROM users", {}); }

std::optional<UserRow> SqlStorage::userById(int64_t id) {
    return oneUser("SELECT " VS_USER_COLS " FROM users WHERE id=?", {id});
}

std::optional<UserRow> SqlStorage::userByLogon(const std::string& logon) {
    return oneUser("SELECT " VS_USER_COLS " FROM users WHERE logon_name=?", {logon});
}

std::optional<UserRow> SqlStorage::userByGameId(int gameId) {
    return oneUser("SELECT " VS_USER_COLS " FROM users WHERE game_id=?", {int64_t{gameId}});
}

int64_t SqlStorage::insertUser(const UserRow& u) {
    // A taken logon name or game id yields no row instead of failing the transaction.
    const int64_t id = scalar("INSERT INTO users (logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, "
                  "power, power_time, knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, "
                  "draw_won, draw_state, created_at, demo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                  "ON CONFLICT DO NOTHING RETURNING id",
                  userValues(u));
    // Opening balances enter the ledger as changes from zero, so the sums in checkLedger match
    // from the start. Without a new row there is no player to book them on.
    if (id > 0) {
        ledger(id, "gold", 0, u.gold, u.gold);
        ledger(id, "diamonds", 0, u.diamonds, u.diamonds);
        ledger(id, "power", 0, u.power, u.power);
    }
    return id;
}

void SqlStorage::updateUser(const UserRow& u) {
    // The balances as stored, so the ledger records what this write changes.
    int64_t gold = u.gold, diamonds = u.diamonds, power = u.power;
    // A missing player leaves the three values equal to u's, so the differences are 0 and no
    // ledger rows appear.
    query("SELECT gold, diamonds, power FROM users WHERE id=?", {u.id}, [&](const SqlRow& r) {
        gold = r.i64(0);
        diamonds = r.i64(1);
        power = r.i64(2);
        return false;
    });
    // With 500 gold stored and 350 in u, this books -150 with balance 350. The old values must be
    // read before the UPDATE and in the same transaction, or the booked change would not be the
    // real one.
    ledger(u.id, "gold", 0, u.gold - gold, u.gold);
    ledger(u.id, "diamonds", 0, u.diamonds - diamonds, u.diamonds);
    ledger(u.id, "power", 0, u.power - power, u.power);
    SqlParams p = userValues(u);
    p.emplace_back(u.id);
    execute("UPDATE users SET logon_name=?, password_hash=?, game_id=?, nick_name=?, gender=?, face=?, gold=?, "
            "diamonds=?, power=?, power_time=?, knight=?, presents=?, plane_id=?, sign_count=?, sign_last=?, "
            "match_pending=?, draw_anchor=?, draw_won=?, draw_state=?, created_at=?, demo=? WHERE id=?",
            p);
}

int64_t SqlStorage::maxUserId() { return scalar("SELECT COALESCE(MAX(id), 0) FROM users", {}); }

// Looks from the given id upwards, then once more from 0, so a search that starts near the end
// wraps round. With players 1, 2 and 5, from=4 and except=5, the first pass finds nothing and the
// second gives 1.
std::optional<UserRow> SqlStorage::userFromExcept(int64_t except, int64_t from) {
    for (int64_t start : {from, int64_t{0}}) {
        auto u = oneUser("SELECT " VS_USER_COLS " FROM users WHERE id>=? AND id<>? ORDER BY id LIMIT 1", {start, except});
        if (u) return u;
    }
    return std::nullopt;
}

// A result equal to cap means at least that many. The conditions must stay the same as in
// readyHomeAtOffset, so that an offset below this count finds a house.
int64_t SqlStorage::readyHomeCount(int64_t except, int64_t readyBy, int64_t cap) {
    return scalar("SELECT COUNT(*) FROM (SELECT 1 FROM houses WHERE op_type=0 AND begin_time<=? AND owner<>? "
                  "LIMIT ?) t",
                  {readyBy, except, cap});
}

// Ordering by begin_time and then id gives houses with equal times a fixed place, so an offset
// names one house. Past the last one the inner query yields NULL, which matches no id, and the
// result is empty.
std::optional<UserRow> SqlStorage::readyHomeAtOffset(int64_t except, int64_t readyBy, int64_t offset) {
    return oneUser("SELECT " VS_USER_COLS " FROM users WHERE id=(SELECT owner FROM houses WHERE op_type=0 AND "
                   "begin_time<=? AND owner<>? ORDER BY begin_time, id LIMIT 1 OFFSET ?)",
                   {readyBy, except, offset});
}

// Wraps round like userFromExcept, but over house owners. The -1 fallback tells an absent row from
// an owner id, and only the owner found is loaded in full.
std::optional<UserRow> SqlStorage::readyHomeFrom(int64_t except, int64_t readyBy, int64_t from) {
    for (int64_t start : {from, int64_t{0}}) {
        const int64_t owner = scalar("SELECT owner FROM houses WHERE op_type=0 AND owner>=? AND owner<>? AND "
                                     "begin_time<=? ORDER BY owner LIMIT 1",
                                     {start, except, readyBy}, -1);
        if (owner >= 0) return userById(owner);
    }
    return std::nullopt;
}

void SqlStorage::insertSession(const SessionRow& x) {
    execute("INSERT INTO sessions (digest, user_id, device, created_at, last_seen, state) VALUES (?,?,?,?,?,?)",
            {x.digest, x.userId, x.device, x.createdAt, x.lastSeen, int64_t{x.state}});
}

// The six columns must come in this order; sessionWithUser puts the player's columns after them,
// from index 6.
SessionRow SqlStorage::readSession(const SqlRow& r) {
    SessionRow x;
    x.digest = r.text(0);
    x.userId = r.i64(1);
    x.device = r.text(2);
    x.createdAt = r.i64(3);
    x.lastSeen = r.i64(4);
    x.state = r.i32(5);
    return x;
}

std::optional<SessionRow> SqlStorage::sessionByDigest(const std::string& digest) {
    std::optional<SessionRow> out;
    query("SELECT digest, user_id, device, created_at, last_seen, state FROM sessions WHERE digest=?", {digest},
          [&](const SqlRow& r) {
              SessionRow x = readSession(r);
              out = std::move(x);
              return false;
          });
    return out;
}

// Fetches session and player in one statement. The LEFT JOIN keeps a session whose player is gone;
// user then stays empty while the session is still returned. The inner SELECT makes u.* expand to
// exactly VS_USER_COLS, in readUser's order.
std::optional<SessionRow> SqlStorage::sessionWithUser(const std::string& digest, std::optional<UserRow>& user) {
    std::optional<SessionRow> out;
    user.reset();
    query("SELECT s.digest, s.user_id, s.device, s.created_at, s.last_seen, s.state, u.* FROM sessions s "
          "LEFT JOIN (SELECT " VS_USER_COLS " FROM users) u ON u.id = s.user_id WHERE s.digest=?",
          {digest}, [&](const SqlRow& r) {
              SessionRow x = readSession(r);
              // Ids start at 1: a 0 is the join's missing player.
              if (r.i64(6) == x.userId && x.userId != 0) user = readUser(r, 6);
              out = std::move(x);
              return false;
          });
    return out;
}

// Only sessions in state 0 move to 1; one already in another state, such as the mark from
// setBanned, keeps it.
void SqlStorage::endSessionsOfUser(int64_t userId) {
    execute("UPDATE sessions SET state=1 WHERE user_id=? AND state=0", {userId});
}

void SqlStorage::deleteSessionsBefore(int64_t lastSeen) {
    execute("DELETE FROM sessions WHERE last_seen<?", {lastSeen});
}

std::vector<HouseRow> SqlStorage::housesOf(int64_t owner) {
    std::vector<HouseRow> out;
    query("SELECT " HOUSE_COLS " FROM houses WHERE owner=? ORDER BY slot", {owner}, [&](const SqlRow& r) {
        out.push_back(readHouse(r));
        return true;
    });
    return out;
}

std::optional<HouseRow> SqlStorage::houseById(int64_t id) {
    std::optional<HouseRow> out;
    query("SELECT " HOUSE_COLS " FROM houses WHERE id=?", {id}, [&](const SqlRow& r) {
        out = readHouse(r);
        return false;
    });
    return out;
}

// A house that collides with a unique key is skipped and gives scalar's fallback instead of an id,
// without failing the transaction.
int64_t SqlStorage::insertHouse(const HouseRow& h) {
    return scalar("INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, "
                  "name) VALUES (?,?,?,?,?,?,?,?,?,?) ON CONFLICT DO NOTHING RETURNING id",
                  houseValues(h));
}

void SqlStorage::updateHouse(const HouseRow& h) {
    SqlParams p = houseValues(h);
    p.emplace_back(h.id);
    execute("UPDATE houses SET owner=?, slot=?, level=?, type=?, begin_time=?, op_type=?, op_end=?, pool_seq=?, "
            "invested=?, name=? WHERE id=?",
            p);
}

bool SqlStorage::areFriends(int64_t a, int64_t b) {
    return exists("SELECT 1 FROM friendships WHERE user_id=? AND friend_id=?", {a, b});
}

// A friendship is two rows, one for each direction, so lookups and counts need only user_id. After
// addFriendship(3, 7) both (3, 7) and (7, 3) exist; rows already there are left alone.
void SqlStorage::addFriendship(int64_t a, int64_t b) {
    execute("INSERT INTO friendships (user_id, friend_id) VALUES (CAST(? AS BIGINT), CAST(? AS BIGINT)), (?, ?) "
            "ON CONFLICT DO NOTHING",
            {a, b, b, a});
}

void SqlStorage::removeFriendship(int64_t a, int64_t b) {
    execute("DELETE FROM friendships WHERE (user_id=? AND friend_id=?) OR (user_id=? AND friend_id=?)", {a, b, b, a});
}

int64_t SqlStorage::friendCount(int64_t user) {
    return scalar("SELECT COUNT(*) FROM friendships WHERE user_id=?", {user});
}

// The friendship id sits in column 0 and also fixes the order of the pages, so the player starts
// at column 1. The u. columns are spelled out and must follow VS_USER_COLS, or readUser would fill
// the wrong fields.
std::vector<FriendEntry> SqlStorage::friendsPage(int64_t user, int64_t offset, int64_t limit) {
    std::vector<FriendEntry> out;
    query("SELECT f.id, u.id, u.logon_name, u.password_hash, u.game_id, u.nick_name, u.gender, u.face, u.gold, "
          "u.diamonds, u.power, u.power_time, u.knight, u.presents, u.plane_id, u.sign_count, u.sign_last, "
          "u.match_pending, u.draw_anchor, u.draw_won, u.draw_state, u.created_at, u.demo "
          "FROM friendships f JOIN users u ON u.id=f.friend_id WHERE f.user_id=? ORDER BY f.id LIMIT ? OFFSET ?",
          {user, limit, offset}, [&](const SqlRow& r) {
              FriendEntry e;
              e.friendshipId = r.i64(0);
              e.user = readUser(r, 1);
              e.user.passwordHash.clear();
              out.push_back(std::move(e));
              return true;
          });
    return out;
}

int SqlStorage::intimacy(int64_t user, int anchor) {
    return static_cast<int>(scalar("SELECT value FROM intimacy WHERE user_id=? AND anchor_id=?", {user, int64_t{anchor}}));
}

void SqlStorage::setIntimacy(int64_t user, int anchor, int value) {
    execute("INSERT INTO intimacy (user_id, anchor_id, value) VALUES (?,?,?) "
            "ON CONFLICT (user_id, anchor_id) DO UPDATE SET value=excluded.value",
            {user, int64_t{anchor}, int64_t{value}});
}

// Sums the shards that addAnchorGifts writes. An anchor without rows gives a NULL sum, hence
// COALESCE, and the CAST matters because PostgreSQL sums bigint columns as numeric.
std::pair<int64_t, int64_t> SqlStorage::anchorGifts(int anchor) {
    std::pair<int64_t, int64_t> out{0, 0};
    query("SELECT CAST(COALESCE(SUM(presents),0) AS BIGINT), CAST(COALESCE(SUM(knight),0) AS BIGINT) "
          "FROM anchor_gift_shards WHERE anchor_id=?",
          {int64_t{anchor}}, [&](const SqlRow& r) {
              out = {r.i64(0), r.i64(1)};
              return false;
          });
    return out;
}

// The double remainder keeps the shard from 0 upwards for a negative sender as well: with N
// shards, -1 first gives -1, then N-1.
void SqlStorage::addAnchorGifts(int anchor, int64_t presents, int64_t knight, int64_t sender) {
    // One statement adds to the shard, so players on other processes never overwrite each other;
    // senders spread over the shards, so flowers to one anchor rarely wait on each other's lock.
    const int64_t shard = ((sender % kAnchorGiftShards) + kAnchorGiftShards) % kAnchorGiftShards;
    execute("INSERT INTO anchor_gift_shards (anchor_id, shard, presents, knight) VALUES (?,?,?,?) "
            "ON CONFLICT (anchor_id, shard) DO UPDATE SET presents=anchor_gift_shards.presents+excluded.presents, "
            "knight=anchor_gift_shards.knight+excluded.knight",
            {int64_t{anchor}, shard, presents, knight});
}

bool SqlStorage::videoUnlocked(int64_t user, int videoId) {
    return exists("SELECT 1 FROM unlocked_videos WHERE user_id=? AND video_id=?", {user, int64_t{videoId}});
}

void SqlStorage::unlockVideo(int64_t user, int videoId) {
    execute("INSERT INTO unlocked_videos (user_id, video_id) VALUES (?,?) ON CONFLICT DO NOTHING",
            {user, int64_t{videoId}});
}

std::vector<std::pair<int, int>> SqlStorage::bagOf(int64_t user) {
    std::vector<std::pair<int, int>> out;
    query("SELECT mall_id, count FROM bag WHERE user_id=? AND count>0 ORDER BY mall_id", {user}, [&](const SqlRow& r) {
        out.emplace_back(r.i32(0), r.i32(1));
        return true;
    });
    return out;
}

int SqlStorage::bagCount(int64_t user, int mallId) {
    return static_cast<int>(scalar("SELECT count FROM bag WHERE user_id=? AND mall_id=?", {user, int64_t{mallId}}));
}

void SqlStorage::setBagCount(int64_t user, int mallId, int count) {
    // The ledger gets the difference, so the old count is read before the write. Going from 3 to 5
    // books +2 with balance 5; a negative count is treated as 0, so -1 after 3 books -3 and the
    // row is deleted.
    const int64_t before = bagCount(user, mallId);
    ledger(user, "item", mallId, std::max(count, 0) - before, std::max(count, 0));
    if (count <= 0) {
        execute("DELETE FROM bag WHERE user_id=? AND mall_id=?", {user, int64_t{mallId}});
        return;
    }
    execute("INSERT INTO bag (user_id, mall_id, count) VALUES (?,?,?) "
            "ON CONFLICT (user_id, mall_id) DO UPDATE SET count=excluded.count",
            {user, int64_t{mallId}, int64_t{count}});
}

bool SqlStorage::ownsPlane(int64_t user, int planeId) {
    return exists("SELECT 1 FROM planes WHERE user_id=? AND plane_id=?", {user, int64_t{planeId}});
}

void SqlStorage::addPlane(int64_t user, int planeId) {
    execute("INSERT INTO planes (user_id, plane_id) VALUES (?,?) ON CONFLICT DO NOTHING", {user, int64_t{planeId}});
}

// An empty result means no grab is on record, which a plain 0 could not tell apart from a time.
std::optional<int64_t> SqlStorage::lastGrab(int64_t house, int64_t grabber) {
    std::optional<int64_t> out;
    query("SELECT last_time FROM grabs WHERE house_id=? AND grabber=?", {house, grabber}, [&](const SqlRow& r) {
        out = r.i64(0);
        return false;
    });
    return out;
}

void SqlStorage::recordGrab(int64_t house, int64_t grabber, int64_t when) {
    execute("INSERT INTO grabs (house_id, grabber, last_time) VALUES (?,?,?) "
            "ON CONFLICT (house_id, grabber) DO UPDATE SET last_time=excluded.last_time",
            {house, grabber, when});
}

std::vector<UserRow> SqlStorage::topUsers(RankMetric m, int limit) {
    std::vector<UserRow> out;
    query(rankSql(m).top, {int64_t{limit}}, [&](const SqlRow& r) {
        out.push_back(readUser(r));
        out.back().passwordHash.clear();
        return true;
    });
    return out;
}

int64_t SqlStorage::countValueAbove(RankMetric m, int64_t value, int64_t cap) {
    return scalar(rankSql(m).above, {value, cap});
}

int64_t SqlStorage::countValueBetween(RankMetric m, int64_t high, int64_t low, int64_t cap) {
    return scalar(rankSql(m).between, {high, low, cap});
}

int64_t SqlStorage::countTied(RankMetric m, int64_t value, int64_t idFrom, int64_t idBelow, int64_t cap) {
    return scalar(rankSql(m).tied, {value, idFrom, idBelow, cap});
}

// Finds the nearest mark at or before a player's place in a list that runs by value downwards and
// then by id upwards. Marks at the same value come first, taking the highest id not above the
// player's. Otherwise the lowest greater value is taken, and in it the highest id, the last of its
// group. For value 50, id 7 and marks (50, 9), (80, 2) and (80, 4) the result is (80, 4).
std::optional<Storage::RankMark> SqlStorage::markAtOrAbove(RankMetric m, int64_t value, int64_t id) {
    const int64_t metric = static_cast<int64_t>(m);
    std::optional<RankMark> out;
    auto take = [&](const SqlRow& r) {
        out = RankMark{r.i64(0), r.i64(1), r.i64(2)};
        return false;
    };
    query("SELECT value, user_id, place FROM rank_marks WHERE metric=? AND value=? AND user_id<=? "
          "ORDER BY user_id DESC LIMIT 1",
          {metric, value, id}, take);
    if (out) return out;
    query("SELECT value, user_id, place FROM rank_marks WHERE metric=? AND value>? ORDER BY value, user_id DESC LIMIT 1",
          {metric, value}, take);
    return out;
}

void SqlStorage::ledger(int64_t user, const char* kind, int item, int64_t amount, int64_t balance) {
    // Changes of zero leave no row, so callers can pass each difference without checking it.
    if (amount == 0) return;
    // The request id is made at the first real change and shared by the rows that follow until the
    // flag is set again, so they can be grouped and a request without changes needs no random
    // text.
    if (ledgerRequestDue_) {
        ledgerRequest_ = Passwords::randomText(12);
        ledgerRequestDue_ = false;
    }
    execute("INSERT INTO ledger (user_id, kind, item, amount, balance, reason, request_id, at) "
            "VALUES (?,?,?,?,?,?,?,?)",
            {user, std::string(kind), int64_t{item}, amount, balance, ledgerReason_, ledgerRequest_, ledgerNow_});
}

// The lookup takes the player as well as the request id, so one player never gets an answer stored
// for another.
std::optional<StoredReply> SqlStorage::storedReply(int64_t user, const std::string& requestId) {
    std::optional<StoredReply> out;
    query("SELECT message_key, answer, at FROM request_replies WHERE user_id=? AND request_id=?", {user, requestId},
          [&](const SqlRow& r) {
              out = StoredReply{r.text(0), r.text(1), r.i64(2)};
              return false;
          });
    return out;
}

void SqlStorage::storeReply(int64_t user, const std::string& requestId, const StoredReply& reply) {
    execute("INSERT INTO request_replies (user_id, request_id, message_key, answer, at) VALUES (?,?,?,?,?)",
            {user, requestId, reply.messageKey, reply.answer, reply.at});
}

int64_t SqlStorage::purgeRepliesBefore(int64_t at) {
    int64_t n = 0;
    // RETURNING sends back one row for each deleted reply, and counting them gives the total. The
    // callback has to return true, or counting would stop at the first.
    query("DELETE FROM request_replies WHERE at<? RETURNING 1", {at}, [&](const SqlRow&) {
        ++n;
        return true;
    });
    return n;
}

std::vector<LedgerRow> SqlStorage::ledgerOf(int64_t user, int64_t offset, int64_t limit) {
    std::vector<LedgerRow> out;
    query("SELECT id, user_id, kind, item, amount, balance, reason, request_id, at FROM ledger WHERE user_id=? "
          "ORDER BY id DESC LIMIT ? OFFSET ?",
          {user, limit, offset}, [&](const SqlRow& r) {
              LedgerRow l;
              l.id = r.i64(0);
              l.userId = r.i64(1);
              l.kind = r.text(2);
              l.item = r.i32(3);
              l.amount = r.i64(4);
              l.balance = r.i64(5);
              l.reason = r.text(6);
              l.requestId = r.text(7);
              l.at = r.i64(8);
              out.push_back(std::move(l));
              return true;
          });
    return out;
}

// Gives one entry per balance that differs from the sum of its ledger rows: 500 gold stored
// against entries of 300 and 150 is reported as 500 and 450.
std::vector<LedgerMismatch> SqlStorage::checkLedger() {
    std::vector<LedgerMismatch> out;
    auto take = [&](const SqlRow& r) {
        out.push_back({r.i64(0), r.text(1), r.i32(2), r.i64(3), r.i64(4)});
        return true;
    };
    // LEFT JOIN with COALESCE counts a player without ledger rows as 0, so a balance that was
    // never booked shows up too.
    query("SELECT u.id, 'gold', 0, u.gold, COALESCE(SUM(l.amount), 0) FROM users u LEFT JOIN ledger l "
          "ON l.user_id=u.id AND l.kind='gold' GROUP BY u.id, u.gold HAVING u.gold<>COALESCE(SUM(l.amount), 0) "
          "UNION ALL "
          "SELECT u.id, 'diamonds', 0, u.diamonds, COALESCE(SUM(l.amount), 0) FROM users u LEFT JOIN ledger l "
          "ON l.user_id=u.id AND l.kind='diamonds' GROUP BY u.id, u.diamonds "
          "HAVING u.diamonds<>COALESCE(SUM(l.amount), 0) "
          "UNION ALL "
          "SELECT u.id, 'power', 0, u.power, COALESCE(SUM(l.amount), 0) FROM users u LEFT JOIN ledger l "
          "ON l.user_id=u.id AND l.kind='power' GROUP BY u.id, u.power HAVING u.power<>COALESCE(SUM(l.amount), 0)",
          {}, take);
    // The keys come from both bag and ledger, because setBagCount deletes the row at 0. An item
    // found only in the ledger must sum to 0, and one found only in the bag with a count above 0
    // is reported with total 0.
    query("SELECT k.user_id, 'item', k.mall_id, COALESCE(b.count, 0), COALESCE(s.total, 0) FROM "
          "(SELECT user_id, mall_id FROM bag UNION SELECT user_id, item FROM ledger WHERE kind='item') k "
          "LEFT JOIN bag b ON b.user_id=k.user_id AND b.mall_id=k.mall_id "
          "LEFT JOIN (SELECT user_id, item, SUM(amount) AS total FROM ledger WHERE kind='item' "
          "GROUP BY user_id, item) s ON s.user_id=k.user_id AND s.item=k.mall_id "
          "WHERE COALESCE(b.count, 0)<>COALESCE(s.total, 0)",
          {}, take);
    return out;
}

bool SqlStorage::isBanned(int64_t user) { return exists("SELECT 1 FROM bans WHERE user_id=?", {user}); }

void SqlStorage::setBanned(int64_t user, bool banned, const std::string& by, const std::string& why) {
    // Lifting a ban only removes its row; sessions closed by the ban stay closed.
    if (!banned) {
        execute("DELETE FROM bans WHERE user_id=?", {user});
        return;
    }
    execute("INSERT INTO bans (user_id, operator, reason, at) VALUES (?,?,?,?) ON CONFLICT (user_id) DO UPDATE "
            "SET operator=excluded.operator, reason=excluded.reason, at=excluded.at",
            {user, by, why, ledgerNow_});
    execute("UPDATE sessions SET state=? WHERE user_id=? AND state=0", {int64_t{kSessionBanned}, user});
}

// An unknown name gives an empty string, which the caller has to treat as no such operator rather
// than as a hash to compare with.
std::string SqlStorage::operatorHash(const std::string& name) {
    std::string hash;
    query("SELECT password_hash FROM operators WHERE name=?", {name}, [&](const SqlRow& r) {
        hash = r.text(0);
        return false;
    });
    return hash;
}

// Also serves to change a password: an existing name gets the new hash and keeps its created_at.
// Both cases return a row, so false means the statement gave none.
bool SqlStorage::addOperator(const std::string& name, const std::string& hash, int64_t now) {
    return scalar("INSERT INTO operators (name, password_hash, created_at) VALUES (?,?,?) ON CONFLICT (name) "
                  "DO UPDATE SET password_hash=excluded.password_hash RETURNING 1",
                  {name, hash, now}) == 1;
}

// The length passed to substr is in characters, as the database counts them, not bytes: a prefix
// of é is two bytes but must be sent as 1. An empty prefix matches every nickname, up to limit.
std::vector<UserRow> SqlStorage::usersByNickname(const std::string& prefix, int limit) {
    std::vector<UserRow> out;
    // substr instead of LIKE: a nickname's own % and _ mean nothing here.
    query("SELECT " VS_USER_COLS " FROM users WHERE substr(nick_name, 1, ?)=? ORDER BY id LIMIT ?",
          {static_cast<int64_t>(ve::Utf8::count(prefix)), prefix, int64_t{limit}}, [&](const SqlRow& r) {
              out.push_back(readUser(r));
              out.back().passwordHash.clear();
              return true;
          });
    return out;
}

}  // namespace vs
