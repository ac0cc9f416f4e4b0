#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vs {

struct UserRow {
    int64_t id = 0;
    std::string logonName;
    std::string passwordHash;
    int gameId = 0;
    std::string nickName;
    int gender = 0;
    std::string face;
    int64_t gold = 0;
    int64_t diamonds = 0;
    int power = 0;
    int64_t powerTime = 0;  // when `power` was last brought up to date
    int knight = 0;
    int presents = 0;
    int planeId = 1;
    int signCount = 0;
    int64_t signLast = 0;
    int matchPending = 0;   // 1 after a match start until its settlement
    int drawAnchor = 0;     // anchor of the last settled match
    int drawWon = 0;
    int drawState = 0;      // 0 none, 1 first draw due, 2 drawn, 3 drawn a locked video
    int64_t createdAt = 0;
    int demo = 0;
};

struct HouseRow {
    int64_t id = 0;
    int64_t owner = 0;
    int slot = 0;
    int level = 1;
    int type = 0;
    int64_t beginTime = 0;
    int opType = 0;  // 0 none, 1 build, 2 upgrade, 3 decoration
    int64_t opEnd = 0;
    int64_t poolSeq = 0;
    int64_t invested = 0;
    std::string name;
};

// A session's state: 0 live, 1 ended by a login elsewhere, kSessionBanned ended by a ban.
inline constexpr int kSessionBanned = 2;

struct SessionRow {
    std::string digest;
    int64_t userId = 0;
    std::string device;
    int64_t createdAt = 0;
    int64_t lastSeen = 0;
    int state = 0;
};

struct FriendEntry {
    int64_t friendshipId = 0;
    UserRow user;
};

enum class RankMetric { Gold = 1, Presents = 2, Knight = 3 };

// One change of a player's gold, diamonds, power or bag item, written in the transaction that
// made it.
struct LedgerRow {
    int64_t id = 0;
    int64_t userId = 0;
    std::string kind;  // "gold", "diamonds", "power" or "item"
    int item = 0;      // the mall id of an "item" row
    int64_t amount = 0;
    int64_t balance = 0;  // after the change
    std::string reason;   // the message key, "seed", "opening" or "operator NAME: why"
    std::string requestId;
    int64_t at = 0;  // server time, seconds
};

// The answer a carried-out write gave, kept under the client's request id so that a resend of the
// same request is answered the same and changes nothing.
struct StoredReply {
    std::string messageKey;
    std::string answer;  // the whole wire answer
    int64_t at = 0;
};

// A balance that its ledger rows do not add up to.
struct LedgerMismatch {
    int64_t userId = 0;
    std::string kind;
    int item = 0;
    int64_t balance = 0;
    int64_t ledgerSum = 0;
};

// Every read and write of the game's state goes through this interface, so a
// networked database can replace SQLite without touching the rules. One
// instance is one connection: a transaction spans a whole request.
class Storage {
public:
    virtual ~Storage() = default;

    // Database connections of this process lost and made again (failovers, restarts).
    static uint64_t reconnects() { return reconnects_.load(); }

    // What the ledger rows of the next writes carry, until set again.
    void setLedgerContext(std::string reason, std::string requestId, int64_t now) {
        ledgerReason_ = std::move(reason);
        ledgerRequest_ = std::move(requestId);
        ledgerRequestDue_ = false;
        ledgerNow_ = now;
    }
    // As setLedgerContext, with a fresh random request id drawn when a first balance changes:
    // the draw is a system call, and most requests change no balance.
    void setLedgerContextDrawn(std::string reason, int64_t now) {
        setLedgerContext(std::move(reason), std::string(), now);
        ledgerRequestDue_ = true;
    }

    virtual bool begin(bool write) = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
    // False once any statement of the current transaction failed.
    virtual bool healthy() const = 0;
    // True when the transaction failed only because it lost a race with another
    // one (serialization failure or deadlock) and was surely rolled back, so the
    // whole request may run again.
    virtual bool retryable() const { return false; }
    // True when the database server itself was lost (the connection cut, or a node that
    // stopped taking writes in a switch-over); the next begin() connects afresh.
    // retryable() is then true too unless the answer to a COMMIT was lost.
    virtual bool serverLost() const { return false; }
    // True when other processes may write the same database at once; false
    // when the store itself admits one writer (the server then queues writes).
    virtual bool sharedAcrossProcesses() const { return false; }

    virtual int64_t userCount() = 0;
    virtual std::optional<UserRow> userById(int64_t id) = 0;
    // The row, locked until the transaction ends (a write transaction calls it
    // for the session's player before anything else).
    virtual std::optional<UserRow> userForUpdate(int64_t id) { return userById(id); }
    virtual std::optional<UserRow> userByLogon(const std::string& logon) = 0;
    virtual std::optional<UserRow> userByGameId(int gameId) = 0;
    virtual int64_t insertUser(const UserRow& u) = 0;  // 0 on failure
    virtual void updateUser(const UserRow& u) = 0;
    // The highest user id (0 without users): random visits draw an id below it.
    virtual int64_t maxUserId() = 0;
    // The first user by id at or after `from` other than `except`, wrapping round to the lowest id.
    virtual std::optional<UserRow> userFromExcept(int64_t except, int64_t from) = 0;
    // Houses of users other than `except` with no operation under way that began at or before
    // `readyBy` (a full pool to grab from), counted up to `cap` (a walk of at most `cap` index rows).
    virtual int64_t readyHomeCount(int64_t except, int64_t readyBy, int64_t cap) = 0;
    // The owner of the offset-th (0-based) such house by the start of its cycle; offset stays below the cap.
    virtual std::optional<UserRow> readyHomeAtOffset(int64_t except, int64_t readyBy, int64_t offset) = 0;
    // The first owner of such a house by id at or after `from`, wrapping round.
    virtual std::optional<UserRow> readyHomeFrom(int64_t except, int64_t readyBy, int64_t from) = 0;

    virtual void insertSession(const SessionRow& s) = 0;
    virtual std::optional<SessionRow> sessionByDigest(const std::string& digest) = 0;
    // The session and, in `user`, its player when there is one: one read where the store can.
    virtual std::optional<SessionRow> sessionWithUser(const std::string& digest, std::optional<UserRow>& user) {
        auto s = sessionByDigest(digest);
        if (s) user = userById(s->userId);
        return s;
    }
    virtual void endSessionsOfUser(int64_t userId) = 0;
    virtual void touchSession(const std::string& digest, int64_t when) = 0;
    virtual void deleteSessionsBefore(int64_t lastSeen) = 0;

    virtual std::vector<HouseRow> housesOf(int64_t owner) = 0;  // by slot
    virtual std::optional<HouseRow> houseById(int64_t id) = 0;
    virtual int64_t insertHouse(const HouseRow& h) = 0;
    virtual void updateHouse(const HouseRow& h) = 0;

    virtual bool areFriends(int64_t a, int64_t b) = 0;
    virtual void addFriendship(int64_t a, int64_t b) = 0;  // both directions
    virtual void removeFriendship(int64_t a, int64_t b) = 0;
    virtual int64_t friendCount(int64_t user) = 0;
    // Holds both players' friend lists until the transaction ends (taken in
    // ascending id order), so the list limits hold when both add at once.
    virtual void lockFriendLists(int64_t, int64_t) {}
    virtual std::vector<FriendEntry> friendsPage(int64_t user, int64_t offset, int64_t limit) = 0;

    virtual int intimacy(int64_t user, int anchor) = 0;
    virtual void setIntimacy(int64_t user, int anchor, int value) = 0;
    virtual std::pair<int64_t, int64_t> anchorGifts(int anchor) = 0;  // presents, knight
    // `sender` picks the share of the total it adds to; the total is the same whoever sends.
    virtual void addAnchorGifts(int anchor, int64_t presents, int64_t knight, int64_t sender) = 0;

    virtual bool videoUnlocked(int64_t user, int videoId) = 0;
    virtual void unlockVideo(int64_t user, int videoId) = 0;

    virtual std::vector<std::pair<int, int>> bagOf(int64_t user) = 0;  // mall id, count
    virtual int bagCount(int64_t user, int mallId) = 0;
    virtual void setBagCount(int64_t user, int mallId, int count) = 0;

    virtual bool ownsPlane(int64_t user, int planeId) = 0;
    virtual void addPlane(int64_t user, int planeId) = 0;

    virtual std::optional<int64_t> lastGrab(int64_t house, int64_t grabber) = 0;
    virtual void recordGrab(int64_t house, int64_t grabber, int64_t when) = 0;

    virtual std::vector<UserRow> topUsers(RankMetric m, int limit) = 0;
    // The player's place, from 1 (docs/server.md, "Ranks"): exact while fewer than `exactPlaces`
    // players rank above; deeper, the place of the nearest rank mark above at its rebuild plus an
    // exact count of the players now between that mark and the player. Bounded work either way.
    int64_t placeOf(RankMetric m, const UserRow& u, int64_t exactPlaces);
    // Within a write transaction: records every `spacing`-th player of each list with its place,
    // unless another process holds the rebuild or the marks were built after `staleBefore`.
    // True when this call rebuilt them.
    virtual bool rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) = 0;

    // What placeOf is made of; every count stops at `cap` rows.
    struct RankMark {
        int64_t value = 0;
        int64_t userId = 0;
        int64_t place = 0;
    };
    virtual int64_t countValueAbove(RankMetric m, int64_t value, int64_t cap) = 0;          // value > v
    virtual int64_t countValueBetween(RankMetric m, int64_t high, int64_t low, int64_t cap) = 0;  // low < value < high
    virtual int64_t countTied(RankMetric m, int64_t value, int64_t idFrom, int64_t idBelow, int64_t cap) = 0;
    // The last mark at or before (value, id) in list order (value descending, then id).
    virtual std::optional<RankMark> markAtOrAbove(RankMetric m, int64_t value, int64_t id) = 0;

    // The reply stored under (user, client request id), if any.
    virtual std::optional<StoredReply> storedReply(int64_t user, const std::string& requestId) = 0;
    virtual void storeReply(int64_t user, const std::string& requestId, const StoredReply& reply) = 0;
    // Forgets replies stored before `at`; the number forgotten.
    virtual int64_t purgeRepliesBefore(int64_t at) = 0;

    // A player's ledger, newest first.
    virtual std::vector<LedgerRow> ledgerOf(int64_t user, int64_t offset, int64_t limit) = 0;
    // Every balance that differs from the sum of its ledger rows.
    virtual std::vector<LedgerMismatch> checkLedger() = 0;
    // Operator bans: a banned player's sessions end and logins are refused.
    virtual bool isBanned(int64_t user) = 0;
    virtual void setBanned(int64_t user, bool banned, const std::string& by, const std::string& why) = 0;
    // Operator accounts of the console: an argon2 hash per name ("" when there is no such name).
    virtual std::string operatorHash(const std::string& name) = 0;
    virtual bool addOperator(const std::string& name, const std::string& hash, int64_t now) = 0;
    // Players whose nickname starts with `prefix`, by id.
    virtual std::vector<UserRow> usersByNickname(const std::string& prefix, int limit) = 0;

protected:
    static inline std::atomic<uint64_t> reconnects_{0};
    std::string ledgerReason_ = "server";
    std::string ledgerRequest_;
    bool ledgerRequestDue_ = false;
    int64_t ledgerNow_ = 0;
};

// Opens the store a `--db` value names: a PostgreSQL connection string
// (PgStorage::isConnInfo) or else an SQLite file. Null with `error` set on failure.
std::unique_ptr<Storage> openStorage(const std::string& db, std::string& error);

}  // namespace vs
