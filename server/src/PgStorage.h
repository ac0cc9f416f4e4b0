#pragma once

#include "SqlStorage.h"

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
class PgStorage : public SqlStorage {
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
    bool serverLost() const override { return serverLost_; }
    bool sharedAcrossProcesses() const override { return true; }

    std::optional<UserRow> userForUpdate(int64_t id) override;
    void touchSession(const std::string& digest, int64_t when) override;
    void lockFriendLists(int64_t a, int64_t b) override;
    bool rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) override;

    class Result;
    using Params = std::vector<std::string>;

protected:
    void query(const char* sql, const SqlParams& params, const RowFn& onRow) override;

private:
    PgStorage() = default;
    bool connect(std::string& error);
    bool migrate(std::string& error);
    bool simple(const char* sql);
    // Marks the transaction failed and says whether running it again is safe.
    void noteFailure(const pg_result* r, bool committing);
    bool reconnect();
    // Runs a prepared statement; a failure marks the transaction unhealthy.
    Result run(const char* sql, const Params& params);

    pg_conn* conn_ = nullptr;
    std::string conninfo_;
    std::map<const char*, std::string> prepared_;  // statement text -> name on this connection
    bool healthy_ = true;
    bool retryable_ = false;
    bool serverLost_ = false;  // the next begin() connects afresh
    bool inTx_ = false;
};

}  // namespace vs
