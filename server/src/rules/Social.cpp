/*
 * Serves the rank lists, the friend list with its searches and changes, visits to other players,
 * and coin grabs from friends' houses. Handlers with input read it through Fields and refuse
 * malformed values before they touch the database. Both kinds of visit end in visitAnswer, which
 * builds their common reply. Friendship, as reported by areFriends, decides whether a friend can
 * be deleted, added or grabbed from.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

Outcome GameRules::rankList(RequestContext& c) {
    Fields f(c.value);
    int type = static_cast<int>(f.integer("DTPE", 1, 3));
    if (!f.ok()) return bad();
    // The cast needs the values of RankMetric to match the request's types: 1 ranks by gold, 2 by
    // presents and 3 by knight value.
    RankMetric m = static_cast<RankMetric>(type);
    const char* member = type == 1 ? "ScoreValue" : type == 2 ? "PresentNumber" : "KnightValueNumber";
    Json::Value rows = emptyArray();
    int place = 1;
    for (const auto& u : c.db.topUsers(m, config_.rankListSize)) {
        int64_t v = type == 1 ? u.gold : type == 2 ? u.presents : u.knight;
        // Only the presents ranking takes its icon from charmTitles. The gold ranking shows the
        // knight title, as the knight ranking does. Without a matching title the icon is empty.
        const TitleRule* t = type == 2 ? config_.title(config_.charmTitles, u.presents) : config_.title(config_.knightTitles, u.knight);
        Json::Value e(Json::objectValue);
        e["UserID"] = static_cast<Json::Int64>(u.id);
        // Places follow the order of the rows, so players with equal values still get different
        // numbers.
        e["Nober"] = place++;
        e[member] = static_cast<Json::Int64>(v);
        e["NickName"] = u.nickName;
        e["CustomFaceVer"] = u.face;
        e["Icon"] = t ? t->icon : std::string();
        rows.append(e);
    }
    Json::Value b(Json::objectValue);
    // The player's own place is asked for separately, so it is reported even when the player is
    // not among the listed rows.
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
    // Pages start at 1, so page 3 with 10 rows begins at offset 20. The total is repeated in each
    // row, and a page without rows therefore carries no total.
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
    // The text may be empty or hold letters; such input is answered as an unknown user, not as a
    // bad request. The INT_MAX limit must come before the cast to int below.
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

Outcome GameRules::addFriend(RequestContext& c) {
    Fields f(c.value);
    int64_t other = f.integer("FUID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    if (other == c.user->id) return Outcome::refuse(err::kSelfFriend);
    if (!c.db.userById(other)) return Outcome::refuse(err::kUnknownUser);
    // The lock on both lists comes before the friendship and size checks, so that a parallel
    // request can't change the lists between those checks and addFriendship.
    c.db.lockFriendLists(c.user->id, other);
    if (c.db.areFriends(c.user->id, other)) return Outcome::refuse(err::kAlreadyFriends);
    // A friendship takes a place in both lists, so either player being at maxFriends is enough to
    // refuse.
    if (c.db.friendCount(c.user->id) >= config_.maxFriends || c.db.friendCount(other) >= config_.maxFriends)
        return Outcome::refuse(err::kFriendListFull);
    c.db.addFriendship(c.user->id, other);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::visitAnswer(RequestContext& c, const UserRow& other) const {
    Json::Value b(Json::objectValue);
    b["FUserId"] = static_cast<Json::Int64>(other.id);
    b["FNickName"] = other.nickName;
    b["FCustomFaceVer"] = other.face;
    b["IsFriend"] = c.db.areFriends(c.user->id, other.id) ? 1 : 0;
    return Outcome::success(b);
}

Outcome GameRules::randomVisit(RequestContext& c) {
    // The player is not a candidate: with 5 users, 4 others remain, and the offset is drawn for a
    // list that leaves the player out.
    int64_t others = c.db.userCount() - 1;
    if (others <= 0) return Outcome::refuse(err::kNoOtherPlayers);
    auto u = c.db.userAtOffsetExcept(c.user->id, random(static_cast<uint32_t>(std::min<int64_t>(others, UINT32_MAX))));
    // The count and the fetch are two queries, so the row may be absent even though others was
    // positive.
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


Outcome GameRules::grabCoins(RequestContext& c) {
    Fields f(c.value);
    int64_t roomId = f.integer("FRMID", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    auto h = c.db.houseById(roomId);
    if (!h) return Outcome::refuse(err::kUnknownHouse);
    // The player's own house gets the same refusal as a stranger's.
    if (h->owner == c.user->id || !c.db.areFriends(c.user->id, h->owner)) return Outcome::refuse(err::kNotFriend);
    int interval = config_.profitInterval();
    if (h->opType != 0 || c.now - h->beginTime < interval) return Outcome::refuse(err::kProfitNotReady);
    // With beginTime 1000 and an interval of 600 the pool is full at 1600. A grab at 1700 blocks
    // further ones until beginTime moves: at 2000 the next pool fills at 2600, and 1700 lies
    // before that.
    auto last = c.db.lastGrab(h->id, c.user->id);
    // One grab per grabber of each filled pool; an uncollected pool stays the same pool.
    if (last && *last >= h->beginTime + interval) return Outcome::refuse(err::kAlreadyGrabbed);
    // A grab is a bonus drawn on the friend's ready pool; the owner still collects in full.
    int64_t value = std::max<int64_t>(1, houseProfit(h->level, h->type) * config_.stealPercent / 100);
    // The share is rounded down but is at least 1: a profit of 250 at 10 percent gives 25, while a
    // profit of 5 gives 0 and is raised to 1. Only the grabber's row and the grab record are
    // written.
    c.user->gold = clampMoney(c.user->gold + value);
    c.db.recordGrab(h->id, c.user->id, c.now);
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["StealValue"] = static_cast<Json::Int64>(value);
    return Outcome::success(b);
}

}  // namespace vs
