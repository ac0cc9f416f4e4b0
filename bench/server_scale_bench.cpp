// Rank lists, the friends page and random visits against a generated population: 1,000,000
// players on PostgreSQL (a throwaway cluster, tests/server/pg_cluster.sh) and 100,000 on SQLite
// (VESMORA_SCALE_PG / VESMORA_SCALE_SQLITE change the sizes). Each iteration is one request on a
// keep-alive loopback connection; "server_ms" / "server_p99_ms" are the server's own time per
// request, from its log line. The measured player ranks deep: mid-list in gold, tied with most
// of the population at 0 presents and 0 knight value.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <json/json.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GameServer.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Compiled in as a path, so the cluster script and the images folder are found whatever directory
// the bench runs from.
const fs::path kSource = VESMORA_SOURCE_DIR;
constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin/initdb";

// An unset or empty variable gives the fallback. Text that doesn't begin with a number reads as 0,
// because atoll reports no error.
int64_t envSize(const char* name, int64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

// Builds the form body of a request. The JSON goes in without percent-encoding, so values must
// stay free of characters such as & and +. run() relies on the prefix being exactly eight
// characters long.
std::string envelope(const std::string& key, const Json::Value& value) {
    Json::Value req(Json::objectValue);
    req["key"] = key;
    req["value"] = value;
    return "jsonstr=" + Json::FastWriter().write(req);
}

// Runs SQL on the bench database, outside the server.
class Sql {
public:
    virtual ~Sql() = default;
    virtual bool exec(const std::string& sql) = 0;
};

class PgSql : public Sql {
public:
    // PQconnectdb hands back a connection object even when connecting fails, so a bad connection
    // first shows as a false result from exec().
    explicit PgSql(const std::string& info) : c_(PQconnectdb(info.c_str())) {}
    ~PgSql() override { PQfinish(c_); }
    bool exec(const std::string& sql) override {
        PGresult* r = PQexec(c_, sql.c_str());
        // A SELECT such as setseed() ends in PGRES_TUPLES_OK, while inserts and VACUUM end in
        // PGRES_COMMAND_OK. The result is null when the statement could not be sent at all, and
        // PQclear accepts that.
        const bool ok = r && (PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK);
        if (!ok) std::fprintf(stderr, "bench sql: %s\n", PQerrorMessage(c_));
        PQclear(r);
        return ok;
    }

private:
    PGconn* c_;
};

class LiteSql : public Sql {
public:
    explicit LiteSql(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~LiteSql() override { sqlite3_close(db_); }
    bool exec(const std::string& sql) override {
        char* msg = nullptr;
        const bool ok = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
        if (!ok) std::fprintf(stderr, "bench sql: %s\n", msg ? msg : "?");
        // sqlite3_exec allocates the message and leaves it to the caller. It stays null on
        // success, which sqlite3_free accepts.
        sqlite3_free(msg);
        return ok;
    }

private:
    sqlite3* db_ = nullptr;
};

// A server on a generated population and one logged-in player of it.
class Rig {
public:
    // Each step needs the one before it: the cluster, then the server on its empty database, then
    // the bulk load, then the measured player, then statistics and rank marks. A failed step
    // returns early with ok_ still false, and the destructor then cleans up whatever exists.
    Rig(bool pg, int64_t players) : pg_(pg) {
        // The process id keeps simultaneous runs apart, and the suffix keeps the two rigs of one
        // run apart.
        dir_ = fs::temp_directory_path() / ("vesmora-scale-bench-" + std::to_string(::getpid()) + (pg ? "-pg" : "-lite"));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string db;
        if (pg) {
            // The cluster folder inside belongs to postgres when run as root.
            fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            ::setenv("VESMORA_PG_OPTIONS", "-c shared_buffers=512MB -c max_wal_size=4GB", 1);
            const std::string start = (kSource / "tests/server/pg_cluster.sh").string() + " start " + (dir_ / "pg").string();
            // The cluster counts as up only when the script exits with 0 and its ready file
            // exists.
            if (std::system(start.c_str()) != 0 || !fs::exists(dir_ / "pg/ready")) return;
            admin("CREATE DATABASE scale");
            // libpq takes a host that begins with a slash as the directory of a Unix socket, so no
            // TCP port is needed.
            db = "host=" + (dir_ / "pg").string() + " user=postgres dbname=scale";
        } else {
            db = (dir_ / "scale.db").string();
        }

        // One time base for the server's manual clock and for the generated rows. Time in the
        // server moves only through advance(), so the age of each house doesn't depend on how long
        // the load takes.
        now_ = static_cast<int64_t>(std::time(nullptr));
        clock_ = std::make_shared<vs::ManualClock>(now_);
        vs::ServerOptions o;
        // Port 0 lets the system choose a free port. The client asks for it below through port().
        o.port = 0;
        o.dbPath = db;
        o.imagesDir = (kSource / "server/images").string();
        o.clock = clock_;
        o.connections = 4;
        o.threads = 4;
        // Takes the number after the last space of a log line as milliseconds: a line ending in "
        // 0.84" stores 0.84. A line without a space is skipped. The lock is needed because the
        // bench thread reads the same vector while the server may be logging.
        o.log = [this](const std::string& line) {
            const size_t sp = line.rfind(' ');
            if (sp == std::string::npos) return;
            std::lock_guard<std::mutex> lock(mutex_);
            serverMs_.push_back(std::atof(line.c_str() + sp + 1));
        };
        std::string error;
        if (!vs::GameConfig::loadDefaults(o.config, error)) return;
        // These settings have to follow loadDefaults(), which fills the config they change.
        o.config.pwhashOpsLimit = 1;
        o.config.pwhashMemLimit = 8192;
        o.config.signUtcOffsetMinutes = 0;
        // Read before the options are moved into the server, since populate() needs it to spread
        // the ages of the houses.
        interval_ = o.config.profitInterval();
        server_ = std::make_unique<vs::GameServer>(std::move(o));
        if (!server_->start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            server_.reset();
            return;
        }
        server_->runInBackground();
        // A second connection beside the running server. The server has to be started first,
        // because nothing here creates the tables that populate() fills.
        std::unique_ptr<Sql> sql = pg ? std::unique_ptr<Sql>(new PgSql(db)) : std::unique_ptr<Sql>(new LiteSql(db));

        auto t0 = SteadyClock::now();
        if (!populate(*sql, players)) {
            server_.reset();
            return;
        }
        populateSeconds_ = std::chrono::duration<double>(SteadyClock::now() - t0).count();

        // The measured player: mid-list gold, 40 friends spread over the population.
        cli_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
        cli_->set_keep_alive(true);
        cli_->set_tcp_nodelay(true);
        // Registers a new account over the API, then logs in with the name and password from the
        // reply. This gives the rig a real session, which the generated rows can't have with their
        // 'x' password hash.
        Json::Value reg(Json::objectValue);
        reg["RGCK"] = "scale";
        Json::Value a = call("KRV_00001144", reg);
        Json::Value login(Json::objectValue);
        login["ACTS"] = a["MegBody"]["LogonName"];
        login["LAPS"] = a["MegBody"]["LogonPwd"];
        login["LGCK"] = "scale";
        // Posted directly and not through call(), because the session cookie is in a response
        // header and call() returns only the parsed body.
        auto res = cli_->Post(vs::GameServer::kApiPath, envelope("KRV_00001102", login), "application/x-www-form-urlencoded");
        if (!res) {
            server_.reset();
            return;
        }
        Json::Reader().parse(res->body, a);
        const std::string sc = res->get_header_value("Set-Cookie");
        // Keeps the name and value and drops the attributes: "sid=abc; Path=/" becomes "sid=abc".
        // Without a semicolon find() gives npos and the whole header is kept.
        cookie_ = sc.substr(0, sc.find(';'));
        id_ = a["MegBody"]["Krvos"].asInt64();
        const std::string me = std::to_string(id_);
        // Generated gold is a product of two uniform numbers times a million. The chance of such a
        // product staying below 0.25 is 0.25 * (1 + ln 4), about 0.6, so roughly 40% of the
        // players rank above this one.
        sql->exec("UPDATE users SET gold=250000 WHERE id=" + me);
        // Spreads the friends by taking ids at a fixed step: 1,000,000 players give a step of
        // 25,000, and about 40 ids leave the remainder 7. max() avoids a modulo by zero for fewer
        // than 40 players. The step must exceed 7 for any id to match, so this needs at least 320
        // players.
        sql->exec("INSERT INTO friendships (user_id, friend_id) SELECT " + me + ", id FROM users WHERE logon_name LIKE 'g%' "
                  "AND id % " + std::to_string(std::max<int64_t>(1, players / 40)) + " = 7 LIMIT 40");
        // A friendship is stored as two rows, one for each direction. The WHERE clause also
        // matters to the parser: SQLite needs one between a SELECT and ON CONFLICT.
        sql->exec("INSERT INTO friendships (user_id, friend_id) SELECT friend_id, user_id FROM friendships WHERE user_id=" + me +
                  " ON CONFLICT DO NOTHING");
        // Gives the query planner statistics for the loaded tables; without them it could plan for
        // nearly empty ones. On PostgreSQL, VACUUM must be sent as its own statement, as it can't
        // run inside a transaction block.
        sql->exec(pg ? "VACUUM ANALYZE" : "ANALYZE");

        // The marks of the grown population: what the periodic rebuild costs.
        clock_->advance(3600);
        t0 = SteadyClock::now();
        rebuilt_ = server_->refreshRankMarks();
        rebuildSeconds_ = std::chrono::duration<double>(SteadyClock::now() - t0).count();
        // The only place where ok_ can become true, so a rig is used only after every checked step
        // and the rebuild have succeeded.
        ok_ = rebuilt_;
        std::fprintf(stderr, "%s: %lld players generated in %.1f s, rank marks rebuilt in %.2f s\n", pg ? "PostgreSQL" : "SQLite",
                     static_cast<long long>(players), populateSeconds_, rebuildSeconds_);
    }

    // The order matters. The client closes its connection first, then the server stops using the
    // database, then the cluster stops and its files go. Resetting the server here also ends its
    // logging before mutex_ and serverMs_ are destroyed; by member order alone they would go
    // first.
    ~Rig() {
        cli_.reset();
        server_.reset();
        if (pg_) (void)std::system(((kSource / "tests/server/pg_cluster.sh").string() + " stop " + (dir_ / "pg").string()).c_str());
        fs::remove_all(dir_);
    }

    bool ok() const { return ok_; }

    // One request; false unless it succeeded.
    bool request(const std::string& body) {
        httplib::Headers h{{"Cookie", cookie_}};
        auto res = cli_->Post(vs::GameServer::kApiPath, h, body, "application/x-www-form-urlencoded");
        // Searches the raw text instead of parsing it, which keeps client work in the timed loop
        // small. It matches only while the server writes no space after the colon.
        return res && res->body.find("\"MegSte\":10000") != std::string::npos;
    }
    // Krvos is sent as a string although the login reply is read as a number. A field with the
    // same name would replace it.
    std::string body(const std::string& key, std::initializer_list<std::pair<const char*, Json::Value>> fields) const {
        Json::Value v(Json::objectValue);
        v["Krvos"] = std::to_string(id_);
        for (const auto& [k, x] : fields) v[k] = x;
        return envelope(key, v);
    }
    void clearTimes() {
        std::lock_guard<std::mutex> lock(mutex_);
        serverMs_.clear();
    }
    // Returns a copy, so the caller can sort and sum without holding the lock.
    std::vector<double> times() {
        std::lock_guard<std::mutex> lock(mutex_);
        return serverMs_;
    }
    double rebuildSeconds() const { return rebuildSeconds_; }

private:
    // Sends no cookie, so it suits only calls made before login. A failed connection gives a null
    // value.
    Json::Value call(const std::string& key, const Json::Value& value) {
        Json::Value a;
        auto res = cli_->Post(vs::GameServer::kApiPath, envelope(key, value), "application/x-www-form-urlencoded");
        if (res) Json::Reader().parse(res->body, a);
        return a;
    }

    // Connects to the postgres database because the bench database doesn't exist yet. The
    // temporary object closes the connection once the statement has run.
    void admin(const std::string& sql) {
        PgSql(("host=" + (dir_ / "pg").string() + " user=postgres dbname=postgres")).exec(sql);
    }

    // Players with skewed gold, most at 0 presents and knight value; three in four own two
    // houses, about half of them ready to grab; every player has four friends.
    bool populate(Sql& sql, int64_t n) {
        // Generated ids are contiguous, after the demo world's.
        static const char* const kFriends =
            "INSERT INTO friendships (user_id, friend_id) SELECT a.id, a.id + k.d FROM users a, "
            "(SELECT 1 AS d UNION ALL SELECT 2 UNION ALL SELECT -1 UNION ALL SELECT -2) k WHERE a.logon_name LIKE 'g%' "
            "AND a.id + k.d BETWEEN (SELECT MIN(id) FROM users WHERE logon_name LIKE 'g%') "
            "AND (SELECT MAX(id) FROM users WHERE logon_name LIKE 'g%') ORDER BY 1, 2";
        // Start times fall evenly within the last two profit intervals. With an interval of 3600
        // s, ages run from 0 to 7199 s and half of them reach 3600.
        const std::string N = std::to_string(n), now = std::to_string(now_), span = std::to_string(2 * interval_);
        // Both branches end with kFriends, which links each generated id to the two ids on either
        // side, so every link also exists in reverse. This needs gapless ids. BETWEEN drops links
        // past the ends: the lowest id gets only +1 and +2.
        if (pg_) {
            // The seed belongs to the session, so it must be set on the connection that runs the
            // inserts. Random values then repeat from run to run, unlike in the SQLite branch,
            // whose random() takes no seed.
            return sql.exec("SELECT setseed(0.42)") &&
                   sql.exec("INSERT INTO users (logon_name, password_hash, game_id, nick_name, gold, knight, presents, "
                            "created_at) SELECT 'g' || g, 'x', 20000000 + g, 'P' || g, "
                            "floor(random() * random() * 1000000)::bigint, "
                            "CASE WHEN g % 3 = 0 THEN floor(random() * 5000)::int ELSE 0 END, "
                            "CASE WHEN g % 5 = 0 THEN floor(random() * 2000)::int ELSE 0 END, " +
                            now + " FROM generate_series(1, " + N + ") g") &&
                   sql.exec("INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, "
                            "invested, name) SELECT u.id, s, 1, 0, " + now + " - floor(random() * " + span +
                            ")::bigint, CASE WHEN random() < 0.1 THEN 1 ELSE 0 END, 0, 0, 0, '' FROM users u, "
                            "generate_series(1, 2) s WHERE u.logon_name LIKE 'g%' AND u.id % 4 <> 0") &&
                   sql.exec(kFriends);
        }
        // One transaction spares SQLite a commit for each statement. If a statement fails, the
        // chain stops before COMMIT and closing the connection rolls everything back. The
        // recursive query counts from 1 to n in place of generate_series, and the product of two
        // numbers from 0 to 999 gives the same skew towards low gold as on PostgreSQL.
        return sql.exec("BEGIN") &&
               sql.exec("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " + N +
                        ") INSERT INTO users (logon_name, password_hash, game_id, nick_name, gold, knight, presents, "
                        "created_at) SELECT 'g' || g, 'x', 20000000 + g, 'P' || g, "
                        "(abs(random()) % 1000) * (abs(random()) % 1000), "
                        "CASE WHEN g % 3 = 0 THEN abs(random()) % 5000 ELSE 0 END, "
                        "CASE WHEN g % 5 = 0 THEN abs(random()) % 2000 ELSE 0 END, " + now + " FROM s") &&
               sql.exec("INSERT INTO houses (owner, slot, level, type, begin_time, op_type, op_end, pool_seq, invested, "
                        "name) SELECT u.id, s.v, 1, 0, " + now + " - abs(random()) % " + span +
                        ", CASE WHEN abs(random()) % 10 = 0 THEN 1 ELSE 0 END, 0, 0, 0, '' FROM users u, "
                        "(SELECT 1 AS v UNION ALL SELECT 2) s WHERE u.logon_name LIKE 'g%' AND u.id % 4 <> 0") &&
               sql.exec(kFriends) &&
               sql.exec("COMMIT");
    }

    bool pg_;
    bool ok_ = false, rebuilt_ = false;
    fs::path dir_;
    int64_t now_ = 0, interval_ = 0, id_ = 0;
    double populateSeconds_ = 0, rebuildSeconds_ = 0;
    std::shared_ptr<vs::ManualClock> clock_;
    std::unique_ptr<vs::GameServer> server_;
    std::unique_ptr<httplib::Client> cli_;
    std::string cookie_;
    // Guards serverMs_, which the server's log callback fills while the bench thread clears and
    // copies it.
    std::mutex mutex_;
    std::vector<double> serverMs_;
};

// Builds a rig the first time a benchmark asks for it, so a backend that is filtered out costs
// nothing. A failed rig stays in the map, and later benchmarks skip at once instead of repeating
// the setup. The rigs live until the program exits.
Rig* rig(bool pg) {
    static std::map<bool, std::unique_ptr<Rig>> rigs;
    auto& r = rigs[pg];
    if (!r) r = std::make_unique<Rig>(pg, pg ? envSize("VESMORA_SCALE_PG", 1000000) : envSize("VESMORA_SCALE_SQLITE", 100000));
    return r->ok() ? r.get() : nullptr;
}

struct Request {
    const char* name;
    const char* key;
    std::vector<std::pair<const char*, Json::Value>> fields;
};

// The library may call this several times with growing iteration counts. The request body is built
// once, outside the timed loop.
void run(benchmark::State& state, bool pg, const Request& req) {
    Rig* r = rig(pg);
    if (!r) {
        state.SkipWithError(pg ? "no PostgreSQL cluster (scripts/deps.sh installs PostgreSQL 15)" : "no server");
        return;
    }
    std::string body = r->body(req.key, {});
    {
        Json::Value value;
        // Skips the eight characters of "jsonstr=" to get back to the JSON and add the fields.
        // body() can't take them directly, because an initializer_list can't be made from a vector
        // at run time.
        Json::Reader().parse(body.substr(8), value);
        for (const auto& [k, x] : req.fields) value["value"][k] = x;
        body = "jsonstr=" + Json::FastWriter().write(value);
    }
    // Drops the times of the setup, of earlier benchmarks and of earlier calls, so the counters
    // describe this call only.
    r->clearTimes();
    long errors = 0;
    for (auto _ : state)
        if (!r->request(body)) ++errors;
    auto t = r->times();
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (double x : t) sum += x;
    if (!t.empty()) {
        state.counters["server_ms"] = sum / static_cast<double>(t.size());
        // With 200 samples this is index 198, the second largest. Up to 100 samples it is the
        // largest one: 50 * 99 / 100 gives 49.
        state.counters["server_p99_ms"] = t[std::min(t.size() - 1, t.size() * 99 / 100)];
    }
    state.counters["errors"] = static_cast<double>(errors);
    state.counters["rebuild_s"] = r->rebuildSeconds();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Request> requests = {
        {"rank_gold", "KRV_00001115", {{"DTPE", 1}}},
        {"rank_presents", "KRV_00001115", {{"DTPE", 2}}},
        {"rank_knight", "KRV_00001115", {{"DTPE", 3}}},
        {"friends_page", "KRV_00001136", {{"PGID", 2}, {"PGNB", 8}}},
        {"random_visit", "KRV_00001164", {}},
    };
    // The labels read the same variables and fallbacks as rig(), so the size in a name is the size
    // that gets generated.
    for (bool pg : {false, true}) {
        if (pg && !fs::exists(kPgBin)) continue;
        const std::string prefix = pg ? "pg_" + std::to_string(envSize("VESMORA_SCALE_PG", 1000000)) + "/"
                                      : "sqlite_" + std::to_string(envSize("VESMORA_SCALE_SQLITE", 100000)) + "/";
        // Registering only stores the lambda. It captures by value because pg is gone by the time
        // the benchmarks run.
        for (const auto& req : requests)
            benchmark::RegisterBenchmark((prefix + req.name).c_str(),
                                         [pg, req](benchmark::State& s) { run(s, pg, req); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
