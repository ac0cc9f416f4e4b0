/*
 * Keeps the game's state in one SQLite file through cached prepared statements. Opening configures
 * the connection and migrates the schema; after that the row methods fetch a statement, bind, step
 * and let a guard reset it. A failed statement is not reported on the spot: it clears a shared
 * health flag and reads like an empty result, and commit then rolls back and returns false. So
 * callers begin, do their work, and believe the results only once commit succeeds.
 */
#include "SqliteStorage.h"

#include <sqlite3.h>

#include <algorithm>

namespace vs {

// Owns one prepared statement and finalizes it when destroyed. Errors are noted in the storage's
// flag through the pointer, so the storage must outlive its statements.
class SqliteStorage::Stmt {
public:
    Stmt(sqlite3_stmt* s, bool* healthy) : s_(s), healthy_(healthy) {}
    ~Stmt() { sqlite3_finalize(s_); }

    Stmt& bind(int i, int64_t v) {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the step.
        check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // False means either no more rows or a failure; only the health flag tells them apart.
    bool step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) *healthy_ = false;
        return false;
    }
    int64_t i64(int c) const { return sqlite3_column_int64(s_, c); }
    int i32(int c) const { return sqlite3_column_int(s_, c); }
    std::string text(int c) const {
        const unsigned char* t = sqlite3_column_text(s_, c);
        // The byte count is asked for after the text, so it measures the UTF-8 form just produced.
        // A NULL column becomes an empty string.
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
    }
    void reset() {
        sqlite3_reset(s_);
        // sqlite3_reset keeps the old bindings, so they are cleared separately and no value
        // carries over to the next use.
        sqlite3_clear_bindings(s_);
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) *healthy_ = false;
    }
    sqlite3_stmt* s_;
    bool* healthy_;
};

namespace {

// Resets its statement when the caller is done with it, so no read stays open.
class Query {
public:
    explicit Query(SqliteStorage::Stmt& s) : s_(s) {}
    ~Query() { s_.reset(); }
    // A copy would reset the statement while the first holder may still be reading rows from it.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    SqliteStorage::Stmt* operator->() { return &s_; }
    SqliteStorage::Stmt& operator*() { return s_; }

private:
    SqliteStorage::Stmt& s_;
};

// The order is a contract with readUser, which reads by position. A new column must also go into
// bindUser, the insert and update texts, and friendsPage, which spells the list out with a table
// prefix.
#define USER_COLS                                                                                              \
    "id, logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, power, power_time, "  \
    "knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, draw_won, draw_state, " \
    "created_at, demo"

// c0 is the position of the id column; friendsPage passes 1 because its rows start with the
// friendship id.
UserRow readUser(SqliteStorage::Stmt& s, int c0 = 0) {
    UserRow u;
    u.id = s.i64(c0 + 0);
    u.logonName = s.text(c0 + 1);
    u.passwordHash = s.text(c0 + 2);
    u.gameId = s.i32(c0 + 3);
    u.nickName = s.text(c0 + 4);
    u.gender = s.i32(c0 + 5);
    u.face = s.text(c0 + 6);
    u.gold = s.i64(c0 + 7);
    u.diamonds = s.i64(c0 + 8);
    u.power = s.i32(c0 + 9);
    u.powerTime = s.i64(c0 + 10);
    u.knight = s.i32(c0 + 11);
    u.presents = s.i32(c0 + 12);
    u.planeId = s.i32(c0 + 13);
    u.signCount = s.i32(c0 + 14);
    u.signLast = s.i64(c0 + 15);
    u.matchPending = s.i32(c0 + 16);
    u.drawAnchor = s.i32(c0 + 17);
    u.drawWon = s.i32(c0 + 18);
    u.drawState = s.i32(c0 + 19);
    u.createdAt = s.i64(c0 + 20);
    u.demo = s.i32(c0 + 21);
    return u;
}

// Binds every column but id, from parameter 1 on; returns the next parameter index.
int bindUser(SqliteStorage::Stmt& s, const UserRow& u) {
    // The numbers follow the order of the placeholders in insertUser and updateUser; a swap
    // between columns of the same type would go unnoticed.
    s.bind(1, u.logonName).bind(2, u.passwordHash).bind(3, u.gameId).bind(4, u.nickName).bind(5, u.gender);
    s.bind(6, u.face).bind(7, u.gold).bind(8, u.diamonds).bind(9, u.power).bind(10, u.powerTime);
    s.bind(11, u.knight).bind(12, u.presents).bind(13, u.planeId).bind(14, u.signCount).bind(15, u.signLast);
    s.bind(16, u.matchPending).bind(17, u.drawAnchor).bind(18, u.drawWon).bind(19, u.drawState);
    s.bind(20, u.createdAt).bind(21, u.demo);
    return 22;
}

// readHouse reads these by position, so the two must change together.
#define HOUSE_COLS "id, owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name"

HouseRow readHouse(SqliteStorage::Stmt& s) {
    HouseRow h;
    h.id = s.i64(0);
    h.owner = s.i64(1);
    h.slot = s.i32(2);
    h.level = s.i32(3);
    h.type = s.i32(4);
    h.beginTime = s.i64(5);
    h.opType = s.i32(6);
    h.opEnd = s.i64(7);
    h.poolSeq = s.i64(8);
    h.invested = s.i64(9);
    h.name = s.text(10);
    return h;
}

// Binds all columns but id and returns the next free index, which updateHouse uses for its WHERE
// clause.
int bindHouse(SqliteStorage::Stmt& s, const HouseRow& h) {
    s.bind(1, h.owner).bind(2, h.slot).bind(3, h.level).bind(4, h.type).bind(5, h.beginTime);
    s.bind(6, h.opType).bind(7, h.opEnd).bind(8, h.poolSeq).bind(9, h.invested).bind(10, h.name);
    return 11;
}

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
};

// Statements per rank list, indexed by RankMetric - 1.
#define RANK_SQL(col)                                                                                        \
    {"SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col ">? LIMIT ?)",                                 \
     "SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col "<? AND " col ">? LIMIT ?)",                  \
     "SELECT COUNT(*) FROM (SELECT 1 FROM users WHERE " col "=? AND id>=? AND id<? LIMIT ?)",             \
     "SELECT " USER_COLS " FROM users ORDER BY " col " DESC, id LIMIT ?",                                  \
     "INSERT INTO rank_marks (metric, value, user_id, place) SELECT ?, v, id, rn FROM (SELECT " col       \
     " AS v, id, row_number() OVER (ORDER BY " col " DESC, id) AS rn FROM users) WHERE (rn - 1) % ? = 0"}
// A column name cannot be a bound parameter, so each rank list has its own texts, filled in by
// position from RANK_SQL. The LIMIT sits inside the subselects so that counting stops at the cap
// instead of walking the whole index.
struct RankSql {
    const char* above;
    // Both ends are excluded; the higher value is bound first.
    const char* between;
    const char* tied;
    const char* top;
    // Keeps one row in every so many places: a spacing of 100 stores places 1, 101, 201 and so on.
    const char* marks;
};
// The order must follow the numeric values of RankMetric, as rankSql indexes straight into it.
const RankSql kRankSql[] = {RANK_SQL("gold"), RANK_SQL("presents"), RANK_SQL("knight")};

const RankSql& rankSql(RankMetric m) {
    return kRankSql[static_cast<int>(m) - 1];
}

}  // namespace

SqliteStorage::~SqliteStorage() {
    // The statements must be finalized first: sqlite3_close refuses to close a connection that
    // still has some open.
    cache_.clear();
    if (db_) sqlite3_close(db_);
}

// The version is the number of migration steps, so appending a step raises it. Editing an old step
// would not reach databases that already ran it.
int SqliteStorage::schemaVersion() {
    return static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
}

std::unique_ptr<SqliteStorage> SqliteStorage::open(const std::string& path, std::string& error) {
    std::unique_ptr<SqliteStorage> s(new SqliteStorage());
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use one
    // storage at the same time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &s->db_, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message, and
        // the destructor closes it.
        error = std::string("cannot open database: ") + (s->db_ ? sqlite3_errmsg(s->db_) : "out of memory");
        return nullptr;
    }
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(s->db_, 5000);
    // Foreign keys are a setting of the connection and cannot be switched inside a transaction, so
    // this comes before migrate() on each open. WAL lets readers continue while one writer works.
    if (!s->exec("PRAGMA journal_mode=WAL") || !s->exec("PRAGMA synchronous=NORMAL") ||
        !s->exec("PRAGMA foreign_keys=ON")) {
        error = std::string("cannot configure database: ") + sqlite3_errmsg(s->db_);
        return nullptr;
    }
    if (!s->migrate(error)) return nullptr;
    return s;
}

// Runs a text that may hold several statements, as the migrations do. It leaves healthy_ alone;
// callers check the result and fetch the message themselves.
bool SqliteStorage::exec(const char* sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    sqlite3_free(msg);
    return rc == SQLITE_OK;
}

bool SqliteStorage::migrate(std::string& error) {
    // Takes the write lock before the version is read, so a second process starting at the same
    // time waits here and then finds the schema already up to date.
    if (!exec("BEGIN IMMEDIATE")) {
        error = std::string("cannot lock database: ") + sqlite3_errmsg(db_);
        return false;
    }
    int version = 0;
    {
        // The inner scope resets this read before the schema changes and the COMMIT.
        Query q(stmt("PRAGMA user_version"));
        if (q->step()) version = q->i32(0);
    }
    if (version > schemaVersion()) {
        exec("ROLLBACK");
        error = "database schema " + std::to_string(version) + " is newer than this server";
        return false;
    }
    // A new file reports version 0 and runs all steps; a database at version 1 starts with
    // kMigrations[1]. All steps share one transaction, so a failure leaves the old schema whole.
    for (int v = version; v < schemaVersion(); ++v) {
        if (!exec(kMigrations[v])) {
            // The message is read before the ROLLBACK, which would replace it.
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

// A repeated call with the same sql returns the same Stmt, so one use must be over before the next
// begins; otherwise they would share bindings and rows.
SqliteStorage::Stmt& SqliteStorage::stmt(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return *it->second;
    sqlite3_stmt* s = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and used many times.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        healthy_ = false;
        // A statement that never yields rows keeps callers simple.
        sqlite3_prepare_v2(db_, "SELECT 0 WHERE 0", -1, &s, nullptr);
    }
    auto& slot = cache_[sql];
    // Held by pointer, so references given out earlier stay valid when the cache grows.
    slot = std::make_unique<Stmt>(s, &healthy_);
    return *slot;
}

bool SqliteStorage::begin(bool write) {
    // Starts with a clean flag, so a failure in an earlier transaction does not spoil this one.
    healthy_ = true;
    // A writer takes the lock at once. If it began as a reader and upgraded later, SQLite could
    // refuse the upgrade as busy after work had been done.
    Query q(stmt(write ? "BEGIN IMMEDIATE" : "BEGIN"));
    q->step();
    inTx_ = healthy_;
    return inTx_;
}

bool SqliteStorage::commit() {
    if (!inTx_) return false;
    // Some statement failed since begin(), so what did succeed is discarded rather than stored in
    // part.
    if (!healthy_) {
        rollback();
        return false;
    }
    inTx_ = false;
    {
        // The scope resets the COMMIT statement before a ROLLBACK may be needed.
        Query q(stmt("COMMIT"));
        q->step();
    }
    if (healthy_) return true;
    // A failed COMMIT can leave the transaction open, which would make the next begin() fail. If
    // SQLite has already ended it, the error from this call is ignored.
    exec("ROLLBACK");
    return false;
}

// Does nothing outside a transaction, so it may also be called after commit().
void SqliteStorage::rollback() {
    if (inTx_) {
        Query q(stmt("ROLLBACK"));
        q->step();
    }
    inTx_ = false;
}

int64_t SqliteStorage::userCount() {
    Query q(stmt("SELECT COUNT(*) FROM users"));
    return q->step() ? q->i64(0) : 0;
}

// An empty result means no such row or a failed read; the same holds for the other lookups that
// return an optional.
std::optional<UserRow> SqliteStorage::userById(int64_t id) {
    Query q(stmt("SELECT " USER_COLS " FROM users WHERE id=?"));
    q->bind(1, id);
    if (!q->step()) return std::nullopt;
    return readUser(*q);
}

std::optional<UserRow> SqliteStorage::userByLogon(const std::string& logon) {
    Query q(stmt("SELECT " USER_COLS " FROM users WHERE logon_name=?"));
    q->bind(1, logon);
    if (!q->step()) return std::nullopt;
    return readUser(*q);
}

std::optional<UserRow> SqliteStorage::userByGameId(int gameId) {
    Query q(stmt("SELECT " USER_COLS " FROM users WHERE game_id=?"));
    q->bind(1, gameId);
    if (!q->step()) return std::nullopt;
    return readUser(*q);
}

// Returns the new id, or 0 when no row was added. A logon name or game id already taken also
// clears healthy_, so the surrounding transaction can no longer commit.
int64_t SqliteStorage::insertUser(const UserRow& u) {
    Query q(stmt("INSERT INTO users (logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, "
                 "power, power_time, knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, "
                 "draw_won, draw_state, created_at, demo) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    bindUser(*q, u);
    // The change counter decides, because sqlite3_last_insert_rowid would still give the id of an
    // earlier insert after a failure.
    int before = sqlite3_total_changes(db_);
    q->step();
    if (sqlite3_total_changes(db_) == before) return 0;
    return sqlite3_last_insert_rowid(db_);
}

// Rewrites all columns but id, so the row should have been read in the same write transaction; an
// older copy would overwrite newer gold or power.
void SqliteStorage::updateUser(const UserRow& u) {
    Query q(stmt("UPDATE users SET logon_name=?, password_hash=?, game_id=?, nick_name=?, gender=?, face=?, gold=?, "
                 "diamonds=?, power=?, power_time=?, knight=?, presents=?, plane_id=?, sign_count=?, sign_last=?, "
                 "match_pending=?, draw_anchor=?, draw_won=?, draw_state=?, created_at=?, demo=? WHERE id=?"));
    int next = bindUser(*q, u);
    q->bind(next, u.id);
    q->step();
}

int64_t SqliteStorage::maxUserId() {
    // MAX over an empty table is NULL, which COALESCE turns into 0. The result is not a count,
    // since ids can have gaps.
    Query q(stmt("SELECT COALESCE(MAX(id), 0) FROM users"));
    return q->step() ? q->i64(0) : 0;
}

std::optional<UserRow> SqliteStorage::userFromExcept(int64_t except, int64_t from) {
    Query q(stmt("SELECT " USER_COLS " FROM users WHERE id>=? AND id<>? ORDER BY id LIMIT 1"));
    // Searches upward from the given id, then once more from 0. With ids 3, 5 and 9, starting at 6
    // finds 9 and starting at 10 wraps round to 3. Nothing is found if the excluded user is the
    // only one.
    for (int64_t start : {from, int64_t{0}}) {
        q->bind(1, start).bind(2, except);
        if (q->step()) return readUser(*q);
        // SQLite refuses new bindings on a statement that has been stepped, so it is reset before
        // the second round.
        q->reset();
    }
    return std::nullopt;
}

// Counts houses, not owners, so an owner with two ready houses counts twice. The count stops at
// the cap: with a cap of 200, a result of 200 means at least that many.
int64_t SqliteStorage::readyHomeCount(int64_t except, int64_t readyBy, int64_t cap) {
    Query q(stmt("SELECT COUNT(*) FROM (SELECT 1 FROM houses WHERE op_type=0 AND begin_time<=? AND owner<>? LIMIT ?)"));
    q->bind(1, readyBy).bind(2, except).bind(3, cap);
    return q->step() ? q->i64(0) : 0;
}

// Uses the same filter as readyHomeCount, ordered by begin time, so valid offsets run from 0 to
// one below the uncapped count. Past the end the subselect is NULL and no user matches.
std::optional<UserRow> SqliteStorage::readyHomeAtOffset(int64_t except, int64_t readyBy, int64_t offset) {
    Query q(stmt("SELECT " USER_COLS " FROM users WHERE id=(SELECT owner FROM houses WHERE op_type=0 AND begin_time<=? "
                 "AND owner<>? ORDER BY begin_time, id LIMIT 1 OFFSET ?)"));
    q->bind(1, readyBy).bind(2, except).bind(3, offset);
    if (!q->step()) return std::nullopt;
    return readUser(*q);
}

std::optional<UserRow> SqliteStorage::readyHomeFrom(int64_t except, int64_t readyBy, int64_t from) {
    std::optional<int64_t> owner;
    {
        Query q(stmt("SELECT owner FROM houses WHERE op_type=0 AND owner>=? AND owner<>? AND begin_time<=? "
                     "ORDER BY owner LIMIT 1"));
        // Wraps round like userFromExcept, but over owners of ready houses, so users without one
        // are passed over.
        for (int64_t start : {from, int64_t{0}}) {
            q->bind(1, start).bind(2, except).bind(3, readyBy);
            if (q->step()) {
                owner = q->i64(0);
                break;
            }
            q->reset();
        }
    }
    // Runs after the scope above has reset the house query.
    return owner ? userById(*owner) : std::nullopt;
}

void SqliteStorage::insertSession(const SessionRow& s) {
    Query q(stmt("INSERT INTO sessions (digest, user_id, device, created_at, last_seen, state) VALUES (?,?,?,?,?,?)"));
    q->bind(1, s.digest).bind(2, s.userId).bind(3, s.device).bind(4, s.createdAt).bind(5, s.lastSeen).bind(6, s.state);
    q->step();
}

std::optional<SessionRow> SqliteStorage::sessionByDigest(const std::string& digest) {
    Query q(stmt("SELECT digest, user_id, device, created_at, last_seen, state FROM sessions WHERE digest=?"));
    q->bind(1, digest);
    if (!q->step()) return std::nullopt;
    SessionRow s;
    s.digest = q->text(0);
    s.userId = q->i64(1);
    s.device = q->text(2);
    s.createdAt = q->i64(3);
    s.lastSeen = q->i64(4);
    s.state = q->i32(5);
    return s;
}

// The rows stay, so sessionByDigest still finds an ended session and returns it with state 1.
// Sessions in a state other than 0 are left as they are.
void SqliteStorage::endSessionsOfUser(int64_t userId) {
    Query q(stmt("UPDATE sessions SET state=1 WHERE user_id=? AND state=0"));
    q->bind(1, userId);
    q->step();
}

void SqliteStorage::touchSession(const std::string& digest, int64_t when) {
    Query q(stmt("UPDATE sessions SET last_seen=? WHERE digest=?"));
    q->bind(1, when).bind(2, digest);
    q->step();
}

void SqliteStorage::deleteSessionsBefore(int64_t lastSeen) {
    // Strictly older: a session last seen exactly at the limit is kept.
    Query q(stmt("DELETE FROM sessions WHERE last_seen<?"));
    q->bind(1, lastSeen);
    q->step();
}

std::vector<HouseRow> SqliteStorage::housesOf(int64_t owner) {
    Query q(stmt("SELECT " HOUSE_COLS " FROM houses WHERE owner=? ORDER BY slot"));
    q->bind(1, owner);
    std::vector<HouseRow> out;
    while (q->step()) out.push_back(readHouse(*q));
    return out;
}

std::optional<HouseRow> SqliteStorage::houseById(int64_t id) {
    Query q(stmt("SELECT " HOUSE_COLS " FROM houses WHERE id=?"));
    q->bind(1, id);
    if (!q->step()) return std::nullopt;
    return readHouse(*q);
}

// Returns 0 when no row was added, for example when the owner already has a house in that slot;
// that also clears healthy_.
int64_t SqliteStorage::insertHouse(const HouseRow& h) {
    Query q(stmt("INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name) "
                 "VALUES (?,?,?,?,?,?,?,?,?,?)"));
    bindHouse(*q, h);
    int before = sqlite3_total_changes(db_);
    q->step();
    if (sqlite3_total_changes(db_) == before) return 0;
    return sqlite3_last_insert_rowid(db_);
}

// Like updateUser, this writes the whole row, so it needs a copy read in the same write
// transaction.
void SqliteStorage::updateHouse(const HouseRow& h) {
    Query q(stmt("UPDATE houses SET owner=?, slot=?, level=?, type=?, begin_time=?, op_type=?, op_end=?, pool_seq=?, "
                 "invested=?, name=? WHERE id=?"));
    int next = bindHouse(*q, h);
    q->bind(next, h.id);
    q->step();
}

// One direction is enough, because addFriendship stores the pair both ways.
bool SqliteStorage::areFriends(int64_t a, int64_t b) {
    Query q(stmt("SELECT 1 FROM friendships WHERE user_id=? AND friend_id=?"));
    q->bind(1, a).bind(2, b);
    return q->step();
}

void SqliteStorage::addFriendship(int64_t a, int64_t b) {
    // OR IGNORE makes repeating a friendship harmless and fills in a direction that is absent. The
    // two inserts belong in one transaction, so that no reader sees half a friendship.
    Query q(stmt("INSERT OR IGNORE INTO friendships (user_id, friend_id) VALUES (?,?)"));
    q->bind(1, a).bind(2, b);
    q->step();
    q->reset();
    q->bind(1, b).bind(2, a);
    q->step();
}

void SqliteStorage::removeFriendship(int64_t a, int64_t b) {
    // Deletes both directions in one statement, keeping the pairs symmetric; a pair that does not
    // exist is no error.
    Query q(stmt("DELETE FROM friendships WHERE (user_id=? AND friend_id=?) OR (user_id=? AND friend_id=?)"));
    q->bind(1, a).bind(2, b).bind(3, b).bind(4, a);
    q->step();
}

int64_t SqliteStorage::friendCount(int64_t user) {
    Query q(stmt("SELECT COUNT(*) FROM friendships WHERE user_id=?"));
    q->bind(1, user);
    return q->step() ? q->i64(0) : 0;
}

// Ordering by friendship id puts the oldest first and keeps pages stable as friends are added,
// since new rows get higher ids. With limit 20, offset 40 gives the third page.
std::vector<FriendEntry> SqliteStorage::friendsPage(int64_t user, int64_t offset, int64_t limit) {
    Query q(stmt("SELECT f.id, u.id, u.logon_name, u.password_hash, u.game_id, u.nick_name, u.gender, u.face, u.gold, "
                 "u.diamonds, u.power, u.power_time, u.knight, u.presents, u.plane_id, u.sign_count, u.sign_last, "
                 "u.match_pending, u.draw_anchor, u.draw_won, u.draw_state, u.created_at, u.demo "
                 "FROM friendships f JOIN users u ON u.id=f.friend_id WHERE f.user_id=? ORDER BY f.id LIMIT ? OFFSET ?"));
    q->bind(1, user).bind(2, limit).bind(3, offset);
    std::vector<FriendEntry> out;
    while (q->step()) {
        FriendEntry e;
        e.friendshipId = q->i64(0);
        e.user = readUser(*q, 1);
        // These rows describe other players, so the password hash is dropped before they leave the
        // storage.
        e.user.passwordHash.clear();
        out.push_back(std::move(e));
    }
    return out;
}

// A pair without a row counts as 0, so no row is needed before the first setIntimacy.
int SqliteStorage::intimacy(int64_t user, int anchor) {
    Query q(stmt("SELECT value FROM intimacy WHERE user_id=? AND anchor_id=?"));
    q->bind(1, user).bind(2, anchor);
    return q->step() ? q->i32(0) : 0;
}

// Stores the value as given, replacing the old one; adding to it is up to the caller.
void SqliteStorage::setIntimacy(int64_t user, int anchor, int value) {
    Query q(stmt("INSERT INTO intimacy (user_id, anchor_id, value) VALUES (?,?,?) "
                 "ON CONFLICT(user_id, anchor_id) DO UPDATE SET value=excluded.value"));
    q->bind(1, user).bind(2, anchor).bind(3, value);
    q->step();
}

std::pair<int64_t, int64_t> SqliteStorage::anchorGifts(int anchor) {
    Query q(stmt("SELECT presents, knight FROM anchor_gifts WHERE anchor_id=?"));
    q->bind(1, anchor);
    if (!q->step()) return {0, 0};
    return {q->i64(0), q->i64(1)};
}

void SqliteStorage::addAnchorGifts(int anchor, int64_t presents, int64_t knight) {
    // In the update, the plain names are the stored values and excluded holds the new ones: a row
    // with 10 and 2 that receives 3 and 1 becomes 13 and 3. The database does the sum, so callers
    // need not read first.
    Query q(stmt("INSERT INTO anchor_gifts (anchor_id, presents, knight) VALUES (?,?,?) ON CONFLICT(anchor_id) "
                 "DO UPDATE SET presents=presents+excluded.presents, knight=knight+excluded.knight"));
    q->bind(1, anchor).bind(2, presents).bind(3, knight);
    q->step();
}

bool SqliteStorage::videoUnlocked(int64_t user, int videoId) {
    Query q(stmt("SELECT 1 FROM unlocked_videos WHERE user_id=? AND video_id=?"));
    q->bind(1, user).bind(2, videoId);
    return q->step();
}

// The presence of the row is the whole fact, so unlocking twice changes nothing.
void SqliteStorage::unlockVideo(int64_t user, int videoId) {
    Query q(stmt("INSERT OR IGNORE INTO unlocked_videos (user_id, video_id) VALUES (?,?)"));
    q->bind(1, user).bind(2, videoId);
    q->step();
}

std::vector<std::pair<int, int>> SqliteStorage::bagOf(int64_t user) {
    // Items come in id order, and rows with a count of 0 or less are filtered out.
    Query q(stmt("SELECT mall_id, count FROM bag WHERE user_id=? AND count>0 ORDER BY mall_id"));
    q->bind(1, user);
    std::vector<std::pair<int, int>> out;
    while (q->step()) out.emplace_back(q->i32(0), q->i32(1));
    return out;
}

int SqliteStorage::bagCount(int64_t user, int mallId) {
    Query q(stmt("SELECT count FROM bag WHERE user_id=? AND mall_id=?"));
    q->bind(1, user).bind(2, mallId);
    return q->step() ? q->i32(0) : 0;
}

void SqliteStorage::setBagCount(int64_t user, int mallId, int count) {
    // An empty stack is stored as no row at all, which bagCount reads back as 0. A negative count
    // is treated the same way.
    if (count <= 0) {
        Query q(stmt("DELETE FROM bag WHERE user_id=? AND mall_id=?"));
        q->bind(1, user).bind(2, mallId);
        q->step();
        return;
    }
    Query q(stmt("INSERT INTO bag (user_id, mall_id, count) VALUES (?,?,?) "
                 "ON CONFLICT(user_id, mall_id) DO UPDATE SET count=excluded.count"));
    q->bind(1, user).bind(2, mallId).bind(3, count);
    q->step();
}

// Looks only at the planes table; the plane_id in the user's own row is not consulted.
bool SqliteStorage::ownsPlane(int64_t user, int planeId) {
    Query q(stmt("SELECT 1 FROM planes WHERE user_id=? AND plane_id=?"));
    q->bind(1, user).bind(2, planeId);
    return q->step();
}

void SqliteStorage::addPlane(int64_t user, int planeId) {
    Query q(stmt("INSERT OR IGNORE INTO planes (user_id, plane_id) VALUES (?,?)"));
    q->bind(1, user).bind(2, planeId);
    q->step();
}

// An empty result means this grabber has no recorded grab at the house, which differs from a grab
// at time 0.
std::optional<int64_t> SqliteStorage::lastGrab(int64_t house, int64_t grabber) {
    Query q(stmt("SELECT last_time FROM grabs WHERE house_id=? AND grabber=?"));
    q->bind(1, house).bind(2, grabber);
    if (!q->step()) return std::nullopt;
    return q->i64(0);
}

// One row for each house and grabber holds just the latest time, so the table keeps no history of
// grabs.
void SqliteStorage::recordGrab(int64_t house, int64_t grabber, int64_t when) {
    Query q(stmt("INSERT INTO grabs (house_id, grabber, last_time) VALUES (?,?,?) "
                 "ON CONFLICT(house_id, grabber) DO UPDATE SET last_time=excluded.last_time"));
    q->bind(1, house).bind(2, grabber).bind(3, when);
    q->step();
}

// Equal values are ordered by lower id first, the same order that numbers the rank marks, so the
// list and the places agree.
std::vector<UserRow> SqliteStorage::topUsers(RankMetric m, int limit) {
    Query q(stmt(rankSql(m).top));
    q->bind(1, limit);
    std::vector<UserRow> out;
    while (q->step()) {
        out.push_back(readUser(*q));
        out.back().passwordHash.clear();
    }
    return out;
}

// Counts users with a strictly higher value, up to the cap; users with the same value are left to
// countTied.
int64_t SqliteStorage::countValueAbove(RankMetric m, int64_t value, int64_t cap) {
    Query q(stmt(rankSql(m).above));
    q->bind(1, value).bind(2, cap);
    return q->step() ? q->i64(0) : 0;
}

// With high 500 and low 300 this counts the values 301 to 499. Users at either end are left out,
// so a caller adds them through countTied.
int64_t SqliteStorage::countValueBetween(RankMetric m, int64_t high, int64_t low, int64_t cap) {
    Query q(stmt(rankSql(m).between));
    q->bind(1, high).bind(2, low).bind(3, cap);
    return q->step() ? q->i64(0) : 0;
}

// Counts users sharing the value with idFrom <= id < idBelow. Passing the player's own id as
// idBelow counts those ahead in the tie without the player.
int64_t SqliteStorage::countTied(RankMetric m, int64_t value, int64_t idFrom, int64_t idBelow, int64_t cap) {
    Query q(stmt(rankSql(m).tied));
    q->bind(1, value).bind(2, idFrom).bind(3, idBelow).bind(4, cap);
    return q->step() ? q->i64(0) : 0;
}

// Finds the nearest mark at the same place or a better one. With marks at 500 for user 7 and 300
// for user 4, asking for 300 and user 9 gives the second, while 300 and user 2 gives the first, as
// user 4 ranks below user 2.
std::optional<Storage::RankMark> SqliteStorage::markAtOrAbove(RankMetric m, int64_t value, int64_t id) {
    const int64_t metric = static_cast<int64_t>(m);
    {
        Query q(stmt("SELECT value, user_id, place FROM rank_marks WHERE metric=? AND value=? AND user_id<=? "
                     "ORDER BY user_id DESC LIMIT 1"));
        q->bind(1, metric).bind(2, value).bind(3, id);
        if (q->step()) return RankMark{q->i64(0), q->i64(1), q->i64(2)};
    }
    // Takes the next higher value and, within it, the highest id, which is the last place among
    // its ties and so the closest mark.
    Query q(stmt("SELECT value, user_id, place FROM rank_marks WHERE metric=? AND value>? "
                 "ORDER BY value, user_id DESC LIMIT 1"));
    q->bind(1, metric).bind(2, value);
    if (q->step()) return RankMark{q->i64(0), q->i64(1), q->i64(2)};
    return std::nullopt;
}

// Needs a write transaction that the caller has begun and will commit. False means either that the
// marks are recent enough or that a statement failed.
bool SqliteStorage::rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) {
    // The write transaction is the lock: SQLite has one writer.
    {
        Query q(stmt("SELECT built_at FROM rank_marks_built WHERE id=1"));
        // Of two processes that both want a rebuild, the second gets the lock after the first has
        // committed, sees the new time here and leaves. Marks built exactly at staleBefore are
        // rebuilt.
        if (q->step() && q->i64(0) > staleBefore) return false;
    }
    {
        // The old marks vanish for other connections only at commit, together with the arrival of
        // the new ones.
        Query q(stmt("DELETE FROM rank_marks"));
        q->step();
    }
    for (RankMetric m : {RankMetric::Gold, RankMetric::Presents, RankMetric::Knight}) {
        Query q(stmt(rankSql(m).marks));
        // A spacing below 1 becomes 1, which marks every user; with 0 the remainder would be NULL
        // in SQLite and no mark would be stored.
        q->bind(1, static_cast<int64_t>(m)).bind(2, std::max<int64_t>(1, spacing));
        q->step();
    }
    // The single row with id 1 records the build time in the same transaction, so a rollback takes
    // back the marks and the time together.
    Query q(stmt("INSERT INTO rank_marks_built (id, built_at) VALUES (1, ?) "
                 "ON CONFLICT(id) DO UPDATE SET built_at=excluded.built_at"));
    q->bind(1, now);
    q->step();
    return healthy_;
}

}  // namespace vs
