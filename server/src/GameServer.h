#pragma once

#include "GameConfig.h"
#include "HashGate.h"
#include "HttpServer.h"
#include "LoginThrottle.h"
#include "Metrics.h"
#include "OperatorConsole.h"
#include "Passwords.h"
#include "ServerClock.h"
#include "Storage.h"
#include "rules/GameRules.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vs {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free port
    std::string dbPath = "vesmora.db";         // SQLite file or PostgreSQL connection string
    std::string imagesDir = "images";
    std::string videosDir;  // served under /videos/ when set (the game's videos, for download)
    std::string webDir;     // the browser build, served under / when set (index.html at /)
    GameConfig config;
    std::shared_ptr<ServerClock> clock;        // system clock when empty
    // Debug: follows the "X-Vesmora-Clock" request header (Unix microseconds),
    // so a headless player's test clock drives every timed rule: a login or a
    // fast registration sets it, other requests only move it forward. For one
    // player run at a time. Set it as `clock` too. Never for a real deployment.
    std::shared_ptr<ManualClock> clientClock;
    std::function<void(const std::string&)> log;  // one line per request; stderr when empty
    int threads = 0;                           // handler threads; 0: the configuration's limits.workers
    int connections = 16;                      // storage connections
    // The admin listener (/metrics and the operator console): -1 off, 0 a free port. Never the
    // players' port; loopback unless an operator chooses otherwise.
    std::string adminHost = "127.0.0.1";
    int adminPort = -1;
    uint64_t seed = 0;                         // 0 draws a random seed
};

// The game server: the JSON message protocol over HTTP, on SQLite or PostgreSQL.
class GameServer {
public:
    explicit GameServer(ServerOptions options);
    ~GameServer();

    // Opens the store, seeds it and binds the socket; false with `error` set on failure.
    bool start(std::string& error);
    // Serves until stop(); returns when the listener has closed.
    void run();
    // Starts serving on a background thread (tests).
    void runInBackground();
    void stop();

    int port() const { return port_; }
    int adminPort() const { return adminPort_; }
    Metrics& metrics() { return metrics_; }
    const std::string& host() const { return options_.host; }
    GameRules& rules() { return *rules_; }
    // Rebuilds the rank marks when they are older than ranks.rebuild_seconds and no other
    // process is at it; start() does it once, then a thread of its own every rebuild_seconds.
    bool refreshRankMarks();

    static constexpr const char* kCookieName = "VSID";
    static constexpr const char* kClientClockHeader = "X-Vesmora-Clock";
    static constexpr const char* kApiPath = "/API.asmx/AnchorAPI";
    // The client's id of one player action; a write carried out under it is answered the same
    // again when resent (docs/server.md, "Resent requests").
    static constexpr const char* kRequestIdHeader = "X-Request-Id";
    // How long a carried-out write's answer is kept for a resend.
    static constexpr int64_t kReplyRetentionSeconds = 86400;
    // 1 to 64 characters of A-Z a-z 0-9 _ -; anything else counts as no id.
    static bool validRequestId(const std::string& id);
    // Forgets stored replies older than kReplyRetentionSeconds; the number forgotten, -1 on failure.
    int64_t purgeStoredReplies();

private:
    class Lease;
    std::unique_ptr<Storage> acquire();
    void release(std::unique_ptr<Storage> s);

    void route(const HttpRequest& req, HttpResponse& res);
    void handleApi(const HttpRequest& req, HttpResponse& res);
    // A file under `root`, named by the path after its first prefixLength bytes (images, videos).
    void handleFile(const HttpRequest& req, HttpResponse& res, size_t prefixLength, const std::string& root,
                    long long maxBytes);
    // 200 when the database answers, 503 otherwise (the load balancer's check).
    void handleHealth(HttpResponse& res);
    static constexpr int kAttempts = 4;
    // What one API request produced: the answer and what the log line and the cookie need.
    struct Reply {
        Outcome outcome;
        std::string key = "-";
        int64_t userId = 0;
        std::string newToken;
        std::string replayed;  // the stored wire answer of an earlier carrying-out, sent as it is
    };
    struct SessionCheck {
        enum Result { Live, NeedsWrite, Refused } result = Live;
        Outcome refusal;
    };
    Reply process(const std::string& key, const Json::Value& value, const std::string& token,
                  const std::string& address, const std::string& requestId);
    // The throttle's verdict on a login or registration before its password hashing: null to go on.
    const char* admit(const MessageRule& rule, const Json::Value& value, const std::string& address, int64_t now);
    // Loads the session's player into `c` and checks "Krvos"; inside the open transaction.
    SessionCheck checkSession(const MessageRule& rule, RequestContext& c, const std::string& digest, bool write) const;
    // One transaction for the message, run again as a write when the session needs a touch.
    Reply transact(const MessageRule& rule, RequestContext& c, const std::string& digest,
                   const std::string& requestId);
    // begin(), waiting up to limits.db_failover_wait_ms while the database server is lost.
    bool beginRidingFailover(Storage& db, bool write);
    void followClientClock(const HttpRequest& req, const std::string& key);
    void writeLog(std::string_view line);
    void routeAdmin(const HttpRequest& req, HttpResponse& res);
    bool startAdmin(std::string& error);
    // One transaction on a leased connection for the console.
    bool withStore(bool write, const std::function<bool(Storage&)>& fn);
    std::string healthText();

    ServerOptions options_;
    Passwords passwords_;
    std::unique_ptr<GameRules> rules_;
    std::unique_ptr<ThrottleStore> throttleStore_;
    std::unique_ptr<LoginThrottle> throttle_;
    HashGate hashGate_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
    Metrics metrics_;
    std::unique_ptr<OperatorConsole> console_;
    std::unique_ptr<HttpServer> admin_;
    std::thread adminThread_;
    int adminPort_ = -1;
    std::atomic<int64_t> poolWaits_{0};

    std::mutex poolMutex_;
    std::condition_variable poolCv_;
    std::vector<std::unique_ptr<Storage>> pool_;
    std::mutex writeMutex_;  // one writing transaction at a time, for a single-writer store
    bool serialWrites_ = true;
    std::mutex logMutex_;

    std::thread ranksThread_;
    std::mutex ranksMutex_;
    std::condition_variable ranksCv_;
    bool stopping_ = false;
};

}  // namespace vs
