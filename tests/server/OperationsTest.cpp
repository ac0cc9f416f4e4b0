// The admin listener: metrics for a scraper, the operator console, the ledger and bans.
#include "AdminCommands.h"
#include "ServerFixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <regex>
#include <sstream>

namespace vstest {
namespace {

// Runs the base fixture's server with the admin listener switched on. The helpers reach it over
// HTTP as an operator's browser would, while addOperator and rawSql go to the same database behind
// the server's back.
class OperationsTest : public ServerTest {
protected:
    // Zero asks for any free port, so the helpers read the one really taken from
    // server_->adminPort().
    void adjustOptions(vs::ServerOptions& o) override { o.adminPort = 0; }

    // A new client for each call, so no cookie or connection carries over and a test states by
    // hand which session it acts for. Redirects stay unfollowed because a successful console post
    // answers 303, and following it would hide that status and the Set-Cookie header.
    httplib::Client admin() {
        httplib::Client c("127.0.0.1", server_->adminPort());
        c.set_follow_location(false);
        return c;
    }

    // Logs the operator in; the console's cookie.
    std::string operatorLogin(const std::string& name, const std::string& password, int* status = nullptr) {
        // The name and password go into the form as they are, so they must not hold characters
        // such as & or + that form encoding gives a meaning.
        auto res = admin().Post("/console/login", "name=" + name + "&password=" + password,
                                "application/x-www-form-urlencoded");
        EXPECT_TRUE(res);
        if (!res) return {};
        if (status) *status = res->status;
        // Keeps the pair before the first semicolon, which is what a Cookie header takes:
        // "VSOP=ab; Path=/" becomes "VSOP=ab". Without a Set-Cookie header the result is empty,
        // and the failed logins are checked by that.
        const std::string sc = res->get_header_value("Set-Cookie");
        return sc.substr(0, sc.find(';'));
    }

    void addOperator(const std::string& name, const std::string& password) {
        // A failed ASSERT leaves only this helper, not the test that called it; the command's own
        // output is printed with the failure.
        std::ostringstream out;
        ASSERT_EQ(vs::AdminCommands::addOperator(dbPath_, config_, name, password, out), 0) << out.str();
    }

    // The player's page as the operator sees it, and its form token.
    std::string playerPage(const std::string& cookie, int64_t id, std::string* csrf = nullptr) {
        auto res = admin().Get("/console/player?id=" + std::to_string(id), {{"Cookie", cookie}});
        EXPECT_TRUE(res && res->status == 200);
        if (!res) return {};
        std::smatch m;
        // If no form on the page holds a token, csrf is left as it was, so callers start with an
        // empty string and check it afterwards.
        if (csrf && std::regex_search(res->body, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\""))) *csrf = m[1];
        return res->body;
    }

    // Writes past the store, so a balance can change without a ledger row. dbPath_ is a connection
    // string on PostgreSQL and a file path on SQLite. The statement's result is not looked at; the
    // test's next assertion has to show its effect.
    void rawSql(const std::string& sql) {
        if (onPostgres()) {
            PGconn* c = PQconnectdb(dbPath_.c_str());
            PQclear(PQexec(c, sql.c_str()));
            PQfinish(c);
            return;
        }
        sqlite3* c = nullptr;
        sqlite3_open(dbPath_.c_str(), &c);
        sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(c);
    }

    // Adds no token by itself, so a test can leave it out or send a false one.
    httplib::Result form(const std::string& path, const std::string& cookie, const std::string& body) {
        return admin().Post(path, {{"Cookie", cookie}}, body, "application/x-www-form-urlencoded");
    }
};

// The counts of 1 hold only while nothing else here sends those keys: KRV_00001102 goes out during
// newPlayer, and KRV_00001124 once, refused for its empty NKNM.
TEST_F(OperationsTest, MetricsCountEachMessageOnTheAdminListenerOnly) {
    Player p = newPlayer();
    refusal("KRV_00001124", with(p, {{"NKNM", ""}, {"GDER", 0}}), p);
    auto res = admin().Get("/metrics");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("vesmora_requests_total{key=\"KRV_00001102\",result=\"answered\"} 1"), std::string::npos)
        << res->body;
    EXPECT_NE(res->body.find("vesmora_refusals_total{key=\"KRV_00001124\",refusal=\"KRV_ERROR_2836\"} 1"),
              std::string::npos);
    EXPECT_NE(res->body.find("vesmora_request_seconds_count{key=\"KRV_00001102\"} 1"), std::string::npos);
    // The newline before and the space after pin the name to the start of a sample line, so a "#
    // HELP" line, a labelled series or a longer name with the same beginning does not count.
    for (const char* name : {"vesmora_db_pool_in_use", "vesmora_open_connections", "process_resident_memory_bytes",
                             "process_cpu_seconds_total", "vesmora_failovers_total"})
        EXPECT_NE(res->body.find(std::string("\n") + name + " "), std::string::npos) << name;
    // A made-up key does not become a series of its own.
    call("NOT_A_KEY", Json::Value(Json::objectValue));
    // The key is text the client chooses; a series for each unknown one would let the metrics grow
    // without bound.
    EXPECT_EQ(admin().Get("/metrics")->body.find("NOT_A_KEY"), std::string::npos);
    // The players' port has no metrics and no console.
    httplib::Client players("127.0.0.1", server_->port());
    EXPECT_NE(players.Get("/metrics")->status, 200);
    EXPECT_NE(players.Get("/console")->status, 200);
}

// The steps build on each other: the token read from the player's page serves every later form,
// and the ban needs the session that newPlayer opened.
TEST_F(OperationsTest, AnOperatorGrantsBansAndUnbansWithEveryChangeLedgered) {
    Player p = newPlayer();
    addOperator("mei", "a long operator secret");
    int status = 0;
    EXPECT_TRUE(operatorLogin("mei", "wrong password!!", &status).empty());
    EXPECT_EQ(status, 403);
    EXPECT_TRUE(operatorLogin("nobody", "a long operator secret", &status).empty());
    const std::string op = operatorLogin("mei", "a long operator secret", &status);
    ASSERT_EQ(status, 303);
    ASSERT_NE(op.find("VSOP="), std::string::npos);

    std::string csrf;
    playerPage(op, p.id, &csrf);
    ASSERT_FALSE(csrf.empty());
    const std::string grant = "id=" + p.krvos() + "&kind=diamonds&item=0&amount=100&reason=compensation";
    // Without the session's token nothing changes.
    EXPECT_EQ(form("/console/grant", op, grant)->status, 403);
    // A token of the right length but all zeros, so the content must be compared and not just its
    // presence or size.
    EXPECT_EQ(form("/console/grant", op, grant + "&csrf=" + std::string(csrf.size(), '0'))->status, 403);
    // Only reads, so the rollback loses nothing; it closes the test's transaction before the
    // server is asked to write.
    ASSERT_TRUE(db_->begin(false));
    const int64_t before = db_->userById(p.id)->diamonds;
    db_->rollback();
    EXPECT_EQ(form("/console/grant", op, grant + "&csrf=" + csrf)->status, 303);
    // Taking more than the player holds is refused whole.
    form("/console/grant", op, "id=" + p.krvos() + "&kind=gold&amount=-999999999&reason=x&csrf=" + csrf);

    ASSERT_TRUE(db_->begin(false));
    EXPECT_EQ(db_->userById(p.id)->diamonds, before + 100);
    const auto ledger = db_->ledgerOf(p.id, 0, 1);
    db_->rollback();
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0].kind, "diamonds");
    EXPECT_EQ(ledger[0].amount, 100);
    // The row holds the balance after the change: a player with 50 diamonds gets a row with amount
    // 100 and balance 150.
    EXPECT_EQ(ledger[0].balance, before + 100);
    EXPECT_EQ(ledger[0].reason, "operator mei: compensation");
    const std::string page = playerPage(op, p.id);
    EXPECT_NE(page.find("operator mei: compensation"), std::string::npos);
    // Eight digits followed by a quote would match a shortened token shown on the page. The full
    // one in a form does not match, since more digits follow its eighth.
    EXPECT_EQ(page.find(csrf.substr(0, 8) + "\""), std::string::npos) << "the token is only in the forms";

    // A ban ends the live session at once and refuses the next login; unbanning lets it in again.
    EXPECT_EQ(form("/console/ban", op, "id=" + p.krvos() + "&ban=1&reason=cheating&csrf=" + csrf)->status, 303);
    // Uses the session from before the ban, with no new login in between.
    EXPECT_EQ(refusal("KRV_00001103", with(p), p), "KRV_ERROR_2004");
    Json::Value again(Json::objectValue);
    again["ACTS"] = p.logon;
    again["LAPS"] = p.password;
    again["LGCK"] = p.device;
    EXPECT_EQ(call("KRV_00001102", again)["ReturnKey"].asString(), "KRV_ERROR_2004");
    EXPECT_EQ(form("/console/ban", op, "id=" + p.krvos() + "&ban=0&csrf=" + csrf)->status, 303);
    // The ban ended the old session, so a new login has to come before the next request.
    login(p, p.device);
    ok("KRV_00001103", with(p), p);

    // Each cookie opens only its own door.
    auto asPlayer = admin().Get("/console/player?id=" + p.krvos(), {{"Cookie", p.cookie}});
    EXPECT_EQ(asPlayer->body.find("Grant or take"), std::string::npos);
    EXPECT_EQ(call("KRV_00001103", with(p), op)["ReturnKey"].asString(), "KRV_ERROR_3002");
    std::ostringstream out;
    // Runs after the grant and the refused take, so both must have left balances and ledger rows
    // in agreement.
    EXPECT_EQ(vs::AdminCommands::checkLedger(dbPath_, out), 0) << out.str();
}

TEST_F(OperationsTest, TheLedgerCheckNamesABalanceItsRowsDoNotExplain) {
    Player p = newPlayer();
    std::ostringstream clean;
    EXPECT_EQ(vs::AdminCommands::checkLedger(dbPath_, clean), 0) << clean.str();
    EXPECT_NE(clean.str().find("ledger: 0 difference(s)"), std::string::npos);
    // A write past the store, as a hand-made fix in SQL would be.
    rawSql("UPDATE users SET gold = gold + 5 WHERE id = " + p.krvos());
    std::ostringstream out;
    // The gold is now 5 above what the rows add up to, and that one difference makes the command
    // return 1 instead of 0.
    EXPECT_EQ(vs::AdminCommands::checkLedger(dbPath_, out), 1);
    EXPECT_NE(out.str().find("player " + p.krvos() + " gold: holds"), std::string::npos) << out.str();
    // Put back, so the fixture's own check at the end finds the ledger whole.
    rawSql("UPDATE users SET gold = gold - 5 WHERE id = " + p.krvos());
}

}  // namespace
}  // namespace vstest
