#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <netinet/in.h>

#include <json/reader.h>
#include <json/value.h>

#include "Profile.h"
#include "Recorder.h"
#include "WriteLog.h"
#include "net/En_Message_ID.h"

// One thread, one epoll set: every simulated player holds its own keep-alive
// connection and cookie, sends one request at a time and thinks between them.
class Simulator {
public:
    struct Options {
        // One address, or several balancers "a,b": players are spread over them and move
        // to the next when a request fails on the transport, as a client with two addresses.
        std::string host = "127.0.0.1";
        int port = 8080;
        int sources = 1;  // source addresses 127.0.0.1 .. 127.0.0.<sources>
        // The game client's limits (HttpClient: 10 s to connect, 30 s of silence): a request
        // fails after this long without a connection, or this long without its answer, and
        // only then the player sees an error box.
        double connectTimeoutSeconds = 10;
        double readTimeoutSeconds = 30;
        // A connection unused this long is closed by the player (0: kept until the server closes it).
        double idleCloseSeconds = 0;
        uint64_t seed = 1;
        int64_t startNs = 0;  // the run's epoch on the steady clock (0: when init runs)
        std::string writeLogPath;  // every acknowledged write and every failure (WriteLog)
    };
    struct Account {
        std::string logon, password, device;
    };

    Simulator(Options options, Profile profile, Recorder& recorder);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool init(std::string& error);
    // A player logging in with a pooled account, or registering first when the account is empty.
    void addPlayer(const Account& account);
    // Runs the loop until `seconds` (monotonic, since the simulator started).
    void runUntil(double seconds);
    double now() const;
    static int64_t steadyNs();

    size_t players() const { return players_.size(); }
    size_t loggedIn() const { return loggedIn_; }
    size_t openConnections() const { return openConnections_; }
    long reconnects() const { return reconnects_; }
    // The most connections open at once since the last reset.
    size_t peakConnections() const { return peakConnections_; }
    void resetPeakConnections() { peakConnections_ = openConnections_; }
    // Accounts registered during the run, to be added to the pool.
    const std::vector<Account>& registered() const { return registered_; }

    // The label a message is reported under ("1103 user info").
    static std::string label(En_Message_ID id);

private:
    struct Player;
    struct Reply {
        bool ok = false;       // answered with status 10000
        bool failed = false;   // error: transport, HTTP, malformed or an unexplained refusal
        std::string refusal;   // the rule's refusal key
        std::string why;       // what failed, when failed
        const Json::Value* body = nullptr;
    };
    using Then = std::function<void(Player&, const Reply&)>;
    struct Pending {
        En_Message_ID id{};
        Json::Value request;
        double tapBefore = 0;  // seconds of thought before it is sent
        double readyAt = -1;
        Then then;
    };
    struct Timer {
        double at;
        uint32_t player;
        uint32_t gen;
        uint8_t kind;
        bool operator>(const Timer& o) const { return at > o.at; }
    };
    enum TimerKind : uint8_t { kWake, kHeartbeat, kMatch, kDeadline, kIdle };

    void arm(Player& p, TimerKind kind, double at);
    void fire(const Timer& t);
    void pump(Player& p);
    void push(Player& p, En_Message_ID id, Json::Value request, Then then = {}, bool tap = true);
    void pushFront(Player& p, En_Message_ID id, Json::Value request, Then then = {});
    void send(Player& p, Pending req);
    void transmit(Player& p);
    bool openConnection(Player& p);
    void closeConnection(Player& p);
    void onEvent(Player& p, uint32_t events);
    void onReadable(Player& p);
    void onWritable(Player& p);
    void connectionLost(Player& p, const std::string& why);
    void finish(Player& p, int httpStatus, const std::string& body, const std::string& error);
    void logWrite(const Player& p, const Pending& done, const Reply& reply);
    void watch(Player& p, uint32_t events);
    bool parse(const std::string& text, Json::Value& out);

    void login(Player& p);
    void dayStart(Player& p);
    void nextActivity(Player& p);
    void startMatch(Player& p);
    void runActivity(Player& p, const std::string& name);
    void houseOperation(Player& p);
    void grabFrom(Player& p, int64_t owner, bool isFriend);
    void readUser(Player& p, const Json::Value& body);
    void readHouses(Player& p, const Json::Value& body);
    void readMoney(Player& p, const Json::Value& body);
    int64_t serverNow(const Player& p) const;
    double uniform(const Profile::Range& r);
    bool chance(double p);

    Options options_;
    Profile profile_;
    Recorder& recorder_;
    std::vector<double> weights_;
    std::vector<std::string> activityOrder_;
    int epoll_ = -1;
    std::vector<std::unique_ptr<Player>> players_;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
    std::vector<std::string> gameIds_;  // of the simulated players, for the friend search
    std::vector<Account> registered_;
    std::mt19937_64 rng_;
    size_t loggedIn_ = 0;
    size_t openConnections_ = 0;
    size_t peakConnections_ = 0;
    long reconnects_ = 0;
    int64_t started_ = 0;  // steady clock, ns
    std::unique_ptr<Json::CharReader> reader_;  // per simulator: each runs on its own thread
    std::string hostHeader_;
    std::vector<uint32_t> sources_;  // network order
    std::vector<in_addr_t> balancers_;
    WriteLog writeLog_;
    int cycleSeconds_ = 600;
};
