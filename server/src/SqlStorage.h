#pragma once

#include "SqlRow.h"
#include "Storage.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

// The columns of a user row, in the order SqlStorage::readUser reads them. A macro, so statements
// stay string literals: both stores key their prepared statements by the literal's address.
#define VS_USER_COLS                                                                                          \
    "id, logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, power, power_time, "  \
    "knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, draw_won, draw_state, " \
    "created_at, demo"

namespace vs {

// What the two SQL stores share: the row mapping and every statement both engines run as written
// (placeholders "?"). What differs per engine — connections, transactions, locking, migrations and
// the few statements of their own — stays in SqliteStorage and PgStorage.
class SqlStorage : public Storage {
public:
    using SqlValue = std::variant<int64_t, std::string>;
    using SqlParams = std::vector<SqlValue>;
    // Called per row until it returns false.
    using RowFn = std::function<bool(const SqlRow&)>;

    int64_t userCount() override;
    std::optional<UserRow> userById(int64_t id) override;
    std::optional<UserRow> userByLogon(const std::string& logon) override;
    std::optional<UserRow> userByGameId(int gameId) override;
    int64_t insertUser(const UserRow& u) override;
    void updateUser(const UserRow& u) override;
    int64_t maxUserId() override;
    std::optional<UserRow> userFromExcept(int64_t except, int64_t from) override;
    int64_t readyHomeCount(int64_t except, int64_t readyBy, int64_t cap) override;
    std::optional<UserRow> readyHomeAtOffset(int64_t except, int64_t readyBy, int64_t offset) override;
    std::optional<UserRow> readyHomeFrom(int64_t except, int64_t readyBy, int64_t from) override;

    void insertSession(const SessionRow& s) override;
    std::optional<SessionRow> sessionByDigest(const std::string& digest) override;
    std::optional<SessionRow> sessionWithUser(const std::string& digest, std::optional<UserRow>& user) override;
    void endSessionsOfUser(int64_t userId) override;
    void deleteSessionsBefore(int64_t lastSeen) override;

    std::vector<HouseRow> housesOf(int64_t owner) override;
    std::optional<HouseRow> houseById(int64_t id) override;
    int64_t insertHouse(const HouseRow& h) override;
    void updateHouse(const HouseRow& h) override;

    bool areFriends(int64_t a, int64_t b) override;
    void addFriendship(int64_t a, int64_t b) override;
    void removeFriendship(int64_t a, int64_t b) override;
    int64_t friendCount(int64_t user) override;
    std::vector<FriendEntry> friendsPage(int64_t user, int64_t offset, int64_t limit) override;

    int intimacy(int64_t user, int anchor) override;
    void setIntimacy(int64_t user, int anchor, int value) override;
    std::pair<int64_t, int64_t> anchorGifts(int anchor) override;
    void addAnchorGifts(int anchor, int64_t presents, int64_t knight, int64_t sender) override;
    // Rows an anchor's gift totals are spread over (table anchor_gift_shards).
    static constexpr int kAnchorGiftShards = 16;

    bool videoUnlocked(int64_t user, int videoId) override;
    void unlockVideo(int64_t user, int videoId) override;

    std::vector<std::pair<int, int>> bagOf(int64_t user) override;
    int bagCount(int64_t user, int mallId) override;
    void setBagCount(int64_t user, int mallId, int count) override;

    bool ownsPlane(int64_t user, int planeId) override;
    void addPlane(int64_t user, int planeId) override;

    std::optional<int64_t> lastGrab(int64_t house, int64_t grabber) override;
    void recordGrab(int64_t house, int64_t grabber, int64_t when) override;

    std::vector<UserRow> topUsers(RankMetric m, int limit) override;
    int64_t countValueAbove(RankMetric m, int64_t value, int64_t cap) override;
    int64_t countValueBetween(RankMetric m, int64_t high, int64_t low, int64_t cap) override;
    int64_t countTied(RankMetric m, int64_t value, int64_t idFrom, int64_t idBelow, int64_t cap) override;
    std::optional<RankMark> markAtOrAbove(RankMetric m, int64_t value, int64_t id) override;

    std::optional<StoredReply> storedReply(int64_t user, const std::string& requestId) override;
    void storeReply(int64_t user, const std::string& requestId, const StoredReply& reply) override;
    int64_t purgeRepliesBefore(int64_t at) override;

    std::vector<LedgerRow> ledgerOf(int64_t user, int64_t offset, int64_t limit) override;
    std::vector<LedgerMismatch> checkLedger() override;
    bool isBanned(int64_t user) override;
    void setBanned(int64_t user, bool banned, const std::string& by, const std::string& why) override;
    std::string operatorHash(const std::string& name) override;
    bool addOperator(const std::string& name, const std::string& hash, int64_t now) override;
    std::vector<UserRow> usersByNickname(const std::string& prefix, int limit) override;

protected:
    // Runs one statement ("?" placeholders, bound in order). A failure marks the transaction
    // unhealthy and yields no rows.
    virtual void query(const char* sql, const SqlParams& params, const RowFn& onRow) = 0;
    void execute(const char* sql, const SqlParams& params) { query(sql, params, {}); }
    // The first row's first column, or `fallback` when there is no row.
    int64_t scalar(const char* sql, const SqlParams& params, int64_t fallback = 0);
    bool exists(const char* sql, const SqlParams& params);
    std::optional<UserRow> oneUser(const char* sql, const SqlParams& params);

    static UserRow readUser(const SqlRow& r, int c0 = 0);
    // digest, user_id, device, created_at, last_seen, state from column 0.
    static SessionRow readSession(const SqlRow& r);

private:
    // One ledger row for a change of `amount` that leaves `balance`; nothing for no change.
    void ledger(int64_t user, const char* kind, int item, int64_t amount, int64_t balance);
};

}  // namespace vs
