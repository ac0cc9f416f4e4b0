/*
 * Runs the shared storage statements on one SQLite connection and creates or upgrades the schema.
 * Opening configures the connection, then brings the schema up to date in one transaction before
 * the store is handed out. After that a caller goes begin, statements, commit or rollback, and
 * each SQL literal is prepared on first use, cached, and lent out through a guard that resets it.
 * Statement errors are not returned where they happen: they clear a shared health flag, which
 * begin sets again and commit checks, so a transaction with a failed statement is rolled back as a
 * whole.
 */
#include "SqliteStorage.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

namespace vs {

// Owns one prepared statement. Bind indexes count from 1 while column indexes count from 0, as in
// SQLite's own API.
class SqliteStorage::Stmt : public SqlRow {
public:
    Stmt(sqlite3_stmt* s, bool* healthy) : s_(s), healthy_(healthy) {}
    ~Stmt() { sqlite3_finalize(s_); }

    Stmt& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, const std::string& v) {
        // Not copied: every bound text outlives its query, which clears the bindings when done.
        check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC));
        return *this;
    }
    // False means either the end of the rows or an error. Callers can't tell these apart here;
    // only the health flag does.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) *healthy_ = false;
        return false;
    }
    int64_t i64(int c) const override { return sqlite3_column_int64(s_, c); }
    // A NULL column reads as an empty string. The length is asked for after sqlite3_column_text,
    // because that call may convert the value and so change its byte count; using it also keeps
    // embedded zero bytes.
    std::string text(int c) const override {
        const unsigned char* t = sqlite3_column_text(s_, c);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }
    // SQLite refuses new bindings on a statement that was stepped but not reset, so this must run
    // before the cached statement is used again. Clearing the bindings drops pointers into strings
    // the caller may soon destroy.
    void reset() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) *healthy_ = false;
    }
    sqlite3_stmt* s_;
    // Points at the flag of the storage that owns the cache, so a failure in one statement is seen
    // by the commit of the whole transaction.
    bool* healthy_;
};

namespace {

// Resets its statement when the caller is done with it, so no read stays open.
class Query {
public:
    explicit Query(SqliteStorage::Stmt& s) : s_(s) {}
    ~Query() { s_.reset(); }
    // A copy would reset the shared statement when it died, while the other guard was still
    // reading rows.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    SqliteStorage::Stmt* operator->() { return &s_; }
    SqliteStorage::Stmt& operator*() { return s_; }

private:
    SqliteStorage::Stmt& s_;
};

// Each step brings a database of the previous version to the next one.
const char* const kMigrations[] = {
    R"SQL(
    CREATE TABLE users (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      logon_name TEXT NOT NULL UNIQUE,
      password_hash TEXT NOT NULL,
      game_id INTEGER NOT NULL UNIQUE,
      nick_name TEXT NOT NULL,
      gender INTEGER NOT NULL DEFAULT 0,
      face TEXT NOT NULL DEFAULT '',
      gold INTEGER NOT NULL DEFAULT 0,
      diamonds INTEGER NOT NULL DEFAULT 0,
      power INTEGER NOT NULL DEFAULT 0,
      power_time INTEGER NOT NULL DEFAULT 0,
      knight INTEGER NOT NULL DEFAULT 0,
      presents INTEGER NOT NULL DEFAULT 0,
      plane_id INTEGER NOT NULL DEFAULT 1,
      sign_count INTEGER NOT NULL DEFAULT 0,
      sign_last INTEGER NOT NULL DEFAULT 0,
      match_pending INTEGER NOT NULL DEFAULT 0,
      draw_anchor INTEGER NOT NULL DEFAULT 0,
      draw_won INTEGER NOT NULL DEFAULT 0,
      draw_state INTEGER NOT NULL DEFAULT 0,
      created_at INTEGER NOT NULL DEFAULT 0,
      demo INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX users_gold ON users(gold DESC, id);
    CREATE INDEX users_presents ON users(presents DESC, id);
    CREATE INDEX users_knight ON users(knight DESC, id);
    CREATE TABLE sessions (
      digest TEXT PRIMARY KEY,
      user_id INTEGER NOT NULL REFERENCES users(id),
      device TEXT NOT NULL,
      created_at INTEGER NOT NULL,
      last_seen INTEGER NOT NULL,
      state INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX sessions_user ON sessions(user_id);
    CREATE TABLE houses (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      owner INTEGER NOT NULL REFERENCES users(id),
      slot INTEGER NOT NULL,
      level INTEGER NOT NULL,
      type INTEGER NOT NULL,
      begin_time INTEGER NOT NULL,
      op_type INTEGER NOT NULL,
      op_end INTEGER NOT NULL,
      pool_seq INTEGER NOT NULL,
      invested INTEGER NOT NULL,
      name TEXT NOT NULL,
      UNIQUE(owner, slot));
    CREATE TABLE friendships (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      friend_id INTEGER NOT NULL REFERENCES users(id),
      UNIQUE(user_id, friend_id));
    CREATE TABLE intimacy (
      user_id INTEGER NOT NULL, anchor_id INTEGER NOT NULL, value INTEGER NOT NULL,
      PRIMARY KEY(user_id, anchor_id));
    CREATE TABLE anchor_gifts (
      anchor_id INTEGER PRIMARY KEY, presents INTEGER NOT NULL, knight INTEGER NOT NULL);
    CREATE TABLE unlocked_videos (
      user_id INTEGER NOT NULL, video_id INTEGER NOT NULL, PRIMARY KEY(user_id, video_id));
    CREATE TABLE bag (
      user_id INTEGER NOT NULL, mall_id INTEGER NOT NULL, count INTEGER NOT NULL,
      PRIMARY KEY(user_id, mall_id));
    CREATE TABLE planes (
      user_id INTEGER NOT NULL, plane_id INTEGER NOT NULL, PRIMARY KEY(user_id, plane_id));
    CREATE TABLE grabs (
      house_id INTEGER NOT NULL, grabber INTEGER NOT NULL, last_time INTEGER NOT NULL,
      PRIMARY KEY(house_id, grabber));
    )SQL",
    // Random visits walk these instead of counting; rank places start from marks.
    R"SQL(
    CREATE INDEX houses_ready_owner ON houses(owner, begin_time) WHERE op_type=0;
    CREATE INDEX houses_ready_since ON houses(begin_time, id, owner) WHERE op_type=0;
    CREATE INDEX friendships_page ON friendships(user_id, id);
    CREATE TABLE rank_marks (
      metric INTEGER NOT NULL, value INTEGER NOT NULL, user_id INTEGER NOT NULL, place INTEGER NOT NULL,
      PRIMARY KEY(metric, value, user_id));
    CREATE TABLE rank_marks_built (id INTEGER PRIMARY KEY CHECK (id = 1), built_at INTEGER NOT NULL);
    )SQL",
    // The currency ledger: every change of a balance, beside it in its transaction; the balances
    // found here open it. Operator bans.
    R"SQL(
    CREATE TABLE ledger (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      user_id INTEGER NOT NULL REFERENCES users(id),
      kind TEXT NOT NULL,
      item INTEGER NOT NULL DEFAULT 0,
      amount INTEGER NOT NULL,
      balance INTEGER NOT NULL,
      reason TEXT NOT NULL,
      request_id TEXT NOT NULL DEFAULT '',
      at INTEGER NOT NULL);
    CREATE INDEX ledger_user ON ledger(user_id, id);
    INSERT INTO ledger (user_id, kind, amount, balance, reason, at)
      SELECT id, 'gold', gold, gold, 'opening', 0 FROM users WHERE gold<>0;
    INSERT INTO ledger (user_id, kind, amount, balance, reason, at)
      SELECT id, 'diamonds', diamonds, diamonds, 'opening', 0 FROM users WHERE diamonds<>0;
    INSERT INTO ledger (user_id, kind, amount, balance, reason, at)
      SELECT id, 'power', power, power, 'opening', 0 FROM users WHERE power<>0;
    INSERT INTO ledger (user_id, kind, item, amount, balance, reason, at)
      SELECT user_id, 'item', mall_id, count, count, 'opening', 0 FROM bag WHERE count<>0;
    CREATE TABLE bans (
      user_id INTEGER PRIMARY KEY REFERENCES users(id),
      operator TEXT NOT NULL,
      reason TEXT NOT NULL,
      at INTEGER NOT NULL);
    CREATE TABLE operators (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, created_at INTEGER NOT NULL);
    )SQL",
    // Answers of carried-out writes under the client's request id: a resend is answered the same
    // and changes nothing. Kept a day (GameServer purges them).
    R"SQL(
    CREATE TABLE request_replies (
      user_id INTEGER NOT NULL,
      request_id TEXT NOT NULL,
      message_key TEXT NOT NULL,
      answer TEXT NOT NULL,
      at INTEGER NOT NULL,
      PRIMARY KEY (user_id, request_id));
    CREATE INDEX request_replies_at ON request_replies(at);
    )SQL",
    // An anchor's gift totals spread over shards picked by the sender, so flowers to one anchor
    // do not queue on one row's lock; the totals so far open shard 0.
    R"SQL(
    CREATE TABLE anchor_gift_shards (
      anchor_id INTEGER NOT NULL, shard INTEGER NOT NULL, presents INTEGER NOT NULL, knight INTEGER NOT NULL,
      PRIMARY KEY(anchor_id, shard));
    INSERT INTO anchor_gift_shards (anchor_id, shard, presents, knight)
      SELECT anchor_id, 0, presents, knight FROM anchor_gifts;
    DROP TABLE anchor_gifts;
    )SQL",
};

// The rank marks of one list: every spacing-th place (parameters: metric, spacing).
#define RANK_MARKS_SQL(col)                                                                            \
    "INSERT INTO rank_marks (metric, value, user_id, place) SELECT ?, v, id, rn FROM (SELECT " col   \
    " AS v, id, row_number() OVER (ORDER BY " col " DESC, id) AS rn FROM users) WHERE (rn - 1) % ? = 0"
// Indexed by the RankMetric value minus one, so the order must stay gold, presents, knight. With a
// spacing of 100, the test (rn - 1) % 100 = 0 keeps places 1, 101, 201 and so on; the leader of a
// non-empty list is therefore marked.
const char* const kRankMarksSql[] = {RANK_MARKS_SQL("gold"), RANK_MARKS_SQL("presents"), RANK_MARKS_SQL("knight")};

}  // namespace

// The statements must be finalized first: sqlite3_close refuses to close a connection that still
// has some, and the cache member would otherwise be destroyed only after this body.
SqliteStorage::~SqliteStorage() {
    cache_.clear();
    if (db_) sqlite3_close(db_);
}

// The version is the number of migration steps, now 5, so appending a step raises it. Steps
// already applied to a database are not run again, so changing their text does not reach it.
int SqliteStorage::schemaVersion() {
    return static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
}

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::string& path, std::string& error) {
    // The allocation statistics take one process-wide lock around every allocation of every
    // connection: the busiest lock of concurrent reads, and nothing here reads them.
    static std::once_flag configured;
    // sqlite3_config works only before the library is initialized, which opening a connection
    // does, so this comes first.
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    std::unique_ptr<SqliteStorage> s(new SqliteStorage());
    // NOMUTEX drops SQLite's lock per connection, so one instance must not be used by two threads
    // at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite may set the handle even when opening fails; the message is read from it, and the
    // destructor then closes it.
    if (sqlite3_open_v2(path.c_str(), &s->db_, flags, nullptr) != SQLITE_OK) {
        error = std::string("cannot open database: ") + (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(s->db_, 5000);
    // Foreign keys are set per connection and can't be switched inside a transaction, so this
    // comes before migrate.
    if (!s->exec("PRAGMA journal_mode=WAL") || !s->exec("PRAGMA synchronous=NORMAL") ||
        !s->exec("PRAGMA foreign_keys=ON")) {
        error = std::string("cannot configure database: ") + sqlite3_errmsg(s->db_);
        return nullptr;
    }
    if (!s->migrate(error)) return nullptr;
    return s;
}

// Runs text outside the statement cache, which suits scripts of several statements and SQL built
// at run time. It leaves healthy_ alone and reports only through its result.
bool SqliteStorage::exec(const char* sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    return rc == SQLITE_OK;
}

// Takes the write lock before reading the version, so two processes opening the same file can't
// both apply a step. The steps and the new version number commit together. A new file has version
// 0 and runs them all; one at version 3 runs kMigrations[3] and [4].
bool SqliteStorage::migrate(std::string& error) {
    if (!exec("BEGIN IMMEDIATE")) {
        error = std::string("cannot lock database: ") + sqlite3_errmsg(db_);
        return false;
    }
    int version = 0;
    {
        // The inner block resets this read before the schema changes; an open read on the
        // connection would make a DROP TABLE fail.
        Query q(stmt("PRAGMA user_version"));
        if (q->step()) version = q->i32(0);
    }
    if (version > schemaVersion()) {
        exec("ROLLBACK");
        error = "database schema " + std::to_string(version) + " is newer than this server";
        return false;
    }
    for (int v = version; v < schemaVersion(); ++v) {
        if (!exec(kMigrations[v])) {
            // The message is taken before the ROLLBACK, which would replace it.
            error = std::string("schema migration failed: ") + sqlite3_errmsg(db_);
            exec("ROLLBACK");
            return false;
        }
    }
    std::string set = "PRAGMA user_version=" + std::to_string(schemaVersion());
    if (!exec(set.c_str()) || !exec("COMMIT")) {
        error = std::string("schema migration failed: ") + sqlite3_errmsg(db_);
        exec("ROLLBACK");
        return false;
    }
    return true;
}

// The key is the pointer, not the text, so pass only string literals: a temporary buffer could
// reuse an old address and get another query's statement. Callers of the same literal share one
// Stmt, so its uses must not overlap.
SqliteStorage::Stmt& SqliteStorage::stmt(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return *it->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        healthy_ = false;
        // A statement that never yields rows keeps callers simple.
        sqlite3_prepare_v2(db_, "SELECT 0 WHERE 0", -1, &s, nullptr);
    }
    auto& slot = cache_[sql];
    slot = std::make_unique<Stmt>(s, &healthy_);
    return *slot;
}

// The flag is set first so that failures of an earlier transaction don't count against this one. A
// write takes the writer lock at once; a plain BEGIN takes none until its first statement. If this
// fails, inTx_ stays false and commit refuses.
bool SqliteStorage::begin(bool write) {
    healthy_ = true;
    Query q(stmt(write ? "BEGIN IMMEDIATE" : "BEGIN"));
    q->step();
    inTx_ = healthy_;
    return inTx_;
}

bool SqliteStorage::commit() {
    if (!inTx_) return false;
    if (!healthy_) {
        rollback();
        return false;
    }
    inTx_ = false;
    {
        // The block ends the guard, and so resets the COMMIT statement, before its outcome is
        // acted on.
        Query q(stmt("COMMIT"));
        q->step();
    }
    if (healthy_) return true;
    // A COMMIT that failed, for example on a busy database, can leave the transaction open, which
    // would make the next BEGIN fail. The result is ignored, since SQLite may already have rolled
    // back.
    exec("ROLLBACK");
    return false;
}

// onRow must not run the same literal again, because it would get this very statement in the
// middle of its rows.
void SqliteStorage::query(const char* sql, const SqlParams& params, const RowFn& onRow) {
    Query q(stmt(sql));
    int i = 1;
    for (const SqlValue& v : params) {
        if (const int64_t* n = std::get_if<int64_t>(&v))
            q->bind(i++, *n);
        else
            q->bind(i++, std::get<std::string>(v));
    }
    // Without a callback one step is enough: SQLite carries out a whole insert, update or delete
    // in the first step.
    while (q->step())
        if (!onRow || !onRow(*q)) break;
}

// Does no work when no transaction is open, so it may follow a failed begin or commit. healthy_ is
// not restored here; the next begin does that.
void SqliteStorage::rollback() {
    if (inTx_) {
        Query q(stmt("ROLLBACK"));
        q->step();
    }
    inTx_ = false;
}

void SqliteStorage::touchSession(const std::string& digest, int64_t when) {
    Query q(stmt("UPDATE sessions SET last_seen=? WHERE digest=?"));
    q->bind(1, when).bind(2, digest);
    q->step();
}

// Call it inside a write transaction, so that readers see the old marks or the complete new ones.
// With staleBefore 900, marks built at 901 are kept and false is returned; marks built at 900 are
// rebuilt.
bool SqliteStorage::rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) {
    // The write transaction is the lock: SQLite has one writer.
    {
        Query q(stmt("SELECT built_at FROM rank_marks_built WHERE id=1"));
        if (q->step() && q->i64(0) > staleBefore) return false;
    }
    {
        // Old marks go first, as a player whose value is unchanged could otherwise clash with the
        // primary key.
        Query q(stmt("DELETE FROM rank_marks"));
        q->step();
    }
    for (RankMetric m : {RankMetric::Gold, RankMetric::Presents, RankMetric::Knight}) {
        Query q(stmt(kRankMarksSql[static_cast<int>(m) - 1]));
        // A spacing of 0 would make SQLite's % yield NULL and select no rows, so the least is 1,
        // which marks every player.
        q->bind(1, static_cast<int64_t>(m)).bind(2, std::max<int64_t>(1, spacing));
        q->step();
    }
    Query q(stmt("INSERT INTO rank_marks_built (id, built_at) VALUES (1, ?) "
                 "ON CONFLICT(id) DO UPDATE SET built_at=excluded.built_at"));
    q->bind(1, now);
    q->step();
    // Reflects the whole transaction so far, and the marks still depend on the caller's commit.
    return healthy_;
}

}  // namespace vs
