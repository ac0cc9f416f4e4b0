// The PostgreSQL store on its own: connection strings, migrations, refusals, health.
#include "PgStorage.h"
#include "ServerFixture.h"

#include <libpq-fe.h>

#include <future>

namespace vstest {
namespace {

// Every test works in a database of its own, made in SetUp and dropped in TearDown, so it may
// alter the schema version or database settings without touching other tests.
class PostgresTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs;
    // name_ is then empty and dropDatabase sends no statement.
    void SetUp() override {
        if (!onPostgres()) GTEST_SKIP() << "runs in the PostgreSQL pass (VESMORA_TEST_DB=postgres)";
        if (!PgTestCluster::installed()) GTEST_SKIP() << "PostgreSQL 15 is not installed (" << PgTestCluster::kBin << ")";
        std::string error;
        conninfo_ = PgTestCluster::createDatabase(error, name_);
        ASSERT_FALSE(conninfo_.empty()) << error;
    }
    void TearDown() override { PgTestCluster::dropDatabase(name_); }

    // Only for statements that return no rows: a SELECT ends in PGRES_TUPLES_OK and would fail the
    // check.
    void sql(const std::string& statement) {
        PGconn* c = PQconnectdb(conninfo_.c_str());
        PGresult* r = PQexec(c, statement.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }

    std::string conninfo_, name_;
};

TEST(PgConnInfo, RecognisedAndShownWithoutPassword) {
    struct Case {
        const char* db;
        bool pg;
    };
    // An equals sign alone does not make a connection string: "build/a=b.db" and "my games/x=1.db"
    // must still be taken as file paths.
    for (const Case c : {Case{"postgresql://game@db:5432/vesmora", true}, Case{"postgres://db/vesmora", true},
                         Case{"host=db dbname=vesmora", true}, Case{"dbname=vesmora", true},
                         Case{"vesmora.db", false}, Case{"build/a=b.db", false}, Case{"my games/x=1.db", false}})
        EXPECT_EQ(vs::PgStorage::isConnInfo(c.db), c.pg) << c.db;
    // Both spellings must come out as key=value pairs, so the URI has to be rewritten and not
    // merely have its password cut out.
    for (const char* info : {"postgresql://game:s3cret@db:5432/vesmora", "host=db user=game password=s3cret dbname=vesmora"}) {
        const std::string shown = vs::PgStorage::redacted(info);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_NE(shown.find("host=db"), std::string::npos) << shown;
        EXPECT_NE(shown.find("dbname=vesmora"), std::string::npos) << shown;
    }
}

TEST_F(PostgresTest, ProcessesStartingTogetherMigrateOnce) {
    std::vector<std::future<bool>> opens;
    // launch::async gives each open its own thread; a deferred one would run only at get(), one
    // after another, and nothing would race. Each thread also has its own error string, as a
    // shared one would be a data race.
    for (int i = 0; i < 6; ++i)
        opens.push_back(std::async(std::launch::async, [this] {
            std::string error;
            return vs::PgStorage::open(conninfo_, error) != nullptr;
        }));
    for (auto& f : opens) EXPECT_TRUE(f.get());
    std::string error;
    auto db = vs::PgStorage::open(conninfo_, error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->begin(false));
    EXPECT_EQ(db->userCount(), 0);
    db->rollback();
}

TEST_F(PostgresTest, RefusesANewerSchemaADownDatabaseAndAWrongPassword) {
    std::string error;
    // This open creates the schema, so there is a schema_version row for the next statement to
    // raise.
    ASSERT_TRUE(vs::PgStorage::open(conninfo_, error)) << error;
    // One above the version this build knows, computed so the test keeps working when a migration
    // is added.
    sql("UPDATE schema_version SET version=" + std::to_string(vs::PgStorage::schemaVersion() + 1));
    EXPECT_FALSE(vs::PgStorage::open(conninfo_, error));
    EXPECT_NE(error.find("newer than this server"), std::string::npos) << error;

    // Nobody listens on this socket folder.
    EXPECT_FALSE(vs::PgStorage::open("host=/nonexistent-vesmora user=game password=s3cret dbname=x", error));
    // rfind from position 0 tests that the message begins with this text. The host must be named
    // in it while the password stays out.
    EXPECT_EQ(error.rfind("cannot connect to the database ", 0), 0u) << error;
    EXPECT_NE(error.find("host=/nonexistent-vesmora"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;

    // A role that needs a password, offered the wrong one.
    std::string dir;
    ASSERT_FALSE((dir = PgTestCluster::socketDir(error)).empty());
    // Roles belong to the whole cluster, so one left by an earlier run survives the drop of that
    // test's database and would make CREATE ROLE fail.
    PgTestCluster::admin(dir, "DROP ROLE IF EXISTS vt_guarded", error);
    ASSERT_TRUE(PgTestCluster::admin(dir, "CREATE ROLE vt_guarded LOGIN PASSWORD 'right'", error)) << error;
    // PostgreSQL uses the first line that matches, so the role's line must stand above the trust
    // line, which would let it in without a password. The temporary stream closes at the end of
    // the statement, so the file is written before the reload.
    std::ofstream(dir + "/data/pg_hba.conf") << "local all vt_guarded scram-sha-256\nlocal all all trust\n";
    // admin() returns true only for a command without rows, so this SELECT gives false even when
    // it works; the empty error message is what tells success.
    ASSERT_TRUE(PgTestCluster::admin(dir, "SELECT pg_reload_conf()", error) || error.empty());
    EXPECT_FALSE(vs::PgStorage::open("host=" + dir + " user=vt_guarded password=wrong-one dbname=" + name_, error));
    EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
    EXPECT_EQ(error.find("wrong-one"), std::string::npos) << error;
}

TEST_F(PostgresTest, ServerRefusesTheClientClockAndAnUnsetSignZone) {
    vs::ServerOptions o;
    std::string error;
    ASSERT_TRUE(vs::GameConfig::loadDefaults(o.config, error)) << error;
    o.port = 0;
    o.dbPath = conninfo_;
    o.log = [](const std::string&) {};
    o.config.signUtcOffsetMinutes.reset();
    EXPECT_FALSE(vs::GameServer(o).start(error));
    EXPECT_NE(error.find("sign.utc_offset_minutes"), std::string::npos) << error;
    // Zero counts as set, unlike the reset value above, so the next refusal can only be about the
    // clock.
    o.config.signUtcOffsetMinutes = 0;
    o.clientClock = std::make_shared<vs::ManualClock>(1);
    o.clock = o.clientClock;
    EXPECT_FALSE(vs::GameServer(o).start(error));
    EXPECT_NE(error.find("--debug-client-clock"), std::string::npos) << error;
}

TEST_F(PostgresTest, HealthFollowsTheDatabaseAndRequestsRecoverWhenItReturns) {
    vs::ServerOptions o;
    std::string error;
    ASSERT_TRUE(vs::GameConfig::loadDefaults(o.config, error)) << error;
    o.config.signUtcOffsetMinutes = 0;
    // Low cost settings keep password hashing quick; nothing here depends on its strength.
    o.config.pwhashOpsLimit = 1;
    o.config.pwhashMemLimit = 8192;
    o.port = 0;
    o.dbPath = conninfo_;
    o.connections = 2;
    o.threads = 4;
    o.log = [](const std::string&) {};
    vs::GameServer server(o);
    ASSERT_TRUE(server.start(error)) << error;
    server.runInBackground();
    httplib::Client cli("127.0.0.1", server.port());
    auto health = [&] {
        auto r = cli.Get("/health");
        // Zero stands for no answer at all, so a lost connection fails the comparison instead of
        // reading an empty result.
        return r ? r->status : 0;
    };
    auto registration = [&] {
        auto r = cli.Post("/API.asmx/AnchorAPI", "jsonstr={\"key\":\"KRV_00001144\",\"value\":{\"RGCK\":\"d\"}}",
                          "application/x-www-form-urlencoded");
        return r ? r->body : std::string();
    };
    EXPECT_EQ(health(), 200);
    // Every server connection to this database is cut, as when the database restarts.
    std::string dir = PgTestCluster::socketDir(error);
    // Limited to this database because other test processes may share the cluster.
    const std::string cut = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname='" + name_ +
                            "' AND pid<>pg_backend_pid()";
    // A cut connection is found dead by the statement that uses it; the request runs
    // again on a fresh one, so neither the check nor a player sees the cut.
    for (int round = 0; round < 2; ++round) {
        // The result is not checked, since admin() reports false for a SELECT. The cut is repeated
        // inside the loop so that the connections reopened by one pass are dead again for the
        // next.
        PgTestCluster::admin(dir, cut, error);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(health(), 200) << round;
            const std::string answer = registration();
            Json::Value v;
            EXPECT_TRUE(Json::Reader().parse(answer, v) && v["MegSte"].asInt() == 10000) << answer;
            PgTestCluster::admin(dir, cut, error);
        }
    }

    // A database that stops taking writes (a demoted primary) fails the write with
    // 25006: never reported as done, and once writable again the next request leaves
    // the stale connection for a fresh one instead of failing on it.
    auto readOnly = [&](const char* on) {
        // The setting reaches only sessions opened after it, which is why a cut follows turning it
        // on. admin() itself connects to the postgres database, so it can still turn the setting
        // off.
        return PgTestCluster::admin(dir, "ALTER DATABASE " + name_ + " SET default_transaction_read_only = " + on, error);
    };
    ASSERT_TRUE(readOnly("on")) << error;
    PgTestCluster::admin(dir, cut, error);
    Json::Value refused;
    ASSERT_TRUE(Json::Reader().parse(registration(), refused));
    // Parsing must succeed first: the failed write still has to come back as a well-formed answer.
    EXPECT_NE(refused["MegSte"].asInt(), 10000) << refused.toStyledString();
    // No cut follows this time: sessions opened while the setting was on keep it, and the server
    // has to get rid of them by itself.
    ASSERT_TRUE(readOnly("off")) << error;
    for (int i = 0; i < 3; ++i) {
        Json::Value v;
        const std::string answer = registration();
        EXPECT_TRUE(Json::Reader().parse(answer, v) && v["MegSte"].asInt() == 10000) << answer;
    }
    // Stops the server before TearDown drops the database it is using.
    server.stop();
}

}  // namespace
}  // namespace vstest
