/*
 * Runs the storage calls as prepared statements over one libpq connection. open() connects and
 * migrates; after that a caller wraps its work in begin() and commit() or rollback(), and the row
 * methods in between go through run(). The first failed statement clears healthy_, after which
 * run() sends nothing and hands back empty results, so later methods answer as if nothing was
 * found and commit() rolls back and returns false. An empty answer is therefore final only once
 * commit() has returned true. retryable_ separately records that the failure was a serialization
 * conflict or a deadlock.
 */
#include "PgStorage.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace vs {

// Sole owner of one PGresult, which libpq does not free by itself. A null pointer stands for a
// failed statement and counts as zero rows.
class PgStorage::Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() {
        if (r_) PQclear(r_);
    }
    // The source gives up its pointer, so PQclear runs once for each result.
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result& operator=(Result&&) = delete;
    Result(const Result&) = delete;

    // Cell readers below need an existing row, so callers test any() or loop up to rows() first; a
    // failed statement then needs no check of its own.
    int rows() const { return r_ ? PQntuples(r_) : 0; }
    bool any() const { return rows() > 0; }
    // Results arrive in text format, hence the parsing. An SQL NULL comes from libpq as an empty
    // string and would read as 0.
    int64_t i64(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    int i32(int row, int col) const { return static_cast<int>(i64(row, col)); }
    std::string text(int row, int col) const {
        // The text is copied out, so a row struct outlives the PGresult it was read from.
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }

private:
    PGresult* r_;
};

namespace {

using Params = PgStorage::Params;
using Result = PgStorage::Result;

// Parameters travel as text, so each number is turned into its decimal form.
std::string s(int64_t v) {
    return std::to_string(v);
}

// The order is a contract with readUser, which reads by position. Being a macro, the list is
// pasted into the SQL literals at compile time. A new column has to be added here, in readUser,
// userParams, insertUser, updateUser and the list spelled out in friendsPage.
#define USER_COLS                                                                                              \
    "id, logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, power, power_time, "  \
    "knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, draw_won, draw_state, " \
    "created_at, demo"

// `c0` is the result column where the user's id stands. It is 0 for a plain USER_COLS select;
// friendsPage puts the friendship id first and passes 1, so gold is read from column 8 instead of
// 7.
UserRow readUser(const Result& r, int row, int c0 = 0) {
    UserRow u;
    u.id = r.i64(row, c0 + 0);
    u.logonName = r.text(row, c0 + 1);
    u.passwordHash = r.text(row, c0 + 2);
    u.gameId = r.i32(row, c0 + 3);
    u.nickName = r.text(row, c0 + 4);
    u.gender = r.i32(row, c0 + 5);
    u.face = r.text(row, c0 + 6);
    u.gold = r.i64(row, c0 + 7);
    u.diamonds = r.i64(row, c0 + 8);
    u.power = r.i32(row, c0 + 9);
    u.powerTime = r.i64(row, c0 + 10);
    u.knight = r.i32(row, c0 + 11);
    u.presents = r.i32(row, c0 + 12);
    u.planeId = r.i32(row, c0 + 13);
    u.signCount = r.i32(row, c0 + 14);
    u.signLast = r.i64(row, c0 + 15);
    u.matchPending = r.i32(row, c0 + 16);
    u.drawAnchor = r.i32(row, c0 + 17);
    u.drawWon = r.i32(row, c0 + 18);
    u.drawState = r.i32(row, c0 + 19);
    u.createdAt = r.i64(row, c0 + 20);
    u.demo = r.i32(row, c0 + 21);
    return u;
}

// Every column but id, as $1..$21.
Params userParams(const UserRow& u) {
    // The order has to match the placeholders of both insertUser and updateUser: gold is the
    // seventh entry and so $7 in each.
    return {u.logonName,      u.passwordHash,   s(u.gameId),      u.nickName,     s(u.gender),     u.face,
            s(u.gold),        s(u.diamonds),    s(u.power),       s(u.powerTime), s(u.knight),     s(u.presents),
            s(u.planeId),     s(u.signCount),   s(u.signLast),    s(u.matchPending), s(u.drawAnchor), s(u.drawWon),
            s(u.drawState),   s(u.createdAt),   s(u.demo)};
}

// readHouse reads these by position, and houseParams lists the same columns without the id.
#define HOUSE_COLS "id, owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name"

HouseRow readHouse(const Result& r, int row) {
    HouseRow h;
    h.id = r.i64(row, 0);
    h.owner = r.i64(row, 1);
    h.slot = r.i32(row, 2);
    h.level = r.i32(row, 3);
    h.type = r.i32(row, 4);
    h.beginTime = r.i64(row, 5);
    h.opType = r.i32(row, 6);
    h.opEnd = r.i64(row, 7);
    h.poolSeq = r.i64(row, 8);
    h.invested = r.i64(row, 9);
    h.name = r.text(row, 10);
    return h;
}

// These fill $1 to $10; updateHouse appends the id as $11.
Params houseParams(const HouseRow& h) {
    return {s(h.owner),  s(h.slot),    s(h.level),   s(h.type),     s(h.beginTime),
            s(h.opType), s(h.opEnd),   s(h.poolSeq), s(h.invested), h.name};
}

// Each step brings a database of the previous version to the next one.
const char* const kMigrations[] = {
    R"SQL(
    CREATE TABLE users (
      id BIGSERIAL PRIMARY KEY,
      logon_name TEXT NOT NULL UNIQUE,
      password_hash TEXT NOT NULL,
      game_id INTEGER NOT NULL UNIQUE,
      nick_name TEXT NOT NULL,
      gender INTEGER NOT NULL DEFAULT 0,
      face TEXT NOT NULL DEFAULT '',
      gold BIGINT NOT NULL DEFAULT 0,
      diamonds BIGINT NOT NULL DEFAULT 0,
      power INTEGER NOT NULL DEFAULT 0,
      power_time BIGINT NOT NULL DEFAULT 0,
      knight INTEGER NOT NULL DEFAULT 0,
      presents INTEGER NOT NULL DEFAULT 0,
      plane_id INTEGER NOT NULL DEFAULT 1,
      sign_count INTEGER NOT NULL DEFAULT 0,
      sign_last BIGINT NOT NULL DEFAULT 0,
      match_pending INTEGER NOT NULL DEFAULT 0,
      draw_anchor INTEGER NOT NULL DEFAULT 0,
      draw_won INTEGER NOT NULL DEFAULT 0,
      draw_state INTEGER NOT NULL DEFAULT 0,
      created_at BIGINT NOT NULL DEFAULT 0,
      demo INTEGER NOT NULL DEFAULT 0,
      CHECK (gold >= 0 AND diamonds >= 0));
    CREATE INDEX users_gold ON users(gold DESC, id);
    CREATE INDEX users_presents ON users(presents DESC, id);
    CREATE INDEX users_knight ON users(knight DESC, id);
    CREATE TABLE sessions (
      digest TEXT PRIMARY KEY,
      user_id BIGINT NOT NULL REFERENCES users(id),
      device TEXT NOT NULL,
      created_at BIGINT NOT NULL,
      last_seen BIGINT NOT NULL,
      state INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX sessions_user ON sessions(user_id);
    CREATE INDEX sessions_last_seen ON sessions(last_seen);
    CREATE TABLE houses (
      id BIGSERIAL PRIMARY KEY,
      owner BIGINT NOT NULL REFERENCES users(id),
      slot INTEGER NOT NULL,
      level INTEGER NOT NULL,
      type INTEGER NOT NULL,
      begin_time BIGINT NOT NULL,
      op_type INTEGER NOT NULL,
      op_end BIGINT NOT NULL,
      pool_seq BIGINT NOT NULL,
      invested BIGINT NOT NULL,
      name TEXT NOT NULL,
      UNIQUE(owner, slot));
    CREATE TABLE friendships (
      id BIGSERIAL PRIMARY KEY,
      user_id BIGINT NOT NULL REFERENCES users(id),
      friend_id BIGINT NOT NULL REFERENCES users(id),
      UNIQUE(user_id, friend_id));
    CREATE TABLE intimacy (
      user_id BIGINT NOT NULL, anchor_id INTEGER NOT NULL, value INTEGER NOT NULL,
      PRIMARY KEY(user_id, anchor_id));
    CREATE TABLE anchor_gifts (
      anchor_id INTEGER PRIMARY KEY, presents BIGINT NOT NULL, knight BIGINT NOT NULL);
    CREATE TABLE unlocked_videos (
      user_id BIGINT NOT NULL, video_id INTEGER NOT NULL, PRIMARY KEY(user_id, video_id));
    CREATE TABLE bag (
      user_id BIGINT NOT NULL, mall_id INTEGER NOT NULL, count INTEGER NOT NULL CHECK (count >= 0),
      PRIMARY KEY(user_id, mall_id));
    CREATE TABLE planes (
      user_id BIGINT NOT NULL, plane_id INTEGER NOT NULL, PRIMARY KEY(user_id, plane_id));
    CREATE TABLE grabs (
      house_id BIGINT NOT NULL, grabber BIGINT NOT NULL, last_time BIGINT NOT NULL,
      PRIMARY KEY(house_id, grabber));
    )SQL",
};

// Held while migrating, so processes starting together migrate once.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7305810001)";

}  // namespace

PgStorage::~PgStorage() {
    // libpq hands back a connection object even when connecting failed, and that one has to be
    // finished too.
    if (conn_) PQfinish(conn_);
}

int PgStorage::schemaVersion() {
    // The version is the number of migration steps, so appending a step raises it by one.
    // Databases already past a step do not run it again, so a change to the schema belongs in a
    // new step.
    return static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);
}

bool PgStorage::isConnInfo(const std::string& db) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) return true;
    // libpq keywords: "host=... dbname=..."; a file name has no '=' before its first space.
    const size_t eq = db.find('=');
    // The first '=' must follow at least one character, with no space or slash before it. In
    // "host=db dbname=x" it is at 4 and the first space at 7, so this is a connection string; in
    // "data/game=1.db" the slash at 4 comes before the '=' at 9, so it is a file name. With
    // neither space nor slash the search gives npos, which is larger than any position.
    return eq != std::string::npos && eq > 0 && db.find_first_of(" /", 0) >= eq;
}

// Copies only the listed keywords into the text, so "host=db password=x" becomes "host=db". A
// keyword that should show up in messages has to be added to the list by hand.
std::string PgStorage::redacted(const std::string& conninfo) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    // The message of a failed parse is allocated by libpq and belongs to the caller, even though
    // it is not used here.
    if (err) PQfreemem(err);
    if (!opts) return "(unreadable connection string)";
    std::string out;
    // The option array ends with an entry whose keyword is null; options the string does not set
    // have a null value and are skipped.
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        if (!o->val || !*o->val) continue;
        const std::string k = o->keyword;
        if (k != "host" && k != "hostaddr" && k != "port" && k != "dbname" && k != "user") continue;
        if (!out.empty()) out += ' ';
        out += k + "=" + o->val;
    }
    PQconninfoFree(opts);
    return out.empty() ? "(defaults)" : out;
}

bool PgStorage::connect(std::string& error) {
    // Keywords before "dbname" are defaults the connection string may override.
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    // connect_timeout is in seconds, the two server timeouts in milliseconds. The lock timeout is
    // the shorter one, so a statement stuck behind a lock fails after 4 s with a lock error before
    // the 5 s limit is reached. A connection string with its own "options" replaces the whole
    // value, both timeouts included.
    const char* vals[] = {"3", "vesmora-server", "-c statement_timeout=5000 -c lock_timeout=4000", conninfo_.c_str(),
                          nullptr};
    // The last argument makes libpq expand "dbname" as a connection string or URI; with 0 the
    // whole text would be taken as a database name.
    conn_ = PQconnectdbParams(keys, vals, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        // libpq ends its messages with a newline, trimmed above so that the error stays on one
        // line.
        error = "cannot connect to the database " + redacted(conninfo_) + ": " + why;
        return false;
    }
    return simple("SET client_min_messages TO warning");
}

// On failure the half-built object is destroyed on return, and its destructor closes the
// connection.
std::unique_ptr<PgStorage> PgStorage::open(const std::string& conninfo, std::string& error) {
    std::unique_ptr<PgStorage> s(new PgStorage());
    s->conninfo_ = conninfo;
    if (!s->connect(error)) return nullptr;
    if (!s->migrate(error)) return nullptr;
    return s;
}

// Sends SQL without parameters through PQexec, which accepts several statements in one string. The
// migration steps need that, as a prepared statement may hold only one.
bool PgStorage::simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok && r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        // SQLSTATE 40001 is a serialization failure and 40P01 a detected deadlock: the transaction
        // lost to another one and may succeed when repeated from begin().
        if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) retryable_ = true;
    }
    if (r) PQclear(r);
    if (!ok) healthy_ = false;
    return ok;
}

// All steps and the version number go into one transaction. PostgreSQL rolls back table
// definitions as well, so a failing step leaves the database at the version it had.
bool PgStorage::migrate(std::string& error) {
    auto fail = [&](const char* what) {
        // The message is copied before the ROLLBACK, because the next command on the connection
        // replaces it.
        std::string why = PQerrorMessage(conn_);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        error = std::string(what) + ": " + why;
        simple("ROLLBACK");
        return false;
    };
    // The advisory lock lasts until the transaction ends, so BEGIN has to come first. It is taken
    // before the version is read: a process that waited here then sees the version the first one
    // committed and has nothing left to do.
    if (!simple("BEGIN") || !simple(kMigrationLock)) return fail("cannot lock the schema");
    if (!simple("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return fail("cannot read the schema version");
    // Stays 0 when the table was just created and has no row, which makes every step run.
    int version = 0;
    {
        Result r(PQexec(conn_, "SELECT version FROM schema_version"));
        if (r.any()) version = r.i32(0, 0);
    }
    // An older server must not work on tables whose layout it does not know.
    if (version > schemaVersion()) {
        simple("ROLLBACK");
        error = "database schema " + std::to_string(version) + " is newer than this server";
        return false;
    }
    // Step v takes the schema from version v to v + 1. With one step, a new database runs
    // kMigrations[0] and stores 1; at the next start the loop body is not entered.
    for (int v = version; v < schemaVersion(); ++v)
        if (!simple(kMigrations[v])) return fail("schema migration failed");
    // The table keeps a single row: inserted by the first migration, updated from then on.
    const std::string set = version == 0 ? "INSERT INTO schema_version VALUES (" + s(schemaVersion()) + ")"
                                         : "UPDATE schema_version SET version=" + s(schemaVersion());
    if (!simple(set.c_str()) || !simple("COMMIT")) return fail("schema migration failed");
    return true;
}

// Prepares a statement the first time its SQL is seen on this connection and reuses it afterwards.
// Callers pass fixed SQL and put the values in `params`; building values into the text would add
// another prepared statement for each variant.
PgStorage::Result PgStorage::run(const char* sql, const Params& params) {
    if (!healthy_) return Result();
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        // Entries are added one by one and dropped only together after a reconnect, so the count
        // gives an unused name: with three prepared, the next is "s4". A failed prepare adds no
        // entry.
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        // No parameter types are given, so the server infers them from the columns. Where SQL
        // needs a type stated, it carries a cast such as $1::bigint.
        PGresult* p = PQprepare(conn_, name.c_str(), sql, static_cast<int>(params.size()), nullptr);
        const bool ok = p && PQresultStatus(p) == PGRES_COMMAND_OK;
        if (p) PQclear(p);
        if (!ok) {
            healthy_ = false;
            return Result();
        }
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers refer to the strings in `params`, which have to stay unchanged until the
    // statement has run.
    for (const auto& v : params) values.push_back(v.c_str());
    // The null lengths and formats mean text parameters, and the final 0 asks for text results,
    // the form the Result readers parse.
    PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        if (r) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) retryable_ = true;
            PQclear(r);
        }
        // The server has aborted the transaction as well and would reject further statements until
        // a rollback; the flag spares sending them.
        healthy_ = false;
        return Result();
    }
    return Result(r);
}

// Starts a transaction and clears the flags the last one left, so one failure does not carry over.
// False means nothing was started.
bool PgStorage::begin(bool write) {
    healthy_ = true;
    retryable_ = false;
    inTx_ = false;
    // PQstatus does not ask the server; it reports what libpq has already noticed. A connection
    // lost while idle may thus show only when BEGIN fails, and the following begin() reconnects.
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The database went away; statements prepared on the old connection are gone.
        prepared_.clear();
        PQreset(conn_);
        // A new session has lost its settings, so the SET made in connect() is repeated. The
        // timeouts come back by themselves, since PQreset reuses the connection parameters.
        if (PQstatus(conn_) != CONNECTION_OK || !simple("SET client_min_messages TO warning")) {
            healthy_ = false;
            return false;
        }
    }
    // Writes run at READ COMMITTED behind the player's row lock, so each
    // statement sees what the previous lock holder committed; reads see one snapshot.
    inTx_ = simple(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // Also false when BEGIN itself failed; commit() and rollback() then send nothing.
    return inTx_;
}

// True only when the server confirmed the COMMIT.
bool PgStorage::commit() {
    if (!inTx_) return false;
    // PostgreSQL answers the COMMIT of an aborted transaction with a rollback but no error, so the
    // status below could not reveal lost writes. This check has to come first.
    if (!healthy_) {
        rollback();
        return false;
    }
    // Cleared before sending, so a rollback() after a failed commit does not send a ROLLBACK for a
    // transaction that has ended.
    inTx_ = false;
    PGresult* r = PQexec(conn_, "COMMIT");
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0)) retryable_ = true;
    }
    if (r) PQclear(r);
    if (!ok) healthy_ = false;
    return ok;
}

// May be called without an open transaction, when it does nothing. On a broken connection nothing
// is sent, as the server drops the transaction with the session. healthy_ is left as it is until
// the next begin().
void PgStorage::rollback() {
    if (inTx_ && PQstatus(conn_) == CONNECTION_OK) {
        PGresult* r = PQexec(conn_, "ROLLBACK");
        if (r) PQclear(r);
    }
    inTx_ = false;
}

int64_t PgStorage::userCount() {
    Result r = run("SELECT COUNT(*) FROM users", {});
    return r.any() ? r.i64(0, 0) : 0;
}

std::optional<UserRow> PgStorage::userById(int64_t id) {
    Result r = run("SELECT " USER_COLS " FROM users WHERE id=$1", {s(id)});
    if (!r.any()) return std::nullopt;
    return readUser(r, 0);
}

std::optional<UserRow> PgStorage::userForUpdate(int64_t id) {
    // Holds the player's row until the transaction ends, so a second writer waits here and then
    // reads the committed values. NO KEY UPDATE still lets through the key checks of inserts into
    // sessions, houses and friendships that refer to this user; FOR UPDATE would block them. Needs
    // begin(true), since a read-only transaction refuses row locks.
    Result r = run("SELECT " USER_COLS " FROM users WHERE id=$1 FOR NO KEY UPDATE", {s(id)});
    if (!r.any()) return std::nullopt;
    return readUser(r, 0);
}

std::optional<UserRow> PgStorage::userByLogon(const std::string& logon) {
    // The comparison is exact, case included, and the UNIQUE constraint allows one match at most.
    // The row keeps its password hash here, unlike those in friendsPage and topUsers.
    Result r = run("SELECT " USER_COLS " FROM users WHERE logon_name=$1", {logon});
    if (!r.any()) return std::nullopt;
    return readUser(r, 0);
}

std::optional<UserRow> PgStorage::userByGameId(int gameId) {
    Result r = run("SELECT " USER_COLS " FROM users WHERE game_id=$1", {s(gameId)});
    if (!r.any()) return std::nullopt;
    return readUser(r, 0);
}

int64_t PgStorage::insertUser(const UserRow& u) {
    // A taken logon name or game id yields no row instead of failing the transaction.
    Result r = run("INSERT INTO users (logon_name, password_hash, game_id, nick_name, gender, face, gold, diamonds, "
                   "power, power_time, knight, presents, plane_id, sign_count, sign_last, match_pending, draw_anchor, "
                   "draw_won, draw_state, created_at, demo) VALUES "
                   "($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21) "
                   "ON CONFLICT DO NOTHING RETURNING id",
                   userParams(u));
    // BIGSERIAL ids start at 1, so 0 cannot be a real id. It means a taken name or game id, or a
    // failed statement; u.id is not used.
    return r.any() ? r.i64(0, 0) : 0;
}

// Writes back the whole row, not just what changed. `u` should therefore come from userForUpdate
// in the same transaction; an older copy would undo what others committed in between.
void PgStorage::updateUser(const UserRow& u) {
    Params p = userParams(u);
    p.push_back(s(u.id));
    run("UPDATE users SET logon_name=$1, password_hash=$2, game_id=$3, nick_name=$4, gender=$5, face=$6, gold=$7, "
        "diamonds=$8, power=$9, power_time=$10, knight=$11, presents=$12, plane_id=$13, sign_count=$14, "
        "sign_last=$15, match_pending=$16, draw_anchor=$17, draw_won=$18, draw_state=$19, created_at=$20, demo=$21 "
        "WHERE id=$22",
        p);
}

std::optional<UserRow> PgStorage::userAtOffsetExcept(int64_t except, int64_t offset) {
    // The sort by id gives each offset a definite row: with ids 1, 2, 3 and 4 and 2 excluded,
    // offset 1 yields 3. An offset past the last row yields nothing.
    Result r = run("SELECT " USER_COLS " FROM users WHERE id<>$1 ORDER BY id LIMIT 1 OFFSET $2", {s(except), s(offset)});
    if (!r.any()) return std::nullopt;
    return readUser(r, 0);
}

void PgStorage::insertSession(const SessionRow& x) {
    // There is no conflict clause, so a digest that already exists breaks the primary key and
    // fails the transaction.
    run("INSERT INTO sessions (digest, user_id, device, created_at, last_seen, state) VALUES ($1,$2,$3,$4,$5,$6)",
        {x.digest, s(x.userId), x.device, s(x.createdAt), s(x.lastSeen), s(x.state)});
}

std::optional<SessionRow> PgStorage::sessionByDigest(const std::string& digest) {
    // Ended sessions are returned as well, so the caller has to look at `state`.
    Result r = run("SELECT digest, user_id, device, created_at, last_seen, state FROM sessions WHERE digest=$1", {digest});
    if (!r.any()) return std::nullopt;
    SessionRow x;
    x.digest = r.text(0, 0);
    x.userId = r.i64(0, 1);
    x.device = r.text(0, 2);
    x.createdAt = r.i64(0, 3);
    x.lastSeen = r.i64(0, 4);
    x.state = r.i32(0, 5);
    return x;
}

void PgStorage::endSessionsOfUser(int64_t userId) {
    // State 0 is a live session and 1 an ended one. The rows stay until deleteSessionsBefore
    // removes them.
    run("UPDATE sessions SET state=1 WHERE user_id=$1 AND state=0", {s(userId)});
}

// With 100 stored, a late touch at 90 leaves 100.
void PgStorage::touchSession(const std::string& digest, int64_t when) {
    // Requests of one player on several processes may touch out of order.
    run("UPDATE sessions SET last_seen=GREATEST(last_seen, $1) WHERE digest=$2", {s(when), digest});
}

void PgStorage::deleteSessionsBefore(int64_t lastSeen) {
    // Goes by the last use alone, live or ended; a session last seen exactly at the limit stays.
    run("DELETE FROM sessions WHERE last_seen<$1", {s(lastSeen)});
}

std::vector<HouseRow> PgStorage::housesOf(int64_t owner) {
    // An owner has one house per slot, so sorting by slot gives a fixed order.
    Result r = run("SELECT " HOUSE_COLS " FROM houses WHERE owner=$1 ORDER BY slot", {s(owner)});
    std::vector<HouseRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readHouse(r, i));
    return out;
}

std::optional<HouseRow> PgStorage::houseById(int64_t id) {
    Result r = run("SELECT " HOUSE_COLS " FROM houses WHERE id=$1", {s(id)});
    if (!r.any()) return std::nullopt;
    return readHouse(r, 0);
}

int64_t PgStorage::insertHouse(const HouseRow& h) {
    Result r = run("INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, name) "
                   "VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) ON CONFLICT DO NOTHING RETURNING id",
                   houseParams(h));
    // Returns 0 when the owner already has a house in that slot, or when the statement failed.
    return r.any() ? r.i64(0, 0) : 0;
}

// Replaces every column but the id, the owner included. Moving a house to a slot its owner already
// uses breaks the UNIQUE constraint and fails the transaction.
void PgStorage::updateHouse(const HouseRow& h) {
    Params p = houseParams(h);
    p.push_back(s(h.id));
    run("UPDATE houses SET owner=$1, slot=$2, level=$3, type=$4, begin_time=$5, op_type=$6, op_end=$7, pool_seq=$8, "
        "invested=$9, name=$10 WHERE id=$11",
        p);
}

bool PgStorage::areFriends(int64_t a, int64_t b) {
    // One direction is enough to ask for, because friendships are added and removed as a pair of
    // rows.
    return run("SELECT 1 FROM friendships WHERE user_id=$1 AND friend_id=$2", {s(a), s(b)}).any();
}

void PgStorage::addFriendship(int64_t a, int64_t b) {
    // Players 3 and 7 get the rows (3,7) and (7,3). Each conflict is skipped on its own, so a pair
    // with one row present is completed.
    run("INSERT INTO friendships (user_id, friend_id) VALUES ($1::bigint,$2::bigint), ($2,$1) ON CONFLICT DO NOTHING", {s(a), s(b)});
}

void PgStorage::removeFriendship(int64_t a, int64_t b) {
    run("DELETE FROM friendships WHERE (user_id=$1 AND friend_id=$2) OR (user_id=$2 AND friend_id=$1)", {s(a), s(b)});
}

// Both locks are held until the transaction ends. Taken before friendCount() and addFriendship(),
// they keep other holders from adding to either list between the count and the insert.
void PgStorage::lockFriendLists(int64_t a, int64_t b) {
    // Advisory locks of their own: holders only insert friendships next, whose key
    // checks never wait for a player's row lock, so no cycle can form.
    constexpr int64_t kBase = int64_t{0x46} << 48;
    // Adding kBase to the ids keeps these keys well above the migration lock's number, as both
    // share one key space.
    const char* sql = "SELECT pg_advisory_xact_lock($1::bigint)";
    // The lower id goes first whatever the argument order: (9,4) and (4,9) both lock 4 and then 9,
    // so two such calls cannot wait for each other.
    run(sql, {s(kBase + std::min(a, b))});
    if (a != b) run(sql, {s(kBase + std::max(a, b))});
}

int64_t PgStorage::friendCount(int64_t user) {
    Result r = run("SELECT COUNT(*) FROM friendships WHERE user_id=$1", {s(user)});
    return r.any() ? r.i64(0, 0) : 0;
}

std::vector<FriendEntry> PgStorage::friendsPage(int64_t user, int64_t offset, int64_t limit) {
    // The columns are spelled out because both tables have an `id`, which USER_COLS would leave
    // ambiguous. After f.id they must follow the USER_COLS order. Sorting by f.id lists
    // friendships in the order of their ids and keeps pages from overlapping while the list is
    // unchanged.
    Result r = run("SELECT f.id, u.id, u.logon_name, u.password_hash, u.game_id, u.nick_name, u.gender, u.face, u.gold, "
                   "u.diamonds, u.power, u.power_time, u.knight, u.presents, u.plane_id, u.sign_count, u.sign_last, "
                   "u.match_pending, u.draw_anchor, u.draw_won, u.draw_state, u.created_at, u.demo "
                   "FROM friendships f JOIN users u ON u.id=f.friend_id WHERE f.user_id=$1 ORDER BY f.id "
                   "LIMIT $2 OFFSET $3",
                   {s(user), s(limit), s(offset)});
    std::vector<FriendEntry> out;
    for (int i = 0; i < r.rows(); ++i) {
        FriendEntry e;
        e.friendshipId = r.i64(i, 0);
        e.user = readUser(r, i, 1);
        // The hash is read along with the row and cleared at once, so it does not travel with a
        // friend's data.
        e.user.passwordHash.clear();
        out.push_back(std::move(e));
    }
    return out;
}

int PgStorage::intimacy(int64_t user, int anchor) {
    Result r = run("SELECT value FROM intimacy WHERE user_id=$1 AND anchor_id=$2", {s(user), s(anchor)});
    return r.any() ? r.i32(0, 0) : 0;
}

void PgStorage::setIntimacy(int64_t user, int anchor, int value) {
    // Stores the value as given instead of adding to it. A caller that raises it from intimacy()
    // needs the player's row lock around both calls, or one of two parallel raises is lost.
    run("INSERT INTO intimacy (user_id, anchor_id, value) VALUES ($1,$2,$3) "
        "ON CONFLICT (user_id, anchor_id) DO UPDATE SET value=excluded.value",
        {s(user), s(anchor), s(value)});
}

std::pair<int64_t, int64_t> PgStorage::anchorGifts(int anchor) {
    Result r = run("SELECT presents, knight FROM anchor_gifts WHERE anchor_id=$1", {s(anchor)});
    // An anchor without gifts has no row yet; addAnchorGifts creates it with the first one.
    if (!r.any()) return {0, 0};
    return {r.i64(0, 0), r.i64(0, 1)};
}

void PgStorage::addAnchorGifts(int anchor, int64_t presents, int64_t knight) {
    // One statement adds to the shared row, so players on other processes never overwrite each other.
    run("INSERT INTO anchor_gifts (anchor_id, presents, knight) VALUES ($1,$2,$3) ON CONFLICT (anchor_id) "
        "DO UPDATE SET presents=anchor_gifts.presents+excluded.presents, knight=anchor_gifts.knight+excluded.knight",
        {s(anchor), s(presents), s(knight)});
}

bool PgStorage::videoUnlocked(int64_t user, int videoId) {
    return run("SELECT 1 FROM unlocked_videos WHERE user_id=$1 AND video_id=$2", {s(user), s(videoId)}).any();
}

void PgStorage::unlockVideo(int64_t user, int videoId) {
    // Unlocking a video again leaves the existing row and does not fail the transaction.
    run("INSERT INTO unlocked_videos (user_id, video_id) VALUES ($1,$2) ON CONFLICT DO NOTHING", {s(user), s(videoId)});
}

std::vector<std::pair<int, int>> PgStorage::bagOf(int64_t user) {
    // Gives pairs of mall id and count, sorted by mall id.
    Result r = run("SELECT mall_id, count FROM bag WHERE user_id=$1 AND count>0 ORDER BY mall_id", {s(user)});
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < r.rows(); ++i) out.emplace_back(r.i32(i, 0), r.i32(i, 1));
    return out;
}

int PgStorage::bagCount(int64_t user, int mallId) {
    Result r = run("SELECT count FROM bag WHERE user_id=$1 AND mall_id=$2", {s(user), s(mallId)});
    return r.any() ? r.i32(0, 0) : 0;
}

void PgStorage::setBagCount(int64_t user, int mallId, int count) {
    // An empty entry is deleted, so bagCount finds no row and answers 0. Negative counts end here
    // too and do not reach the table's CHECK, which would fail the transaction.
    if (count <= 0) {
        run("DELETE FROM bag WHERE user_id=$1 AND mall_id=$2", {s(user), s(mallId)});
        return;
    }
    run("INSERT INTO bag (user_id, mall_id, count) VALUES ($1,$2,$3) "
        "ON CONFLICT (user_id, mall_id) DO UPDATE SET count=excluded.count",
        {s(user), s(mallId), s(count)});
}

bool PgStorage::ownsPlane(int64_t user, int planeId) {
    // Looks at the `planes` table alone; users.plane_id is not consulted.
    return run("SELECT 1 FROM planes WHERE user_id=$1 AND plane_id=$2", {s(user), s(planeId)}).any();
}

void PgStorage::addPlane(int64_t user, int planeId) {
    run("INSERT INTO planes (user_id, plane_id) VALUES ($1,$2) ON CONFLICT DO NOTHING", {s(user), s(planeId)});
}

std::optional<int64_t> PgStorage::lastGrab(int64_t house, int64_t grabber) {
    Result r = run("SELECT last_time FROM grabs WHERE house_id=$1 AND grabber=$2", {s(house), s(grabber)});
    // No row means this player has not grabbed from the house, which stays distinct from a stored
    // time of 0.
    if (!r.any()) return std::nullopt;
    return r.i64(0, 0);
}

void PgStorage::recordGrab(int64_t house, int64_t grabber, int64_t when) {
    // Keeps one row per house and grabber with the time written last. Unlike touchSession, an
    // earlier time replaces a later one.
    run("INSERT INTO grabs (house_id, grabber, last_time) VALUES ($1,$2,$3) "
        "ON CONFLICT (house_id, grabber) DO UPDATE SET last_time=excluded.last_time",
        {s(house), s(grabber), s(when)});
}

std::vector<UserRow> PgStorage::topUsers(RankMetric m, int limit) {
    // A column name cannot be a parameter, so each metric has its own statement. Equal values are
    // ordered by id, which makes the ranking definite and matches the users_gold, users_presents
    // and users_knight indexes.
    const char* sql = m == RankMetric::Gold       ? "SELECT " USER_COLS " FROM users ORDER BY gold DESC, id LIMIT $1"
                      : m == RankMetric::Presents ? "SELECT " USER_COLS " FROM users ORDER BY presents DESC, id LIMIT $1"
                                                  : "SELECT " USER_COLS " FROM users ORDER BY knight DESC, id LIMIT $1";
    Result r = run(sql, {s(limit)});
    std::vector<UserRow> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back(readUser(r, i));
        out.back().passwordHash.clear();
    }
    return out;
}

// Counts the users ahead of `u` in the order topUsers uses, plus one. If users 1, 2 and 3 have 50,
// 80 and 50 gold, user 3 has user 2 ahead by gold and user 1 by the lower id, so the place is 3.
int64_t PgStorage::placeOf(RankMetric m, const UserRow& u) {
    const char* sql = m == RankMetric::Gold ? "SELECT COUNT(*) FROM users WHERE gold>$1 OR (gold=$1 AND id<$2)"
                      : m == RankMetric::Presents
                          ? "SELECT COUNT(*) FROM users WHERE presents>$1 OR (presents=$1 AND id<$2)"
                          : "SELECT COUNT(*) FROM users WHERE knight>$1 OR (knight=$1 AND id<$2)";
    // Has to pick the same column as the statement above. The value comes from `u`, not from the
    // database, so a stale copy is ranked by its old value.
    int64_t v = m == RankMetric::Gold ? u.gold : m == RankMetric::Presents ? u.presents : u.knight;
    Result r = run(sql, {s(v), s(u.id)});
    // COUNT yields a row even when nobody is ahead, so the first place is 1 and 0 means the
    // statement failed.
    return r.any() ? r.i64(0, 0) + 1 : 0;
}

}  // namespace vs
