/*
 * Tests the limits on registrations, logins and password guesses, from the bucket store up to
 * running servers. The store, the address keys and the hash gate are called directly, with times
 * passed in as plain numbers and no real waiting. The server tests write a PROXY header ahead of
 * each request on a raw socket, so one machine can play many client addresses. They refill buckets
 * by advancing the stepped clock; it stands still in between, which makes the number of granted
 * requests exact even when requests run in parallel.
 */
#include "ServerFixture.h"

#include "HashGate.h"
#include "LoginThrottle.h"
#include "MemoryThrottleStore.h"
#include "PgStorage.h"
#include "PgThrottleStore.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace vstest {
namespace {

constexpr const char* kRegister = "KRV_00001144";
constexpr const char* kLogin = "KRV_00001102";

// The buckets on the store the suite runs on: in the process, or in a fresh PostgreSQL database.
class ThrottleStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPostgres()) {
            // Room for 1000 keys is far more than the two used here, so the size limit plays no
            // part in these tests.
            store_ = std::make_unique<vs::MemoryThrottleStore>(1000);
            return;
        }
        if (!PgTestCluster::installed()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
        std::string error;
        const std::string db = PgTestCluster::createDatabase(error, pgName_);
        ASSERT_FALSE(db.empty()) << error;
        // The storage is closed again at once; it is opened just to prepare the database before
        // the throttle store uses it.
        ASSERT_TRUE(vs::PgStorage::open(db, error)) << error;  // migrates
        store_ = vs::PgThrottleStore::open(db, error);
        ASSERT_TRUE(store_) << error;
    }
    void TearDown() override {
        store_.reset();
        PgTestCluster::dropDatabase(pgName_);
    }

    std::unique_ptr<vs::ThrottleStore> store_;
    std::string pgName_;
};

TEST_F(ThrottleStoreTest, BucketsEmptyAfterTheirBurstAndRefillOverTime) {
    const vs::BucketRule rule{3, 10};  // 3 at once, then one every 10 s
    struct Step {
        int64_t t;
        bool forget;
        bool granted;
    };
    // Three takes by t=1 empty the bucket. The refusals at 1 and 9 cost nothing, so the unit due
    // at 10 is there, and the 30 s up to 40 bring back three. Forgetting at 41 fills the bucket,
    // as only 1 s of refill would not grant the next take. One take later two units are left, yet
    // three are granted at -3600, so stepping back also fills it. In a forget step `granted` is
    // not looked at.
    const Step steps[] = {
        {0, false, true},   {0, false, true},   {1, false, true},   {1, false, false},  {9, false, false},
        {10, false, true},  {10, false, false}, {40, false, true},  {40, false, true},  {40, false, true},
        {40, false, false}, {41, true, true},   {41, false, true},
        // The clock stepped back an hour: what was taken in the lost hour is forgotten.
        {-3600, false, true}, {-3600, false, true}, {-3600, false, true}, {-3600, false, false},
        {-3590, false, true},
    };
    const int64_t base = 1717243200;
    for (const Step& s : steps) {
        SCOPED_TRACE("t=" + std::to_string(s.t));
        if (s.forget)
            store_->forget("k");
        else
            EXPECT_EQ(store_->take("k", rule, base + s.t), s.granted);
    }
    // Keys and rules apart: another key is full, a switched-off rule never refuses.
    EXPECT_TRUE(store_->take("other", rule, base + 41));
    // Ten takes at one moment are far over the burst of 3 that the same key has under the other
    // rule.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(store_->take("k", vs::BucketRule{}, base + 41));
}

TEST(MemoryThrottleStore, AFloodOfNewKeysCannotGrowTheTable) {
    // Four places and a burst of 1: one take empties a key's bucket, which is full again 60 s
    // later, at 1060. A full bucket can be dropped without loss, because a new one starts full
    // too.
    vs::MemoryThrottleStore store(4);
    const vs::BucketRule rule{1, 60};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(store.take("k" + std::to_string(i), rule, 1000));
    // The key is new, so this refusal comes from the full table and not from a bucket of its own.
    // Dropping a bucket still in use would hand its key a fresh burst.
    EXPECT_FALSE(store.take("k4", rule, 1000)) << "every bucket is still in use";
    EXPECT_EQ(store.size(), 4u);
    // Once buckets are full again they make room.
    EXPECT_TRUE(store.take("k4", rule, 1060));
    // An upper bound, since the number of refilled buckets dropped at once is left open.
    EXPECT_LE(store.size(), 4u);
}

TEST(LoginThrottle, AddressesOfOneNetworkCountAsOne) {
    // An IPv6 client can usually choose freely among the addresses of its /64, so the first four
    // groups make the key: 1:2 with two different host parts is one key, and 1:3 is another. An
    // IPv4 address written in IPv6 form shares the key of the plain one, and text that is no
    // address is its own key.
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, key] : cases) EXPECT_EQ(vs::LoginThrottle::addressKey(address), key) << address;
}

TEST(HashGate, PlacesAreCappedAndComeBack) {
    vs::HashGate gate(2);
    // A wait of 0 ms makes enter() answer at once, so a full gate shows as an empty place instead
    // of a delay.
    auto a = gate.enter(std::chrono::milliseconds(0));
    auto b = gate.enter(std::chrono::milliseconds(0));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(gate.enter(std::chrono::milliseconds(0))) << "a third hash at once";
    a.release();
    auto c = gate.enter(std::chrono::milliseconds(0));
    EXPECT_TRUE(c);
    {
        // The place must change hands exactly once: b and moved hold both places here. If c still
        // owned its place after the move, that place could be given back twice.
        auto moved = std::move(c);
        EXPECT_EQ(gate.freePlaces(), 0);
    }
    // moved gave its place back at the end of the block, while b still holds the other.
    EXPECT_EQ(gate.freePlaces(), 1);
}

// Floods through the server, on its stepped clock.
class ThrottleTest : public ServerTest {
protected:
    void adjustConfig(vs::GameConfig& c) override {
        c.registerPerAddress = {3, 30};
        // Wide enough to stay out of the way, so that in these tests logins are refused by the
        // wrong-password rule of 5, then one a minute.
        c.loginPerAddress = {1000, 1};
        c.loginPerAccount = {1000, 1};
        c.wrongPasswordsPerAccount = {5, 60};
        // The tests connect from loopback, so that address has to be trusted for the client
        // address in the PROXY header to count.
        c.trustedProxies = {"127.0.0.1"};
        c.proxyProtocol = true;
    }

    // The balancer's PROXY header for the IPv4 client `address`; its own (LOCAL) when empty.
    static std::string proxyHeader(const std::string& address) {
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end.
        std::string h("\r\n\r\n\0\r\nQUIT\n", 12);
        if (address.empty()) return h + std::string("\x20\x00\x00\x00", 4);
        // The last two bytes are the length of what follows, in network order: 12, for two
        // addresses of 4 bytes and two ports of 2.
        h += std::string("\x21\x11\x00\x0c", 4);
        in_addr src{}, dst{};
        EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &src), 1) << address;
        inet_pton(AF_INET, "127.0.0.1", &dst);
        // inet_pton already stores the addresses in network order, so their bytes are appended
        // unchanged.
        h.append(reinterpret_cast<const char*>(&src), 4).append(reinterpret_cast<const char*>(&dst), 4);
        return h + std::string("\x30\x39\x1f\x90", 4);  // ports 12345 and 8080
    }

    // A message from the client `address` behind the trusted balancer, on a connection of its own.
    Json::Value from(const std::string& address, const std::string& key, const Json::Value& value, int port = 0) {
        Json::Value req(Json::objectValue);
        req["key"] = key;
        req["value"] = value;
        const std::string body = "jsonstr=" + Json::FastWriter().write(req);
        // The PROXY header has to be the first thing on the connection, ahead of the HTTP request.
        // "Connection: close" matters too: the loop below reads until the server closes.
        const std::string raw = proxyHeader(address) + "POST /API.asmx/AnchorAPI HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port ? port : server_->port()));
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        std::string answer;
        // A failed connect or a partial send leaves the answer empty, which is then reported as
        // "no answer".
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(raw.size())) {
            char buf[4096];
            for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        const size_t body0 = answer.find("\r\n\r\n");
        EXPECT_NE(body0, std::string::npos) << "no answer";
        return body0 == std::string::npos ? Json::Value() : parse(answer.substr(body0 + 4));
    }
    // A null value from a request without an answer gives an empty string, which matches neither
    // "ok" nor an error key.
    static std::string keyOf(const Json::Value& a) {
        return a["MegSte"].asInt() == 10000 ? "ok" : a["ReturnKey"].asString();
    }
    Json::Value registration(const std::string& address, int port = 0) {
        return from(address, kRegister, fields({{"RGCK", "dev"}}), port);
    }
    std::string loginAs(const std::string& address, const std::string& logon, const std::string& password) {
        return keyOf(from(address, kLogin, fields({{"ACTS", logon}, {"LAPS", password}, {"LGCK", "dev"}})));
    }
};

TEST_F(ThrottleTest, RegistrationsFromOneAddressAreLimited) {
    struct Step {
        int64_t advance;
        const char* address;
        const char* expected;
    };
    // With a burst of 3 and one more every 30 s, the first address is still refused after 29 s and
    // granted one registration at 30 s. The refused tries in between do not push that moment back.
    const Step steps[] = {
        {0, "198.51.100.1", "ok"},  {0, "198.51.100.1", "ok"},  {0, "198.51.100.1", "ok"},
        {0, "198.51.100.1", "KRV_ERROR_2002"}, {0, "198.51.100.1", "KRV_ERROR_2002"},
        {0, "198.51.100.2", "ok"},  // another address has its own bucket
        {29, "198.51.100.1", "KRV_ERROR_2002"}, {1, "198.51.100.1", "ok"}, {0, "198.51.100.1", "KRV_ERROR_2002"},
    };
    int i = 0;
    for (const Step& s : steps) {
        clock_->advance(s.advance);
        EXPECT_EQ(keyOf(registration(s.address)), s.expected) << "step " << i++;
    }
    // The balancer's own connections count as its address.
    int fromSocket = 0;
    // The empty address sends the LOCAL header, so these count under 127.0.0.1. The steps above
    // did not touch that bucket, so three of the four pass.
    for (int n = 0; n < 4; ++n) fromSocket += keyOf(registration("")) == "ok";
    EXPECT_EQ(fromSocket, 3);
    // A connection without the header is closed unanswered.
    EXPECT_FALSE(post("jsonstr={}"));
}

TEST_F(ThrottleTest, WrongPasswordsLockTheAccountForKnownAndUnknownNamesAlike) {
    Json::Value reg = registration("198.51.100.1")["MegBody"];
    const std::string logon = reg["LogonName"].asString(), password = reg["LogonPwd"].asString();
    Json::Value other = registration("198.51.100.1")["MegBody"];
    // The same answers, in the same order, for a player's name and for nobody's.
    for (const std::string& name : {logon, std::string("vm00000000")}) {
        SCOPED_TRACE(name);
        const std::string right = name == logon ? password : "whatever";
        // Five guesses from five addresses use up the account's burst, which shows that the count
        // belongs to the name and not to the address.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(loginAs("198.51.100." + std::to_string(i), name, "wrong"), "KRV_ERROR_2001");
        // Locked: refused before any hashing, the right password too, from any address.
        EXPECT_EQ(loginAs("198.51.100.7", name, right), "KRV_ERROR_2003");
        EXPECT_EQ(loginAs("198.51.100.8", name, "wrong"), "KRV_ERROR_2003");
        clock_->advance(59);
        EXPECT_EQ(loginAs("198.51.100.8", name, "wrong"), "KRV_ERROR_2003");
        clock_->advance(1);  // one more guess a minute
        // The full minute brought back one unit and this guess spends it, so the right password on
        // the next line is refused again.
        EXPECT_EQ(loginAs("198.51.100.8", name, "wrong"), "KRV_ERROR_2001");
        EXPECT_EQ(loginAs("198.51.100.8", name, right), "KRV_ERROR_2003");
        clock_->advance(60);
        // No password fits the unknown name, so there the unit buys just another "wrong password"
        // answer.
        EXPECT_EQ(loginAs("198.51.100.8", name, right), name == logon ? "ok" : "KRV_ERROR_2001");
        clock_->advance(3600);
    }
    // The other player was never locked; a right password clears the count.
    EXPECT_EQ(loginAs("198.51.100.1", other["LogonName"].asString(), other["LogonPwd"].asString()), "ok");
    // Twelve wrong guesses with the clock standing still are more than the burst of 5, so they
    // pass only if each right password clears the count. Four a round leave one unit for the right
    // password, which a locked account would refuse.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(loginAs("198.51.100.1", logon, "wrong"), "KRV_ERROR_2001");
        EXPECT_EQ(loginAs("198.51.100.1", logon, password), "ok") << "round " << round;
    }
}

TEST_F(ThrottleTest, ParallelGuessesCannotSlipPastTheLock) {
    Json::Value reg = registration("198.51.100.1")["MegBody"];
    // Sized before the threads start, so each thread writes its own element and none of them
    // moves.
    std::vector<std::string> keys(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&, i] { keys[i] = loginAs("198.51.100.9", reg["LogonName"].asString(), "wrong"); });
    for (auto& t : threads) t.join();
    // The clock stands still, so nothing refills and exactly the burst of 5 gets as far as a
    // password check. If guesses were counted only after their check, parallel ones could all see
    // room and more than 5 would pass.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "KRV_ERROR_2001"), 5);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "KRV_ERROR_2003"), 11);
}

class ThrottleRateTest : public ThrottleTest {
protected:
    void adjustConfig(vs::GameConfig& c) override {
        // Called first for the proxy settings, without which from() could not pass client
        // addresses; the rates below then replace the base class's.
        ThrottleTest::adjustConfig(c);
        c.registerPerAddress = {};
        c.loginPerAddress = {3, 5};
        c.loginPerAccount = {2, 10};
    }
};

TEST_F(ThrottleRateTest, LoginsArePacedPerAddressAndPerAccount) {
    Json::Value a = registration("198.51.100.1")["MegBody"], b = registration("198.51.100.1")["MegBody"];
    const std::string al = a["LogonName"].asString(), ap = a["LogonPwd"].asString();
    const std::string bl = b["LogonName"].asString(), bp = b["LogonPwd"].asString();
    EXPECT_EQ(loginAs("198.51.100.1", al, ap), "ok");
    EXPECT_EQ(loginAs("198.51.100.2", al, ap), "ok");
    // The account's burst of 2 is used up, though this address has made no login before: the two
    // limits count apart.
    EXPECT_EQ(loginAs("198.51.100.3", al, ap), "KRV_ERROR_2002") << "third login of one account at once";
    EXPECT_EQ(loginAs("198.51.100.1", bl, bp), "ok");
    EXPECT_EQ(loginAs("198.51.100.1", bl, "wrong"), "KRV_ERROR_2001");
    // This address has made three logins, its whole burst, so even an unknown name is refused here
    // before the password matters.
    EXPECT_EQ(loginAs("198.51.100.1", "nobody", "wrong"), "KRV_ERROR_2002") << "fifth login from one address";
    clock_->advance(10);
    // Ten seconds give the account one login back.
    EXPECT_EQ(loginAs("198.51.100.3", al, ap), "ok");
}

// Processes sharing a PostgreSQL database share the buckets.
TEST_F(ThrottleTest, LimitsHoldAcrossProcessesOnOneDatabase) {
    if (!onPostgres()) GTEST_SKIP() << "one process on SQLite";
    // The copy carries the same database and port 0, so the second server shares the data but
    // listens on a port of its own.
    vs::ServerOptions o = options_;
    o.log = [](const std::string&) {};
    vs::GameServer second(std::move(o));
    std::string error;
    ASSERT_TRUE(second.start(error)) << error;
    second.runInBackground();
    std::vector<std::string> keys;
    // Even tries go to the fixture's server and odd ones to the second. With buckets of their own
    // each server would see three tries and grant all six.
    for (int i = 0; i < 6; ++i) keys.push_back(keyOf(registration("198.51.100.1", i % 2 ? second.port() : 0)));
    EXPECT_EQ(keys, (std::vector<std::string>{"ok", "ok", "ok", "KRV_ERROR_2002", "KRV_ERROR_2002", "KRV_ERROR_2002"}));
    Json::Value reg = registration("198.51.100.2")["MegBody"];
    // The fixture's server gets three of these guesses and the second gets two.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(keyOf(from("198.51.100.2", kLogin,
                             fields({{"ACTS", reg["LogonName"]}, {"LAPS", "wrong"}, {"LGCK", "dev"}}),
                             i % 2 ? second.port() : 0)),
                  "KRV_ERROR_2001");
    // The second server has seen two wrong guesses itself, so its refusal of the right password
    // must come from the shared count.
    EXPECT_EQ(keyOf(from("198.51.100.2", kLogin, fields({{"ACTS", reg["LogonName"]}, {"LAPS", reg["LogonPwd"]}, {"LGCK", "dev"}}),
                         second.port())),
              "KRV_ERROR_2003");
    // Stopped here, before TearDown drops the database that both servers use.
    second.stop();
}

}  // namespace
}  // namespace vstest
