#include "PgStorage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vs {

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

    int rows() const { return r_ ? PQntuples(r_) : 0; }
    bool any() const { return rows() > 0; }
    int64_t i64(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }

private:
    PGresult* r_;
};

namespace {

// One row of a result, as the shared statements read it.
class ResultRow : public SqlRow {
public:
    ResultRow(const PgStorage::Result& r, int row) : r_(r), row_(row) {}
    int64_t i64(int col) const override { return r_.i64(row_, col); }
    std::string text(int col) const override { return r_.text(row_, col); }

private:
    const PgStorage::Result& r_;
    int row_;
};

}  // namespace

namespace {

using Params = PgStorage::Params;
using Result = PgStorage::Result;

std::string s(int64_t v) {
    return std::to_string(v);
}

// The shared statements' "?" placeholders as PostgreSQL's $1, $2, ... (none sits inside a quoted
// literal in our statements, but skip those anyway).
std::string numberedPlaceholders(const char* sql) {
    std::string out;
    int n = 0;
    char quote = 0;
    for (const char* p = sql; *p; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '?') {
            out += "$" + std::to_string(++n);
            continue;
        }
        out += *p;
    }
    return out;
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
    // Random visits walk these instead of counting; rank places start from marks.
    R"SQL(
    CREATE INDEX houses_ready_owner ON houses(owner, begin_time) WHERE op_type=0;
    CREATE INDEX houses_ready_since ON houses(begin_time, id, owner) WHERE op_type=0;
    CREATE INDEX friendships_page ON friendships(user_id, id);
    CREATE TABLE rank_marks (
      metric INTEGER NOT NULL, value BIGINT NOT NULL, user_id BIGINT NOT NULL, place BIGINT NOT NULL,
      PRIMARY KEY(metric, value, user_id));
    CREATE TABLE rank_marks_built (id INTEGER PRIMARY KEY CHECK (id = 1), built_at BIGINT NOT NULL);
    )SQL",
    // The login throttle's buckets (PgThrottleStore): shared by every process, and
    // worth nothing after a crash, so unlogged.
    R"SQL(
    CREATE UNLOGGED TABLE throttle (key TEXT PRIMARY KEY, full_at BIGINT NOT NULL);
    CREATE INDEX throttle_full_at ON throttle(full_at);
    )SQL",
    // The currency ledger: every change of a balance, beside it in its transaction; the balances
    // found here open it. Operator bans.
    R"SQL(
    CREATE TABLE ledger (
      id BIGSERIAL PRIMARY KEY,
      user_id BIGINT NOT NULL REFERENCES users(id),
      kind TEXT NOT NULL,
      item INTEGER NOT NULL DEFAULT 0,
      amount BIGINT NOT NULL,
      balance BIGINT NOT NULL,
      reason TEXT NOT NULL,
      request_id TEXT NOT NULL DEFAULT '',
      at BIGINT NOT NULL);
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
      user_id BIGINT PRIMARY KEY REFERENCES users(id),
      operator TEXT NOT NULL,
      reason TEXT NOT NULL,
      at BIGINT NOT NULL);
    CREATE TABLE operators (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, created_at BIGINT NOT NULL);
    )SQL",
    // Answers of carried-out writes under the client's request id: a resend is answered the same
    // and changes nothing. Kept a day (GameServer purges them).
    R"SQL(
    CREATE TABLE request_replies (
      user_id BIGINT NOT NULL,
      request_id TEXT NOT NULL,
      message_key TEXT NOT NULL,
      answer TEXT NOT NULL,
      at BIGINT NOT NULL,
      PRIMARY KEY (user_id, request_id));
    CREATE INDEX request_replies_at ON request_replies(at);
    )SQL",
    // An anchor's gift totals spread over shards picked by the sender, so flowers to one anchor
    // do not queue on one row's lock through a synchronous commit; the totals so far open shard 0.
    R"SQL(
    CREATE TABLE anchor_gift_shards (
      anchor_id INTEGER NOT NULL, shard INTEGER NOT NULL, presents BIGINT NOT NULL, knight BIGINT NOT NULL,
      PRIMARY KEY(anchor_id, shard));
    INSERT INTO anchor_gift_shards (anchor_id, shard, presents, knight)
      SELECT anchor_id, 0, presents, knight FROM anchor_gifts;
    DROP TABLE anchor_gifts;
    )SQL",
};

// The rank marks of one list: every spacing-th place ($1 metric, $2 spacing).
#define RANK_MARKS_SQL(col)                                                                                  \
    "INSERT INTO rank_marks (metric, value, user_id, place) SELECT $1::integer, v, id, rn FROM (SELECT " col \
    " AS v, id, row_number() OVER (ORDER BY " col " DESC, id) AS rn FROM users) t WHERE (rn - 1) % $2::bigint = 0"
const char* const kRankMarksSql[] = {RANK_MARKS_SQL("gold"), RANK_MARKS_SQL("presents"), RANK_MARKS_SQL("knight")};

// Held by the one process rebuilding the rank marks.
constexpr const char* kRankMarksLock = "SELECT pg_try_advisory_xact_lock(7305810002)";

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
    // Keywords before "dbname" are defaults the connection string may override. A database
    // or balancer that vanishes without closing (a host lost, a cut link) is noticed within
    // seconds, not when TCP gives up after minutes: unanswered data for 6 s, or an idle
    // connection unanswered for 5 + 3 × 2 s, ends the connection, and the request goes to a
    // fresh one (or fails with a key the client handles).
    const char* keys[] = {"connect_timeout", "keepalives",     "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "application_name", "options",
                          "dbname",          nullptr};
    const char* vals[] = {"3", "1", "5", "2", "3", "6000", "vesmora-server",
                          "-c statement_timeout=5000 -c lock_timeout=4000", conninfo_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, vals, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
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

bool PgStorage::simple(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (!ok) noteFailure(r, false);
    if (r) PQclear(r);
    return ok;
}

void PgStorage::noteFailure(const PGresult* r, bool committing) {
    healthy_ = false;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    if (code == "40001" || code == "40P01") retryable_ = true;
    // The server went away or stopped taking writes: the connection ends, or a node of
    // a switch-over is read-only (25006), shutting down (57P01-3) or not yet taking
    // connections. Rolled back for sure, except a COMMIT whose answer was lost.
    if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0 || code == "25006" || code == "57P01" ||
        code == "57P02" || code == "57P03") {
        serverLost_ = true;
        if (!committing) retryable_ = true;
    }
}

bool PgStorage::reconnect() {
    // Statements prepared on the old connection are gone with it.
    prepared_.clear();
    PQreset(conn_);
    serverLost_ = PQstatus(conn_) != CONNECTION_OK;
    if (serverLost_) return false;
    const bool ok = simple("SET client_min_messages TO warning");
    serverLost_ = serverLost_ || !ok;
    if (ok) ++reconnects_;
    return ok;
}

bool PgStorage::migrate(std::string& error) {
    auto fail = [&](const char* what) {
        std::string why = PQerrorMessage(conn_);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        error = std::string(what) + ": " + why;
        simple("ROLLBACK");
        return false;
    };
    if (!simple("BEGIN") || !simple(kMigrationLock)) return fail("cannot lock the schema");
    if (!simple("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return fail("cannot read the schema version");
    int version = 0;
    {
        Result r(PQexec(conn_, "SELECT version FROM schema_version"));
        if (r.any()) version = static_cast<int>(r.i64(0, 0));
    }
    if (version > schemaVersion()) {
        simple("ROLLBACK");
        error = "database schema " + std::to_string(version) + " is newer than this server";
        return false;
    }
    for (int v = version; v < schemaVersion(); ++v)
        if (!simple(kMigrations[v])) return fail("schema migration failed");
    const std::string set = version == 0 ? "INSERT INTO schema_version VALUES (" + s(schemaVersion()) + ")"
                                         : "UPDATE schema_version SET version=" + s(schemaVersion());
    if (!simple(set.c_str()) || !simple("COMMIT")) return fail("schema migration failed");
    return true;
}

PgStorage::Result PgStorage::run(const char* sql, const Params& params) {
    if (!healthy_) return Result();
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        std::string name = "s" + std::to_string(prepared_.size() + 1);
        PGresult* p = PQprepare(conn_, name.c_str(), numberedPlaceholders(sql).c_str(), static_cast<int>(params.size()), nullptr);
        const bool ok = p && PQresultStatus(p) == PGRES_COMMAND_OK;
        if (!ok) noteFailure(p, false);
        if (p) PQclear(p);
        if (!ok) return Result();
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& v : params) values.push_back(v.c_str());
    PGresult* r = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
    const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        noteFailure(r, false);
        if (r) PQclear(r);
        return Result();
    }
    return Result(r);
}

void PgStorage::query(const char* sql, const SqlParams& params, const RowFn& onRow) {
    Params text;
    text.reserve(params.size());
    for (const SqlValue& v : params) {
        const int64_t* n = std::get_if<int64_t>(&v);
        text.push_back(n ? std::to_string(*n) : std::get<std::string>(v));
    }
    Result r = run(sql, text);
    if (!onRow) return;
    for (int i = 0; i < r.rows(); ++i)
        if (!onRow(ResultRow(r, i))) break;
}

bool PgStorage::begin(bool write) {
    healthy_ = true;
    retryable_ = false;
    inTx_ = false;
    if ((serverLost_ || PQstatus(conn_) != CONNECTION_OK) && !reconnect()) {
        healthy_ = false;
        return false;
    }
    // Writes run at READ COMMITTED behind the player's row lock, so each
    // statement sees what the previous lock holder committed; reads see one snapshot.
    inTx_ = simple(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    return inTx_;
}

bool PgStorage::commit() {
    if (!inTx_) return false;
    if (!healthy_) {
        rollback();
        return false;
    }
    inTx_ = false;
    PGresult* r = PQexec(conn_, "COMMIT");
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) noteFailure(r, true);
    if (r) PQclear(r);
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

std::optional<UserRow> PgStorage::userForUpdate(int64_t id) {
    return oneUser("SELECT " VS_USER_COLS " FROM users WHERE id=? FOR NO KEY UPDATE", {id});
}

// With 100 stored, a late touch at 90 leaves 100.
void PgStorage::touchSession(const std::string& digest, int64_t when) {
    // Requests of one player on several processes may touch out of order.
    run("UPDATE sessions SET last_seen=GREATEST(last_seen, $1) WHERE digest=$2", {s(when), digest});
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

bool PgStorage::rebuildRankMarks(int64_t spacing, int64_t now, int64_t staleBefore) {
    // One process rebuilds; the others skip, and find the marks fresh next time.
    Result lock = run(kRankMarksLock, {});
    if (!lock.any() || lock.text(0, 0) != "t") return false;
    Result built = run("SELECT built_at FROM rank_marks_built WHERE id=1", {});
    if (built.any() && built.i64(0, 0) > staleBefore) return false;
    run("DELETE FROM rank_marks", {});
    for (RankMetric m : {RankMetric::Gold, RankMetric::Presents, RankMetric::Knight})
        run(kRankMarksSql[static_cast<int>(m) - 1], {s(static_cast<int64_t>(m)), s(std::max<int64_t>(1, spacing))});
    run("INSERT INTO rank_marks_built (id, built_at) VALUES (1, $1) ON CONFLICT (id) DO UPDATE SET built_at=excluded.built_at",
        {s(now)});
    return healthy_;
}

}  // namespace vs
