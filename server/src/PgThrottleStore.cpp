/*
 * Keeps one row per key holding the time at which its bucket is full again, so a limit is decided
 * by one SQL statement. A take passes through the periodic cleanup first, then runs the upsert and
 * reads the verdict from the number of rows returned; forgetting a key just deletes its row. The
 * mutex guards the one libpq connection and the time of the last cleanup.
 */
#include "PgThrottleStore.h"

#include "PgStorage.h"

#include <libpq-fe.h>

namespace vs {

namespace {

std::string s(int64_t v) {
    return std::to_string(v);
}

// $1 key, $2 now, $3 refill seconds, $4 burst x refill seconds; the same rule as
// ThrottleStore::afterTake, in one statement.
constexpr const char* kTake =
    "INSERT INTO throttle AS t (key, full_at) VALUES ($1, $2::bigint + $3::bigint) "
    "ON CONFLICT (key) DO UPDATE SET full_at = "
    "  CASE WHEN t.full_at > $2::bigint + $4::bigint OR t.full_at < $2::bigint THEN $2::bigint ELSE t.full_at END "
    "  + $3::bigint "
    "WHERE CASE WHEN t.full_at > $2::bigint + $4::bigint OR t.full_at < $2::bigint THEN $2::bigint ELSE t.full_at END "
    "  + $3::bigint - $2::bigint <= $4::bigint "
    "RETURNING 1";
constexpr const char* kForget = "DELETE FROM throttle WHERE key = $1";
constexpr const char* kSweep = "DELETE FROM throttle WHERE full_at <= $1::bigint";

// With burst 5 and refill 10 the span is 50: five takes in one second move full_at to now + 50,
// and a sixth would need now + 60, so it returns no row.
std::vector<std::string> args(const std::string& key, const BucketRule& r, int64_t now) {
    return {key, s(now), s(r.refillSeconds), s(static_cast<int64_t>(r.burst) * r.refillSeconds)};
}

}  // namespace

PgThrottleStore::~PgThrottleStore() {
    if (conn_) PQfinish(conn_);
}

std::unique_ptr<PgThrottleStore> PgThrottleStore::open(const std::string& conninfo, std::string& error) {
    std::unique_ptr<PgThrottleStore> t(new PgThrottleStore());
    // Later entries win in libpq, so with dbname last the connection string can override these
    // defaults.
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char* vals[] = {"3", "vesmora-server-throttle", "-c statement_timeout=2000", conninfo.c_str(), nullptr};
    t->conn_ = PQconnectdbParams(keys, vals, 1);
    if (!t->conn_ || PQstatus(t->conn_) != CONNECTION_OK) {
        error = "cannot connect the login throttle to the database " + PgStorage::redacted(conninfo);
        return nullptr;
    }
    // An empty table returns 0 rows and passes; -1 means the query failed.
    if (t->exec("SELECT 1 FROM throttle LIMIT 1", {}) < 0) {
        error = "the database has no throttle table";
        return nullptr;
    }
    return t;
}

int PgThrottleStore::exec(const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    for (int attempt = 0; attempt < 2; ++attempt) {
        PGresult* r = PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        const int rows = st == PGRES_TUPLES_OK ? PQntuples(r) : st == PGRES_COMMAND_OK ? 0 : -1;
        if (r) PQclear(r);
        if (rows >= 0) return rows;
        // The connection still works, so the statement itself failed and repeating it would not
        // help.
        if (PQstatus(conn_) == CONNECTION_OK) return -1;
        PQreset(conn_);  // the database restarted: once more on a new connection
    }
    return -1;
}

void PgThrottleStore::sweep(int64_t now) {
    // Full buckets are rows worth nothing; cleared once a minute by whichever process comes.
    if (now - lastSweep_ < 60) return;
    // Noted before the delete runs, so a failed cleanup also waits a minute.
    lastSweep_ = now;
    exec(kSweep, {s(now)});
}

bool PgThrottleStore::take(const std::string& key, const BucketRule& rule, int64_t now) {
    if (rule.off()) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    sweep(now);
    return exec(kTake, args(key, rule, now)) != 0;  // a failure lets the request through
}

void PgThrottleStore::forget(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    exec(kForget, {key});
}

}  // namespace vs
