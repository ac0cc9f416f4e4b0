// Bursts of the same request on two servers sharing one database: every
// money and counter operation is granted exactly as often as the rules allow.
#include "ServerFixture.h"

#include <algorithm>
#include <latch>
#include <thread>

namespace vstest {
namespace {

// Adds a second GameServer, built from the fixture's own options, beside server_. A test prepares
// a player, sends a burst split over both servers, counts the granted answers with successes(),
// and then compares the stored rows with those read before the burst.
class ConcurrencyTest : public ServerTest {
protected:
    // The capped cases prove something only while the burst is larger than their cap, and the
    // settlement case spells out 40 as its expected count, so it must change together with this
    // value.
    static constexpr int kBurst = 40;

    void adjustOptions(vs::ServerOptions& o) override {
        // Half of a burst, 20 requests, reaches each server. There is a thread for every one of
        // them but only 8 storage connections, so requests compete for connections as well as for
        // rows.
        o.threads = kBurst;
        o.connections = 8;
    }

    void SetUp() override {
        ServerTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns from that function alone, so it
        // has to be checked here before a second server is built on a half-made fixture.
        if (IsSkipped() || HasFatalFailure()) return;
        vs::ServerOptions o = options_;
        o.seed = options_.seed + 1;  // processes draw their own random numbers
        o.log = [](const std::string&) {};
        second_ = std::make_unique<vs::GameServer>(std::move(o));
        std::string error;
        ASSERT_TRUE(second_->start(error)) << error;
        second_->runInBackground();
    }
    void TearDown() override {
        // The second server goes first, in the reverse order of SetUp, while what it shares with
        // the fixture still exists.
        second_.reset();
        ServerTest::TearDown();
    }

    // Sends `n` copies at once, alternating between the two servers; the answers in order.
    std::vector<Json::Value> burst(int n, const std::function<std::pair<Json::Value, std::string>(int)>& request,
                                   const std::string& key) {
        // Both vectors get their full size before any thread starts, and a thread writes only slot
        // i, so no lock is needed. Growing them from the threads would be a data race.
        std::vector<Json::Value> answers(static_cast<size_t>(n));
        cookies_.assign(static_cast<size_t>(n), std::string());
        std::latch gate(n);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&, i] {
                // request runs on the worker threads at the same time as its siblings, so the
                // callable passed in must not change shared state.
                auto [value, cookie] = request(i);
                Json::Value req(Json::objectValue);
                req["key"] = key;
                req["value"] = value;
                httplib::Client cli("127.0.0.1", i % 2 ? second_->port() : server_->port());
                cli.set_read_timeout(20, 0);
                httplib::Headers h;
                if (!cookie.empty()) h.emplace("Cookie", cookie);
                const std::string body = "jsonstr=" + Json::FastWriter().write(req);
                // Everything that can be prepared is done before the gate, so that the posts leave
                // as close together as possible. The latch counts n arrivals, so every thread must
                // reach this line or the others wait for ever.
                gate.arrive_and_wait();
                auto res = cli.Post("/API.asmx/AnchorAPI", h, body, "application/x-www-form-urlencoded");
                if (!res) {
                    // A transport error is stored as a string instead of an object, which is how
                    // successes() recognises it and prints its text.
                    answers[static_cast<size_t>(i)] = httplib::to_string(res.error());
                    return;
                }
                answers[static_cast<size_t>(i)] = parse(res->body);
                const std::string sc = res->get_header_value("Set-Cookie");
                // Keeps the name=value part in front of the first semicolon, which is what a
                // Cookie header sends back. Without a Set-Cookie header the slot stays empty.
                cookies_[static_cast<size_t>(i)] = sc.substr(0, sc.find(';'));
            });
        }
        for (auto& t : threads) t.join();
        return answers;
    }
    // Counts the answers whose MegSte is 10000. A missing answer fails the test and is skipped; a
    // refusal is merely not counted, since the caller compares the total with the number the rules
    // allow.
    static int successes(const std::vector<Json::Value>& answers) {
        int n = 0;
        for (const auto& a : answers) {
            EXPECT_TRUE(a.isObject()) << "no answer: " << a.asString();
            if (!a.isObject()) continue;
            // Every refusal is the rule's, never a storage failure.
            EXPECT_NE(a["ReturnKey"].asString(), "KRV_ERROR_1004");
            n += a["MegSte"].asInt() == 10000;
        }
        return n;
    }
    // Inserts a level 1 house straight into storage, with beginTime one whole profit interval
    // before kStart, so that its profit is due at kStart. The optional arguments put an operation
    // in progress on it, as the speed-up case needs.
    int64_t readyHouse(const Player& p, int opType = 0, int64_t opEnd = 0) {
        int64_t id = 0;
        edit([&](vs::Storage& db) {
            vs::HouseRow h;
            h.owner = p.id;
            h.slot = 1;
            h.level = 1;
            h.beginTime = kStart - config_.profitInterval();
            h.opType = opType;
            h.opEnd = opEnd;
            h.name = "h";
            id = db.insertHouse(h);
        });
        return id;
    }

    std::unique_ptr<vs::GameServer> second_;
    std::vector<std::string> cookies_;  // the Set-Cookie of each answer of the last burst
};

TEST_F(ConcurrencyTest, EachOperationIsGrantedOnlyAsOftenAsTheRulesAllow) {
    // Items 3 and 5 must exist in the shop configuration, because the table below reads their
    // price and gold through these pointers while it is being built.
    const vs::ShopItem* drink = config_.shopItem(3);
    const vs::ShopItem* pouch = config_.shopItem(5);
    ASSERT_TRUE(drink && pouch);
    // expected is worked out from the configuration where a limit decides it, so the table follows
    // a changed price. The check functions get the user's row from after setUp and from after the
    // burst.
    struct Case {
        const char* name;
        const char* key;
        std::function<Json::Value(const Player&)> setUp;  // returns the request's value
        int expected;                                     // successes of the burst
        std::function<void(const Player&, const vs::UserRow& before, const vs::UserRow& after)> check;
    };
    const int64_t gold = 2000;
    const Case cases[] = {
        {"buy", "KRV_00001117",
         [&](const Player& p) {
             // 100 diamonds pay for 100 / price purchases and leave the remainder. At a price of
             // 30, for example, 3 of the 40 would succeed and 10 diamonds would be left.
             setMoney(p, gold, 100);
             return with(p, {{"MLID", "3"}, {"PRCT", "1"}});
         },
         100 / drink->price,
         [&](const Player& p, const vs::UserRow&, const vs::UserRow& a) {
             EXPECT_EQ(a.diamonds, 100 % drink->price);
             db_->begin(false);
             EXPECT_EQ(db_->bagCount(p.id, 3), 100 / drink->price);
             db_->rollback();
         }},
        {"use", "KRV_00001118",
         [&](const Player& p) {
             // Ten items for forty requests: ten uses succeed and the gold rises by exactly ten
             // pouches, so neither a double use nor a lost credit goes unnoticed.
             edit([&](vs::Storage& db) { db.setBagCount(p.id, 5, 10); });
             return with(p, {{"MLID", "5"}, {"USCT", "1"}});
         },
         10, [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) { EXPECT_EQ(a.gold, b.gold + 10 * pouch->gold); }},
        {"collect", "KRV_00001122",
         [&](const Player& p) { return fields({{"RMID", static_cast<Json::Int64>(readyHouse(p))}}); }, 1,
         [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) {
             // The profit of one interval is credited once, however many collects arrive together.
             EXPECT_EQ(a.gold, b.gold + server_->rules().houseProfit(1, 0));
         }},
        {"speed-up", "KRV_00001132",
         [&](const Player& p) {
             // The operation is set to end 600 after kStart, so there is still something to speed
             // up. One request pays the 10 diamonds, and the other 39 must be refused without
             // being charged.
             int64_t id = readyHouse(p, 2, kStart + 600);
             return fields({{"RMID", static_cast<Json::Int64>(id)}, {"DSVL", 10}});
         },
         1, [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) { EXPECT_EQ(a.diamonds, b.diamonds - 10); }},
        {"sign", "KRV_00001128", [&](const Player& p) { return with(p); }, 1,
         [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) {
             EXPECT_EQ(a.signCount, b.signCount + 1);
             EXPECT_EQ(a.gold, b.gold + config_.signDays[0].amount);
         }},
        {"flower", "KRV_00001130",
         [&](const Player& p) {
             // Gold is the limit here: 2000 / flowerGoldPrice flowers are granted and the
             // remainder stays. Intimacy must match that same number of flowers, which shows that
             // payment and effect are committed together.
             setMoney(p, gold, 100);
             return with(p, {{"AHID", "1"}});
         },
         static_cast<int>(gold / config_.flowerGoldPrice),
         [&](const Player& p, const vs::UserRow&, const vs::UserRow& a) {
             EXPECT_EQ(a.gold, gold % config_.flowerGoldPrice);
             db_->begin(false);
             EXPECT_EQ(db_->intimacy(p.id, 1), static_cast<int>(gold / config_.flowerGoldPrice) * config_.flowerIntimacy);
             db_->rollback();
         }},
        {"match start", "KRV_00001126", [&](const Player& p) { return with(p); },
         config_.powerMax() / config_.matchPowerCost(),
         [&](const Player&, const vs::UserRow&, const vs::UserRow& a) {
             // The expected count assumes that a new player starts with full power. What is left
             // is less than the cost of one more match.
             EXPECT_EQ(a.power, config_.powerMax() % config_.matchPowerCost());
         }},
        {"settlement", "KRV_00001133",
         [&](const Player& p) {
             readyHouse(p);
             // A settlement needs a match to settle, so one is started before the burst. Its power
             // cost falls before the "before" row is read and does not disturb the comparison.
             ok("KRV_00001126", with(p), p);
             const int bet = config_.betUnit() * config_.levels[0].multiplier;
             return with(p, {{"SOVL", bet}, {"ANID", 1u}});
         },
         // Settling is idempotent: a repeat of the same match's settlement answers as the first
         // did, and the gold is still credited once.
         40,
         [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) {
             EXPECT_EQ(a.gold, b.gold + config_.betUnit() * config_.levels[0].multiplier);
         }},
        {"grab", "KRV_00001166",
         [&](const Player& p) {
             // Takes the first friend on the list and the first of that friend's houses as the
             // target. The amount grabbed is not fixed in the table, so the check asks only that
             // the gold went up.
             Json::Value friends = ok("KRV_00001136", with(p, {{"PGID", 1}, {"PGNB", 8}}), p);
             std::string fid = std::to_string(friends[0]["FUserId"].asInt64());
             Json::Value house = ok("KRV_00001104", fields({{"Krvos", fid}}), p)[0];
             return fields({{"Krvos", static_cast<Json::Int64>(p.id)}, {"FRMID", house["RoomId"]}});
         },
         1, [&](const Player&, const vs::UserRow& b, const vs::UserRow& a) { EXPECT_GT(a.gold, b.gold); }},
    };
    int device = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case keeps money, bag and counters of one case out of the next.
        Player p = newPlayer("device-" + std::to_string(++device));
        Json::Value value = c.setUp(p);
        // Read after setUp, so that the money or items it hands out are not mistaken for an effect
        // of the burst.
        const vs::UserRow before = user(p);
        auto answers = burst(kBurst, [&](int) { return std::make_pair(value, p.cookie); }, c.key);
        EXPECT_EQ(successes(answers), c.expected);
        c.check(p, before, user(p));
    }
}

TEST_F(ConcurrencyTest, RegistrationsLoginsAndFriendshipsRaceSafely) {
    // Registrations: every one succeeds with its own logon name.
    db_->begin(false);
    // The counts are compared as differences, so players already in the database do not matter.
    const int64_t users = db_->userCount();
    db_->rollback();
    Json::Value reg = fields({{"RGCK", "phone"}});
    auto regs = burst(kBurst, [&](int) { return std::make_pair(reg, std::string()); }, "KRV_00001144");
    EXPECT_EQ(successes(regs), kBurst);
    std::set<std::string> names;
    // A set drops duplicates, so its size falls below kBurst if two registrations were given the
    // same logon name.
    for (const auto& a : regs) names.insert(a["MegBody"]["LogonName"].asString());
    EXPECT_EQ(names.size(), static_cast<size_t>(kBurst));
    db_->begin(false);
    EXPECT_EQ(db_->userCount(), users + kBurst);
    db_->rollback();

    // Logins of one player on both servers: exactly one session stays live.
    Player p = newPlayer("a");
    Json::Value creds = fields({{"ACTS", p.logon}, {"LAPS", p.password}, {"LGCK", "a"}});
    auto logins = burst(kBurst, [&](int) { return std::make_pair(creds, std::string()); }, "KRV_00001102");
    EXPECT_EQ(successes(logins), kBurst);
    // pp ends up with the cookie of the session that survived. The cookie in p comes from before
    // the burst and was ended by these logins, so the friend requests below are sent as pp.
    Player pp = p;
    int live = 0;
    for (const std::string& cookie : cookies_) {
        // Each cookie is tried with a request that needs a live session, and any answer other than
        // 10000 means that a later login replaced it.
        if (call("KRV_00001121", with(p, {{"LGCK", "a"}}), cookie)["MegSte"].asInt() != 10000) continue;
        ++live;
        pp.cookie = cookie;
    }
    EXPECT_EQ(live, 1);

    // Friend requests both ways at once: one friendship, counted once on each side.
    Player q = newPlayer("b");
    db_->begin(false);
    const int64_t pf = db_->friendCount(p.id), qf = db_->friendCount(q.id);
    db_->rollback();
    auto adds = burst(
        kBurst,
        [&](int i) {
            // burst() picks the server by i % 2, so the direction changes every two requests: 0
            // and 1 go from pp to q on the first and second server, 2 and 3 from q to pp. Both
            // directions thus reach both servers.
            const Player& from = i % 4 < 2 ? pp : q;
            const Player& to = i % 4 < 2 ? q : pp;
            return std::make_pair(fields({{"Krvos", static_cast<Json::Int64>(from.id)}, {"FUID", static_cast<Json::Int64>(to.id)}}),
                                  from.cookie);
        },
        "KRV_00001138");
    EXPECT_EQ(successes(adds), 1);
    db_->begin(false);
    EXPECT_EQ(db_->friendCount(p.id), pf + 1);
    EXPECT_EQ(db_->friendCount(q.id), qf + 1);
    db_->rollback();
}

TEST_F(ConcurrencyTest, ALoginOnOneServerEndsTheSessionOnTheOther) {
    Player p = newPlayer("a");
    // The copy takes the new login, while p keeps the old cookie that has to be refused.
    Player again = p;
    login(again, "b");  // on the first server
    Json::Value keepAlive = with(p, {{"LGCK", "a"}});
    // A burst of two sends one request to each server, so the second server must also notice a
    // login it did not handle itself.
    auto answers = burst(2, [&](int) { return std::make_pair(keepAlive, p.cookie); }, "KRV_00001121");
    for (const auto& a : answers) EXPECT_EQ(a["ReturnKey"].asString(), "KRV_ERROR_3001");
}

// One storage connection, held by a login through its password hashing: the logins beside it
// wait limits.db_wait_ms for it, then are told to try again, rather than waiting for ever.
class PoolWaitTest : public ServerTest {
protected:
    void adjustOptions(vs::ServerOptions& o) override { o.connections = 1; }
    void adjustConfig(vs::GameConfig& c) override {
        c.dbWaitMs = 1;
        c.pwhashOpsLimit = 2;
        c.pwhashMemLimit = 32u << 20;  // tens of milliseconds per hash, each holding the connection
    }
};

TEST_F(PoolWaitTest, ALoginThatFindsNoFreeConnectionIsToldBusy) {
    Json::Value reg = call("KRV_00001144", fields({{"RGCK", "pool"}}))["MegBody"];
    const Json::Value login = fields({{"ACTS", reg["LogonName"]}, {"LAPS", reg["LogonPwd"]}, {"LGCK", "pool"}});
    constexpr int kLogins = 4;  // the hash gate's places: all reach the pool together
    // One slot for each thread, sized beforehand, so the threads write without a lock.
    std::vector<std::string> keys(kLogins);
    std::latch gate(kLogins);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogins; ++i) {
        threads.emplace_back([&, i] {
            gate.arrive_and_wait();
            Json::Value a = call("KRV_00001102", login);
            keys[static_cast<size_t>(i)] = a["MegSte"].asInt() == 10000 ? "ok" : a["ReturnKey"].asString();
        });
    }
    for (auto& t : threads) t.join();
    // How many logins get through depends on timing, so only the bounds are fixed: at least one
    // succeeds and at least one is told busy. The sum then rules out any third outcome.
    EXPECT_GE(std::count(keys.begin(), keys.end(), "ok"), 1);
    EXPECT_GE(std::count(keys.begin(), keys.end(), "KRV_ERROR_1005"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ok") + std::count(keys.begin(), keys.end(), "KRV_ERROR_1005"), kLogins);
}

}  // namespace
}  // namespace vstest
