#pragma once

#include "SqlStorage.h"

#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vs {

// One SQLite connection (WAL). Every statement is prepared once and bound; one writer at a time
// (BEGIN IMMEDIATE) is the lock.
class SqliteStorage : public SqlStorage {
public:
    ~SqliteStorage() override;

    // Opens the file and creates or migrates the schema.
    static std::unique_ptr<SqliteStorage> open(const std::string& path, std::string& error);
    static int schemaVersion();

    bool begin(bool write) override;
    bool commit() override;
    void rollback() override;
    bool healthy() const override { return healthy_; }

    void touchSession(const std::string& digest, int64_t when) override;
    bool rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) override;

    class Stmt;

protected:
    void query(const char* sql, const SqlParams& params, const RowFn& onRow) override;

private:
    SqliteStorage() = default;
    bool exec(const char* sql);
    bool migrate(std::string& error);
    Stmt& stmt(const char* sql);

    sqlite3* db_ = nullptr;
    std::map<const char*, std::unique_ptr<Stmt>> cache_;
    bool healthy_ = true;
    bool inTx_ = false;
};

}  // namespace vs
