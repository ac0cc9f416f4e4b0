#pragma once

#include "Storage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace vs {

// One PostgreSQL connection (libpq). Every statement is prepared once per
// connection and bound; a write transaction locks the player's row first
// (docs/server.md, "Concurrency").
class PgStorage : public Storage {
public:
    ~PgStorage() override;

    // Connects and creates or migrates the schema under an advisory lock, so
    // processes starting together migrate once. `error` never holds a password.
    static std::unique_ptr<PgStorage> open(const std::string& conninfo, std::string& error);
    static int schemaVersion();
    // True for a postgresql:// or postgres:// URI or libpq keywords ("host=... dbname=...").
    static bool isConnInfo(const std::string& db);
    // The connection string with any password left out, for messages and logs.
    static std::string redacted(const std::string& conninfo);

    bool begin(bool write) override;
    bool commit() override;
    void rollback() override;
    bool healthy() const override { return healthy_; }
    bool retryable() const override { return retryable_; }
    bool sharedAcrossProcesses() const override { return true; }

    int64_t userCount() override;
    std::optional<UserRow> userById(int64_t id) override;
    std::optional<UserRow> userForUpdate(int64_t id) override;
    std::optional<UserRow> userByLogon(const std::string& logon) override;
    std::optional<UserRow> userByGameId(int gameId) override;
    int64_t insertUser(const UserRow& u) override;
    void updateUser(const UserRow& u) override;
    std::optional<UserRow> userAtOffsetExcept(int64_t except, int64_t offset) override;

    void insertSession(const SessionRow& s) override;
    std::optional<SessionRow> sessionByDigest(const std::string& digest) override;
    void endSessionsOfUser(int64_t userId) override;
    void touchSession(const std::string& digest, int64_t when) override;
    void deleteSessionsBefore(int64_t lastSeen) override;

    std::vector<HouseRow> housesOf(int64_t owner) override;
    std::optional<HouseRow> houseById(int64_t id) override;
    int64_t insertHouse(const HouseRow& h) override;
    void updateHouse(const HouseRow& h) override;

    bool areFriends(int64_t a, int64_t b) override;
    void addFriendship(int64_t a, int64_t b) override;
    void removeFriendship(int64_t a, int64_t b) override;
    int64_t friendCount(int64_t user) override;
    void lockFriendLists(int64_t a, int64_t b) override;
    std::vector<FriendEntry> friendsPage(int64_t user, int64_t offset, int64_t limit) override;

    int intimacy(int64_t user, int anchor) override;
    void setIntimacy(int64_t user, int anchor, int value) override;
    std::pair<int64_t, int64_t> anchorGifts(int anchor) override;
    void addAnchorGifts(int anchor, int64_t presents, int64_t knight) override;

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
    int64_t placeOf(RankMetric m, const UserRow& u) override;

    class Result;
    using Params = std::vector<std::string>;

private:
    PgStorage() = default;
    bool connect(std::string& error);
    bool migrate(std::string& error);
    bool simple(const char* sql);
    // Runs a prepared statement; a failure marks the transaction unhealthy.
    Result run(const char* sql, const Params& params);

    pg_conn* conn_ = nullptr;
    std::string conninfo_;
    std::map<const char*, std::string> prepared_;  // statement text -> name on this connection
    bool healthy_ = true;
    bool retryable_ = false;
    bool inTx_ = false;
};

}  // namespace vs
