/*
 * Runs a test against a real game server on a loopback port, with a fresh database and a clock
 * that the test moves by hand. SetUp fills the config and options, lets a subclass change them
 * through the adjust hooks, starts the server and then opens a second handle on the same database.
 * Messages travel over HTTP through post(), on which call(), ok(), refusal() and the login helpers
 * build, while user(), edit() and setMoney() go straight to the database. TearDown destroys the
 * server before it checks the ledger and removes the database.
 */
#pragma once

#include "GameServer.h"
#include "PgTestCluster.h"
#include "Storage.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vstest {

enum class J { Int, Str, Arr, Obj, Num };

// Checks that `v` has exactly these members with these JSON types.
inline ::testing::AssertionResult hasMembers(const Json::Value& v, const std::map<std::string, J>& expected) {
    if (!v.isObject()) return ::testing::AssertionFailure() << "not an object: " << v.toStyledString();
    for (const auto& [name, type] : expected) {
        if (!v.isMember(name)) return ::testing::AssertionFailure() << "missing " << name;
        const Json::Value& m = v[name];
        // JsonCpp's isIntegral also accepts a real with a whole value, so 2.0 passes as Int while
        // 2.5 passes only as Num.
        bool ok = type == J::Int   ? (m.isIntegral() && !m.isBool())
                  : type == J::Num ? m.isNumeric()
                  : type == J::Str ? m.isString()
                  : type == J::Arr ? m.isArray()
                                   : m.isObject();
        if (!ok) return ::testing::AssertionFailure() << name << " has the wrong type: " << m.toStyledString();
    }
    // The loop above finds missing members and this one finds extra ones; together they make the
    // match exact. The first problem found ends the check.
    for (const auto& name : v.getMemberNames())
        if (!expected.count(name)) return ::testing::AssertionFailure() << "unexpected member " << name;
    return ::testing::AssertionSuccess();
}

struct Player {
    std::string cookie;  // "VSID=..."
    int64_t id = 0;
    std::string logon, password, device;
    std::string krvos() const { return std::to_string(id); }
};

// The store the server tests run on: SQLite, or PostgreSQL with VESMORA_TEST_DB=postgres
// (ctest runs the suite both ways).
inline bool onPostgres() {
    const char* db = std::getenv("VESMORA_TEST_DB");
    return db && std::string(db) == "postgres";
}

// A fresh database for one test: an SQLite file in `dir`, or a new PostgreSQL
// database (`pgName` set). Empty when none is available, with `error` set.
inline std::string freshDatabase(const std::filesystem::path& dir, std::string& pgName, std::string& error) {
    // On SQLite this is just a path, and pgName stays empty.
    if (!onPostgres()) return (dir / "game.db").string();
    return PgTestCluster::createDatabase(error, pgName);
}

// A real server on a loopback port with its own database and a stepped clock.
class ServerTest : public ::testing::Test {
protected:
    // Noon, so with signUtcOffsetMinutes at 0 a test can advance up to 43199 seconds before the
    // date changes.
    static constexpr int64_t kStart = 1717243200;  // 2024-06-01 12:00:00 UTC

    void SetUp() override {
        if (onPostgres() && !PgTestCluster::installed())
            GTEST_SKIP() << "PostgreSQL 15 is not installed (" << PgTestCluster::kBin << "); scripts/deps.sh installs it";
        std::string error;
        ASSERT_TRUE(vs::GameConfig::loadDefaults(config_, error)) << error;
        config_.pwhashOpsLimit = 1;
        config_.pwhashMemLimit = 8192;
        config_.signUtcOffsetMinutes = 0;
        // Tests register many players from one address; the throttle's own tests set limits.
        config_.registerPerAddress = config_.loginPerAddress = config_.loginPerAccount = {};
        config_.wrongPasswordsPerAccount = {};
        // Called after the settings above so that a subclass's values win, and before config_ goes
        // into the server's options.
        adjustConfig(config_);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id keep test processes that run at the same time out of
        // each other's directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("vesmora_server_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "images");
        clock_ = std::make_shared<vs::ManualClock>(kStart);
        vs::ServerOptions o;
        // Port 0 lets the system pick a free port; ask server_->port() for the real one.
        o.port = 0;
        dbPath_ = freshDatabase(dir_, pgName_, error);
        ASSERT_FALSE(dbPath_.empty()) << error;
        o.dbPath = dbPath_;
        o.imagesDir = (dir_ / "images").string();
        o.config = config_;
        o.clock = clock_;
        o.threads = 8;
        o.connections = 2;
        o.seed = 42;
        // The server may log from its own threads, hence the lock, which logLines() takes too.
        o.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            logLines_.push_back(line);
        };
        adjustOptions(o);
        // Copied before o is moved into the server, so that a test can start a second server with
        // the same options.
        options_ = o;
        server_ = std::make_unique<vs::GameServer>(std::move(o));
        ASSERT_TRUE(server_->start(error)) << error;
        server_->runInBackground();
        db_ = vs::openStorage(dbPath_, error);
        ASSERT_TRUE(db_) << error;
    }

    // GoogleTest calls this even when SetUp skipped or failed partway, so server_ and db_ may
    // still be null here.
    void TearDown() override {
        // The log callback uses logMutex_ and logLines_, which are declared after server_ and
        // would be destroyed before it. Ending the server here keeps the callback from outliving
        // them, and the ledger is then read with the server gone.
        server_.reset();
        // Whatever a test did, every balance is the sum of its ledger rows.
        if (db_ && db_->begin(false)) {
            for (const vs::LedgerMismatch& m : db_->checkLedger())
                ADD_FAILURE() << "ledger: player " << m.userId << " " << m.kind << " " << m.item << " holds "
                              << m.balance << ", its ledger adds up to " << m.ledgerSum;
            db_->rollback();
        }
        // PostgreSQL refuses a plain drop of a database that still has connections, so the handle
        // is closed first.
        db_.reset();
        PgTestCluster::dropDatabase(pgName_);
        std::filesystem::remove_all(dir_);
    }

    virtual void adjustConfig(vs::GameConfig&) {}
    virtual void adjustOptions(vs::ServerOptions&) {}

    // Makes a new client for each request, so no connection or cookie carries over. The result is
    // false when no answer came.
    httplib::Result post(const std::string& body, const std::string& cookie = {}, const httplib::Headers& extra = {}) {
        httplib::Client cli("127.0.0.1", server_->port());
        httplib::Headers h = extra;
        if (!cookie.empty()) h.emplace("Cookie", cookie);
        return cli.Post("/API.asmx/AnchorAPI", h, body, "application/x-www-form-urlencoded");
    }

    // Sends {"key", "value"} the way the game does and returns the parsed answer.
    Json::Value call(const std::string& key, const Json::Value& value, const std::string& cookie = {},
                     std::string* setCookie = nullptr) {
        Json::Value req(Json::objectValue);
        req["key"] = key;
        req["value"] = value;
        Json::FastWriter w;
        auto res = post("jsonstr=" + w.write(req), cookie);
        EXPECT_TRUE(res) << "no answer";
        // A null value reads as MegSte 0, so callers fail their status check instead of crashing.
        if (!res) return {};
        // Refusals come with HTTP 200 as well; MegSte tells them from successes.
        EXPECT_EQ(res->status, 200);
        if (setCookie) {
            // Keeps the part before the attributes: "VSID=abc; Path=/" becomes "VSID=abc". Without
            // a ';' the whole text stays, and without the header the result is empty.
            std::string sc = res->get_header_value("Set-Cookie");
            *setCookie = sc.substr(0, sc.find(';'));
        }
        return parse(res->body);
    }

    static Json::Value parse(const std::string& text) {
        Json::Value v;
        Json::Reader r;
        EXPECT_TRUE(r.parse(text, v)) << text;
        return v;
    }

    // The answer's body after checking it succeeded.
    Json::Value ok(const std::string& key, const Json::Value& value, const Player& p) {
        Json::Value a = call(key, value, p.cookie);
        EXPECT_EQ(a["MegSte"].asInt(), 10000) << key << " " << a.toStyledString();
        return a["MegBody"];
    }

    // The refusal key after checking the request was refused.
    std::string refusal(const std::string& key, const Json::Value& value, const Player& p) {
        Json::Value a = call(key, value, p.cookie);
        EXPECT_NE(a["MegSte"].asInt(), 10000) << key;
        // Tested with isMember because operator[] on a non-const value would add a null MegBody.
        EXPECT_FALSE(a.isMember("MegBody"));
        return a["ReturnKey"].asString();
    }

    Player newPlayer(const std::string& device = "device-1") {
        Player p;
        p.device = device;
        Json::Value reg(Json::objectValue);
        reg["RGCK"] = device;
        Json::Value a = call("KRV_00001144", reg);
        EXPECT_EQ(a["MegSte"].asInt(), 10000);
        p.logon = a["MegBody"]["LogonName"].asString();
        p.password = a["MegBody"]["LogonPwd"].asString();
        // Registration gives only the name and password; the cookie and id come from this login.
        login(p, device);
        return p;
    }

    void login(Player& p, const std::string& device) {
        Json::Value v(Json::objectValue);
        v["ACTS"] = p.logon;
        v["LAPS"] = p.password;
        v["LGCK"] = device;
        Json::Value a = call("KRV_00001102", v, {}, &p.cookie);
        // A fatal failure returns from login() alone, so newPlayer() still hands back its player,
        // with id 0.
        ASSERT_EQ(a["MegSte"].asInt(), 10000) << a.toStyledString();
        p.id = a["MegBody"]["Krvos"].asInt64();
        p.device = device;
    }

    // The extra fields are set after Krvos, so a test can pass its own "Krvos" to replace the
    // player's id.
    Json::Value with(const Player& p, std::initializer_list<std::pair<const char*, Json::Value>> fields = {}) {
        Json::Value v(Json::objectValue);
        v["Krvos"] = p.krvos();
        for (const auto& [k, x] : fields) v[k] = x;
        return v;
    }
    static Json::Value fields(std::initializer_list<std::pair<const char*, Json::Value>> fs) {
        Json::Value v(Json::objectValue);
        for (const auto& [k, x] : fs) v[k] = x;
        return v;
    }

    // The rollback ends the read, leaving db_ free for the next begin. A missing player is a test
    // failure and yields a default row.
    vs::UserRow user(const Player& p) {
        db_->begin(false);
        auto u = db_->userById(p.id);
        db_->rollback();
        EXPECT_TRUE(u);
        return u ? *u : vs::UserRow{};
    }
    // Runs f in one write transaction. A failed begin or commit ends edit() but not the test that
    // called it.
    template <class F>
    void edit(F f) {
        ASSERT_TRUE(db_->begin(true));
        f(*db_);
        ASSERT_TRUE(db_->commit());
    }
    // Sets both balances to these amounts rather than adding to them. The row is read and written
    // in one transaction, so its other fields stay as they were. The player must already be
    // stored.
    void setMoney(const Player& p, int64_t gold, int64_t diamonds) {
        edit([&](vs::Storage& db) {
            auto u = db.userById(p.id);
            u->gold = gold;
            u->diamonds = diamonds;
            db.updateUser(*u);
        });
    }

    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(logMutex_);
        return logLines_;
    }

    vs::GameConfig config_;
    std::filesystem::path dir_;
    std::shared_ptr<vs::ManualClock> clock_;
    std::unique_ptr<vs::GameServer> server_;
    vs::ServerOptions options_;  // what the server was started with
    std::string dbPath_, pgName_;
    std::unique_ptr<vs::Storage> db_;
    std::mutex logMutex_;
    std::vector<std::string> logLines_;
};

}  // namespace vstest
