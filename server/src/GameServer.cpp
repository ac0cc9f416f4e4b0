#include "GameServer.h"

#include "ErrorKeys.h"
#include "MemoryThrottleStore.h"
#include "PgStorage.h"
#include "PgThrottleStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

namespace vs {

// Portraits are a few KiB and the videos under 100 KiB; files are streamed, so this only
// keeps anything unexpected in the folders from being served.
constexpr off_t kMaxFileBytes = 4 << 20;
// The browser build's data file carries the game's resources.
constexpr off_t kMaxWebFileBytes = 64 << 20;

class GameServer::Lease {
public:
    explicit Lease(GameServer& s) : server_(s), db_(s.acquire()) {}
    ~Lease() {
        if (db_) server_.release(std::move(db_));
    }
    // False when no storage connection came free within limits.db_wait_ms.
    explicit operator bool() const { return db_ != nullptr; }
    Storage& operator*() { return *db_; }
    Storage* operator->() { return db_.get(); }

private:
    GameServer& server_;
    std::unique_ptr<Storage> db_;
};

// passwords_ and hashGate_ are built from options_, not from the moved-from parameter, so options_
// has to be declared before them in the class: members initialise in declaration order.
GameServer::GameServer(ServerOptions options)
    : options_(std::move(options)),
      passwords_(options_.config.pwhashOpsLimit, options_.config.pwhashMemLimit),
      hashGate_(options_.config.concurrentHashes) {
    if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
    uint64_t seed = options_.seed;
    // A seed of zero asks for a random one, put together from two draws: the first fills the high
    // 32 bits, the second the low 32.
    if (seed == 0) seed = (static_cast<uint64_t>(Passwords::randomBelow(0xFFFFFFFFu)) << 32) | Passwords::randomBelow(0xFFFFFFFFu);
    rules_ = std::make_unique<GameRules>(options_.config, passwords_, seed);
}

GameServer::~GameServer() {
    stop();
}

std::unique_ptr<Storage> GameServer::acquire() {
    std::unique_lock<std::mutex> lock(poolMutex_);
    if (pool_.empty()) ++poolWaits_;
    if (!poolCv_.wait_for(lock, std::chrono::milliseconds(options_.config.dbWaitMs), [this] { return !pool_.empty(); }))
        return nullptr;
    auto s = std::move(pool_.back());
    pool_.pop_back();
    return s;
}

void GameServer::release(std::unique_ptr<Storage> s) {
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool_.push_back(std::move(s));
    }
    // Notified after the lock is dropped, so the woken thread does not at once block on
    // poolMutex_. One connection came back, so one waiter is enough.
    poolCv_.notify_one();
}

void GameServer::writeLog(std::string_view line) {
    if (options_.log) {
        std::lock_guard<std::mutex> lock(logMutex_);
        options_.log(std::string(line));
        return;
    }
    // One write per line: lines of several threads never mix, and no lock is held over the
    // system call (it was the handlers' busiest lock). A request's line fits the stack.
    char small[256];
    std::string large;
    char* out = small;
    if (line.size() + 1 > sizeof small) {
        large.resize(line.size() + 1);
        out = large.data();
    }
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\n';
    const size_t size = line.size() + 1;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(STDERR_FILENO, out + done, size - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

bool GameServer::start(std::string& error) {
    if (!Passwords::init()) {
        error = "libsodium failed to initialise";
        return false;
    }
    if (PgStorage::isConnInfo(options_.dbPath)) {
        // Any process may answer any request, so nothing may live in one process alone.
        if (options_.clientClock) {
            error = "--debug-client-clock drives one process's clock and cannot be used with a PostgreSQL database";
            return false;
        }
        if (!options_.config.signUtcOffsetMinutes) {
            error = "sign.utc_offset_minutes must be set with a PostgreSQL database, so every process keeps one "
                    "calendar";
            return false;
        }
    }
    for (int i = 0; i < std::max(1, options_.connections); ++i) {
        auto db = openStorage(options_.dbPath, error);
        if (!db) return false;
        pool_.push_back(std::move(db));
    }
    serialWrites_ = !pool_.front()->sharedAcrossProcesses();
    // One process keeps its buckets itself; processes sharing a database share them there.
    if (serialWrites_) {
        throttleStore_ = std::make_unique<MemoryThrottleStore>(static_cast<size_t>(options_.config.throttleMaxKeys));
    } else {
        throttleStore_ = PgThrottleStore::open(options_.dbPath, error);
        if (!throttleStore_) return false;
    }
    throttle_ = std::make_unique<LoginThrottle>(options_.config, *throttleStore_);
    passwords_.dummyHash();  // made now, not by the first wrong name
    {
        Lease db(*this);
        if (!db || !db->begin(true)) {
            error = "cannot write the database";
            return false;
        }
        db->setLedgerContext("seed", "", options_.clock->now());
        rules_->seedIfEmpty(*db, options_.clock->now());
        if (!db->commit()) {
            error = "cannot seed the database";
            return false;
        }
    }
    refreshRankMarks();

    const GameConfig& cfg = options_.config;
    HttpLimits limits;
    limits.maxBodyBytes = cfg.maxBodyBytes;
    limits.maxHeadBytes = cfg.maxHeadBytes;
    limits.maxHeaderCount = static_cast<size_t>(cfg.maxHeaders);
    limits.requestDeadlineMs = cfg.requestDeadlineMs;
    limits.idleKeepAliveMs = cfg.idleKeepAliveMs;
    limits.writeDeadlineMs = cfg.writeDeadlineMs;
    limits.maxConnections = cfg.maxConnections;
    limits.maxConnectionsPerAddress = cfg.maxConnectionsPerAddress;
    limits.workers = options_.threads > 0 ? options_.threads : cfg.workers;
    limits.ioThreads = cfg.ioThreads;
    limits.proxyProtocol = cfg.proxyProtocol;
    limits.proxyPeers = cfg.trustedProxies;
    http_ = std::make_unique<HttpServer>(limits, [this](const HttpRequest& req, HttpResponse& res) { route(req, res); });
    http_->setLog([this](const std::string& line) { writeLog(line); });
    http_->setTooLargeHandler([](const HttpRequest& req, HttpResponse& res) {
        // An oversized request still gets an answer the game can show.
        if (req.method == "POST" && req.path == kApiPath) {
            res.status = 200;
            res.contentType = "application/json";
            res.body = answerText(Outcome::refuse(err::kBodyTooLarge));
        }
    });
    port_ = http_->bind(options_.host, options_.port);
    if (port_ <= 0) {
        error = "cannot bind " + options_.host + ":" + std::to_string(options_.port);
        return false;
    }
    if (!startAdmin(error)) return false;
    ranksThread_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(ranksMutex_);
        const auto period = std::chrono::seconds(std::max(1, options_.config.rankRebuildSeconds));
        while (!ranksCv_.wait_for(lock, period, [this] { return stopping_; })) {
            lock.unlock();
            refreshRankMarks();
            purgeStoredReplies();
            lock.lock();
        }
    });
    return true;
}

bool GameServer::refreshRankMarks() {
    const GameConfig& cfg = options_.config;
    const int64_t now = options_.clock->now();
    Lease db(*this);  // before the write lock, as requests take them
    if (!db) return false;
    std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
    if (serialWrites_) writeLock.lock();
    if (!db->begin(true)) return false;
    const bool rebuilt = db->rebuildRankMarks(cfg.rankMarkSpacing, now, now - cfg.rankRebuildSeconds);
    if (!db->healthy() || !rebuilt) {
        db->rollback();
        return false;
    }
    return db->commit();
}

void GameServer::run() {
    if (http_) http_->run();
}

// Moves the blocking run() onto thread_, which stop() joins.
void GameServer::runInBackground() {
    // The socket already listens after start(), so clients may connect at once.
    thread_ = std::thread([this] { run(); });
}

void GameServer::stop() {
    {
        std::lock_guard<std::mutex> lock(ranksMutex_);
        stopping_ = true;
    }
    ranksCv_.notify_all();
    if (ranksThread_.joinable()) ranksThread_.join();
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
    if (admin_) admin_->stop();
    if (adminThread_.joinable()) adminThread_.join();
}

bool GameServer::startAdmin(std::string& error) {
    if (options_.adminPort < 0) return true;
    console_ = std::make_unique<OperatorConsole>(
        passwords_, [this](bool write, const std::function<bool(Storage&)>& fn) { return withStore(write, fn); },
        [this](const std::string& line) { writeLog(line); }, [this] { return options_.clock->now(); },
        options_.config.secureCookie);
    console_->setHealth([this] { return healthText(); });
    HttpLimits limits;
    limits.maxConnections = 64;
    limits.maxConnectionsPerAddress = 16;
    limits.workers = 2;
    limits.ioThreads = 1;
    limits.threadsPerLoop = 3;
    admin_ = std::make_unique<HttpServer>(limits, [this](const HttpRequest& req, HttpResponse& res) { routeAdmin(req, res); });
    admin_->setLog([this](const std::string& line) { writeLog(line); });
    adminPort_ = admin_->bind(options_.adminHost, options_.adminPort);
    if (adminPort_ <= 0) {
        error = "cannot bind the admin listener " + options_.adminHost + ":" + std::to_string(options_.adminPort);
        return false;
    }
    adminThread_ = std::thread([this] { admin_->run(); });
    return true;
}

bool GameServer::withStore(bool write, const std::function<bool(Storage&)>& fn) {
    Lease db(*this);
    if (!db) return false;
    std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
    if (write && serialWrites_) writeLock.lock();
    if (!db->begin(write)) return false;
    const bool ok = fn(*db) && db->healthy();
    if (!ok) {
        db->rollback();
        return false;
    }
    return db->commit();
}

std::string GameServer::healthText() {
    int inUse = 0;
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        inUse = options_.connections - static_cast<int>(pool_.size());
    }
    int64_t players = -1;
    withStore(false, [&](Storage& db) {
        players = db.userCount();
        return true;
    });
    return "database: " + std::string(players >= 0 ? "answering" : "NOT answering") + "\nplayers: " +
           std::to_string(players) + "\nopen connections: " + std::to_string(http_ ? http_->openConnections() : 0) +
           "\ndatabase connections in use: " + std::to_string(inUse) + " of " + std::to_string(options_.connections) +
           "\nwaits for a database connection: " + std::to_string(poolWaits_.load());
}

void GameServer::routeAdmin(const HttpRequest& req, HttpResponse& res) {
    if ((req.method == "GET" || req.method == "HEAD") && req.path == "/metrics") {
        Metrics::Gauges g;
        g.openConnections = http_ ? http_->openConnections() : 0;
        {
            std::lock_guard<std::mutex> lock(poolMutex_);
            g.poolSize = options_.connections;
            g.poolInUse = options_.connections - static_cast<int>(pool_.size());
        }
        g.poolWaits = poolWaits_.load();
        g.failovers = Storage::reconnects();
        res.contentType = "text/plain; version=0.0.4; charset=utf-8";
        res.body = metrics_.render(g);
        return;
    }
    if (console_ && console_->handle(req, res)) return;
    res.status = 404;
    res.body = "not found";
}

void GameServer::route(const HttpRequest& req, HttpResponse& res) {
    static const std::string images = "/images/", videos = "/videos/";
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (req.method == "POST" && req.path == kApiPath) {
        handleApi(req, res);
    } else if (get && req.path.compare(0, images.size(), images) == 0) {
        handleFile(req, res, images.size(), options_.imagesDir, kMaxFileBytes);
    } else if (get && !options_.videosDir.empty() && req.path.compare(0, videos.size(), videos) == 0) {
        handleFile(req, res, videos.size(), options_.videosDir, kMaxFileBytes);
    } else if ((req.method == "GET" || req.method == "HEAD") && req.path == "/health") {
        handleHealth(res);
    } else if (get && !options_.webDir.empty() && !req.path.empty() && req.path.front() == '/') {
        if (req.path == "/") {
            HttpRequest index = req;
            index.path = "/index.html";
            handleFile(index, res, 1, options_.webDir, kMaxWebFileBytes);
        } else {
            handleFile(req, res, 1, options_.webDir, kMaxWebFileBytes);
        }
        // The page and its script change with every build; the browser must not keep an old pair.
        res.setHeader("Cache-Control", "no-cache");
    } else {
        res.status = 404;
        res.body = "not found";
    }
}

namespace {

// The key is the client's text: escaped, it can neither break nor colour a log line.
std::string loggable(const std::string& key) {
    std::string out;
    // The unsigned type matters: bytes from 0x80 up stay positive, so they fail the range test and
    // print as two hex digits. A newline becomes \x0a. The backslash is escaped too, as \x5c, so
    // escaped text cannot be confused with text the client typed.
    for (unsigned char ch : key) {
        if (ch >= 0x20 && ch < 0x7f && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", ch);
            out += esc;
        }
    }
    return out;
}

// Finds the session cookie among all Cookie headers and returns its value, or an empty string when
// there is none. Each header is split at semicolons and leading spaces are skipped, so "a=1; b=2"
// is tried as "a=1" and then "b=2". The prefix includes the equals sign, so a longer cookie name
// that merely starts the same does not match.
std::string sessionToken(const HttpRequest& req) {
    auto range = req.headers.equal_range("cookie");
    std::string prefix = std::string(GameServer::kCookieName) + "=";
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& v = it->second;
        size_t pos = 0;
        while (pos < v.size()) {
            size_t end = v.find(';', pos);
            if (end == std::string::npos) end = v.size();
            size_t start = v.find_first_not_of(' ', pos);
            if (start < end && v.compare(start, prefix.size(), prefix) == 0) {
                std::string token = v.substr(start + prefix.size(), end - start - prefix.size());
                // A value over 128 bytes is passed over and the search goes on, so a later cookie
                // of the same name can still be used.
                if (token.size() <= 128) return token;
            }
            pos = end + 1;
        }
    }
    return {};
}

}  // namespace

GameServer::SessionCheck GameServer::checkSession(const MessageRule& rule, RequestContext& c, const std::string& digest,
                                                  bool write) const {
    const GameConfig& cfg = options_.config;
    auto refused = [](const char* key) { return SessionCheck{SessionCheck::Refused, Outcome::refuse(key)}; };
    // A read takes the session and its player in one query; a write locks the player below.
    std::optional<UserRow> joined;
    auto s = digest.empty() ? std::nullopt
             : write        ? c.db.sessionByDigest(digest)
                            : c.db.sessionWithUser(digest, joined);
    if (!c.db.healthy()) return refused(err::kServerError);
    if (!s || c.now - s->lastSeen > cfg.sessionIdleSeconds) return refused(err::kNoSession);
    if (s->state == kSessionBanned) return refused(err::kAccountBanned);
    if (s->state != 0) return refused(err::kKickedOff);
    if (c.now - s->lastSeen >= cfg.sessionTouchSeconds) {
        if (!write) return {SessionCheck::NeedsWrite, {}};  // the last-seen time must be stored
        c.db.touchSession(digest, c.now);
    }
    // A write locks the player's row before reading anything else of the
    // player, so requests of one player on any process run one after another.
    auto u = write ? c.db.userForUpdate(s->userId) : std::move(joined);
    if (!u) return refused(c.db.healthy() ? err::kNoSession : err::kServerError);
    c.self = std::move(*u);
    c.user = &c.self;
    c.sessionDevice = s->device;
    if (rule.krvos != KrvosKind::None) {
        Fields f(c.value);
        const int64_t id = rule.krvos == KrvosKind::Integer ? f.integer("Krvos", 1, INT64_MAX / 2)
                                                            : f.decimal("Krvos", 1, INT64_MAX / 2);
        if (!f.ok()) return refused(err::kBadRequest);
        if (rule.krvos != KrvosKind::AnyUser && id != u->id) return refused(err::kNotYours);
    }
    return {SessionCheck::Live, {}};
}

bool GameServer::validRequestId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char ch : id) {
        const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

int64_t GameServer::purgeStoredReplies() {
    Lease db(*this);
    if (!db) return -1;
    std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
    if (serialWrites_) writeLock.lock();
    if (!db->begin(true)) return -1;
    const int64_t n = db->purgeRepliesBefore(options_.clock->now() - kReplyRetentionSeconds);
    if (!db->healthy()) {
        db->rollback();
        return -1;
    }
    return db->commit() ? n : -1;
}

GameServer::Reply GameServer::transact(const MessageRule& rule, RequestContext& c, const std::string& digest,
                                       const std::string& requestId) {
    Reply reply;
    reply.key = rule.key;
    bool write = rule.writes;
    const RequestContext fresh = c;
    // A write of a session's player under a request id is carried out once: its answer is stored
    // with it, and a resend finds it (the player's row, locked first, orders the two).
    const bool once = rule.writes && rule.needsSession && !requestId.empty();
    // Every balance this request changes is ledgered under its message and one id: the client's
    // when it gave one, else one drawn only if a balance changes.
    if (once)
        c.db.setLedgerContext(rule.key, requestId, c.now);
    else
        c.db.setLedgerContextDrawn(rule.key, c.now);
    // A read that finds the session due for a touch runs again as a write; a
    // transaction that lost a race (and was rolled back) runs again from the start.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) {
            // What the rolled-back attempt left in the context is gone with it.
            c.user = nullptr;
            c.self = fresh.self;
            c.sessionDevice = fresh.sessionDevice;
            c.newToken = fresh.newToken;
            c.verifiedUserId = fresh.verifiedUserId;
        }
        std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
        if (write && serialWrites_) writeLock.lock();
        if (!beginRidingFailover(c.db, write)) {
            reply.outcome = Outcome::refuse(err::kServerError);
            return reply;
        }
        if (rule.needsSession) {
            SessionCheck check = checkSession(rule, c, digest, write);
            if (check.result != SessionCheck::Live) c.db.rollback();
            if (check.result == SessionCheck::NeedsWrite) {
                write = true;
                continue;
            }
            if (check.result == SessionCheck::Refused) {
                if (c.db.retryable()) continue;
                reply.userId = c.user ? c.user->id : 0;
                reply.outcome = check.refusal;
                return reply;
            }
            reply.userId = c.user->id;
        }
        if (once) {
            std::optional<StoredReply> stored = c.db.storedReply(c.user->id, requestId);
            if (!c.db.healthy()) {
                c.db.rollback();
                if (c.db.retryable() || c.db.serverLost()) continue;
                reply.outcome = Outcome::refuse(err::kServerError);
                return reply;
            }
            if (stored) {
                // The same id on another message is the client's fault; nothing is done either way.
                if (stored->messageKey != rule.key) {
                    c.db.rollback();
                    reply.outcome = Outcome::refuse(err::kBadRequest);
                    return reply;
                }
                // Committed for the session's touch, if the check made one.
                if (!c.db.commit()) {
                    if (c.db.retryable() || c.db.serverLost()) continue;
                    reply.outcome = Outcome::refuse(err::kServerError);
                    return reply;
                }
                reply.outcome = Outcome::success(Json::Value());
                reply.replayed = std::move(stored->answer);
                return reply;
            }
        }
        try {
            reply.outcome = (rules_.get()->*(rule.handler))(c);
        } catch (const std::exception&) {
            reply.outcome = Outcome::refuse(err::kServerError);
        }
        // A refusal read from a failed statement is a storage failure, not the rule's answer.
        if (!c.db.healthy()) {
            c.db.rollback();
            if (c.db.retryable()) continue;
            reply.outcome = Outcome::refuse(err::kServerError);
            return reply;
        }
        if (!reply.outcome.ok) {
            c.db.rollback();
            return reply;
        }
        if (once) {
            c.db.storeReply(c.user->id, requestId, StoredReply{rule.key, answerText(reply.outcome), c.now});
            if (!c.db.healthy()) {
                c.db.rollback();
                if (c.db.retryable() || c.db.serverLost()) continue;
                reply.outcome = Outcome::refuse(err::kServerError);
                return reply;
            }
        }
        if (!c.db.commit()) {
            // Under a request id even a COMMIT whose answer was lost may run again: if it did
            // commit, the next attempt finds its stored reply.
            if (c.db.retryable() || (once && c.db.serverLost())) continue;
            reply.outcome = Outcome::refuse(err::kServerError);
            return reply;
        }
        reply.newToken = c.newToken;
        if (!rule.needsSession) reply.userId = c.verifiedUserId;
        return reply;
    }
    reply.outcome = Outcome::refuse(err::kServerError);
    return reply;
}

bool GameServer::beginRidingFailover(Storage& db, bool write) {
    // While a standby is promoted no database takes the connection; wait for it a
    // bounded time rather than fail every request of the switch.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.config.dbFailoverWaitMs);
    while (!db.begin(write)) {
        if (!db.serverLost() || std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

void GameServer::handleHealth(HttpResponse& res) {
    Lease db(*this);
    auto answers = [&] {
        const bool ok = db && db->begin(false) && db->userCount() >= 0 && db->healthy() && db->commit();
        if (!ok && db) db->rollback();
        return ok;
    };
    // A connection cut by a switch-over is tried once afresh: the check tells whether a
    // database answers now, not whether this pooled connection once did.
    bool ok = answers();
    if (!ok && db && db->serverLost()) ok = answers();
    res.status = ok ? 200 : 503;
    res.setHeader("Cache-Control", "no-store");
    res.body = ok ? "ok\n" : "database unavailable\n";
}

namespace {

// The logon name a login names, when it is one the login could accept.
std::string loginAccount(const Json::Value& value) {
    if (!value.isObject() || !value["ACTS"].isString()) return {};
    std::string a = value["ACTS"].asString();
    // A name over 64 bytes yields an empty string, as a missing or non-text one does, so the
    // throttle is not given arbitrarily long keys.
    return a.size() <= 64 ? a : std::string();
}

}  // namespace

// Asks the throttle about registrations and logins; other rules pass. Null means admitted,
// otherwise the result is the error key to refuse with.
const char* GameServer::admit(const MessageRule& rule, const Json::Value& value, const std::string& address,
                              int64_t now) {
    if (rule.id == GameRules::kRegisterMessageId) return throttle_->beforeRegister(address, now);
    if (rule.id == GameRules::kLoginMessageId) return throttle_->beforeLogin(address, loginAccount(value), now);
    return nullptr;
}

GameServer::Reply GameServer::process(const std::string& key, const Json::Value& value, const std::string& token,
                                      const std::string& address, const std::string& requestId) {
    const MessageRule* rule = GameRules::find(key, value);
    if (!rule) return Reply{Outcome::refuse(err::kUnknownMessage), key, 0, {}, {}};
    const int64_t now = options_.clock->now();
    HashGate::Place place;
    if (rule->pre) {
        // Refused floods cost no hashing; the hashing itself waits for one of a few places.
        if (const char* refusal = admit(*rule, value, address, now)) {
            metrics_.throttled(std::string(rule->id == GameRules::kRegisterMessageId ? "register_" : "login_") + refusal);
            return Reply{Outcome::refuse(refusal), key, 0, {}, {}};
        }
        place = hashGate_.enter(std::chrono::milliseconds(options_.config.hashWaitMs));
        if (!place) return Reply{Outcome::refuse(err::kBusy), key, 0, {}, {}};
    }
    Lease db(*this);
    if (!db) return Reply{Outcome::refuse(err::kBusy), key, 0, {}, {}};
    RequestContext c(*db, now, value);
    if (rule->pre) {
        Outcome o = (rules_.get()->*(rule->pre))(*db, c);
        place.release();
        if (rule->id == GameRules::kLoginMessageId) throttle_->afterLogin(loginAccount(value), o.ok);
        if (!o.ok) return Reply{std::move(o), key, 0, {}, {}};
    }
    const std::string digest = token.empty() ? std::string() : Passwords::tokenDigest(token);
    Reply reply = transact(*rule, c, digest, requestId);
    reply.key = key;
    return reply;
}

// Sets the debug clock from a request header holding microseconds; it does nothing unless a client
// clock was configured. The whole value must be one positive number, and fractions of a second are
// dropped: 1500000 becomes 1.
void GameServer::followClientClock(const HttpRequest& req, const std::string& key) {
    static const std::string header = "x-vesmora-clock";
    if (!options_.clientClock || !req.hasHeader(header)) return;
    const std::string v = req.header(header);
    char* end = nullptr;
    const long long micros = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || micros <= 0) return;
    const int64_t t = micros / 1000000;
    // A login starts a player run's own timeline; within it the clock
    // only moves forward (answers may be handled out of order).
    const MessageRule* rule = GameRules::find(key, Json::Value());
    if (rule && (rule->id == GameRules::kLoginMessageId || rule->id == GameRules::kRegisterMessageId)) {
        options_.clientClock->set(t);
        return;
    }
    int64_t cur = options_.clientClock->now();
    // Ends when the stored time is already t or later, or when the swap succeeds, so of two
    // requests racing here the later time wins.
    while (t > cur && !options_.clientClock->compareAndSet(cur, t)) {
    }
}

void GameServer::handleApi(const HttpRequest& req, HttpResponse& res) {
    auto t0 = std::chrono::steady_clock::now();
    Reply r;
    try {
        std::string key;
        Json::Value value;
        if (!parseEnvelope(req.body, key, value)) {
            followClientClock(req, {});
            r.outcome = Outcome::refuse(err::kBadRequest);
        } else {
            if (key.size() > 32) key = key.substr(0, 32);
            followClientClock(req, key);
            static const std::string idHeader = "x-request-id";
            std::string requestId = req.hasHeader(idHeader) ? req.header(idHeader) : std::string();
            if (!validRequestId(requestId)) requestId.clear();
            r = process(key, value, sessionToken(req), req.remoteAddress, requestId);
        }
    } catch (const std::exception&) {
        r.outcome = Outcome::refuse(err::kServerError);
    }
    const Outcome& o = r.outcome;
    if (!r.newToken.empty())
        res.setHeader("Set-Cookie", std::string(kCookieName) + "=" + r.newToken + "; Path=/; HttpOnly; SameSite=Strict" +
                                        (options_.config.secureCookie ? "; Secure" : ""));
    res.setHeader("Cache-Control", "no-store");
    res.contentType = "application/json; charset=utf-8";
    res.body = r.replayed.empty() ? answerText(o) : r.replayed;

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char line[192];
    std::snprintf(line, sizeof line, "%s user=%lld status=%d%s%s %.2fms%s", r.key.empty() ? "-" : loggable(r.key).c_str(),
                  static_cast<long long>(r.userId), o.ok ? 10000 : statusOf(o.key), o.ok ? "" : " ",
                  o.ok ? "" : o.key, ms, r.replayed.empty() ? "" : " replayed");
    writeLog(std::string_view(line, std::min(std::strlen(line), sizeof line - 1)));
    // Only the protocol's own keys become label values, so a client cannot grow the series.
    const bool known = GameRules::find(r.key, Json::Value()) != nullptr;
    const Metrics::Result result = o.ok ? Metrics::Result::Answered
                                   : (o.key == err::kServerError || o.key == err::kBusy) ? Metrics::Result::Failed
                                                                                          : Metrics::Result::Refused;
    metrics_.request(known ? r.key : "other", result, o.ok ? "" : o.key, ms / 1000.0);
}

namespace {

// Opens `rel` below the folder `root` one component at a time, never following a link,
// so nothing swapped in between a check and the open can lead out of the folder.
int openBeneath(const std::string& root, const std::string& rel) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    size_t pos = 0;
    while (true) {
        const size_t slash = rel.find('/', pos);
        const std::string part = rel.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // Refusing empty parts rejects doubled and trailing slashes, and refusing ".." keeps the
        // walk from climbing out of the folder.
        if (part.empty() || part == "." || part == "..") {
            ::close(dir);
            return -1;
        }
        const bool last = slash == std::string::npos;
        // Each part is opened relative to the folder just opened. Middle parts must be folders;
        // the last is opened non-blocking so that a named pipe cannot hang the worker before the
        // caller checks the file type.
        int next = ::openat(dir, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY));
        ::close(dir);
        // The descriptor returned belongs to the caller. For "a/b.png" the first round opens a and
        // continues, the second opens b.png and returns it.
        if (next < 0 || last) return next;
        dir = next;
        pos = slash + 1;
    }
}

// One "bytes=" range of a file of `size` bytes; false when it is not one satisfiable range.
bool parseRange(const std::string& v, int64_t size, int64_t& from, int64_t& to) {
    static const std::string unit = "bytes=";
    if (v.compare(0, unit.size(), unit) != 0 || v.find(',') != std::string::npos) return false;
    const std::string range = v.substr(unit.size());
    const size_t dash = range.find('-');
    if (dash == std::string::npos) return false;
    int64_t a = 0, b = 0;
    const std::string first = range.substr(0, dash), second = range.substr(dash + 1);
    const bool hasA = parseDecimal(first, a), hasB = parseDecimal(second, b);
    // For 1000 bytes, "bytes=-200" gives 800 to 999. A suffix longer than the file, such as
    // "-5000", is clamped to start at 0.
    if (first.empty() && hasB && b > 0) {  // the last b bytes
        from = std::max<int64_t>(0, size - b);
        to = size - 1;
    } else if (hasA && (second.empty() || (hasB && b >= a))) {
        from = a;
        // An end past the file is pulled back: "bytes=900-2000" of 1000 bytes becomes 900 to 999.
        to = second.empty() ? size - 1 : std::min(b, size - 1);
    } else {
        return false;
    }
    // Rejects an empty file and a start at or past the end, such as "bytes=1000-" for 1000 bytes.
    return size > 0 && from < size && from <= to;
}

}  // namespace

void GameServer::handleFile(const HttpRequest& req, HttpResponse& res, size_t prefixLength,
                            const std::string& root, long long maxBytes) {
    const std::string rel = req.path.substr(prefixLength);
    auto refuse = [&res] {
        res.status = 404;
        res.body = "not found";
    };
    if (rel.empty() || rel.size() > 256 || rel.front() == '/' || rel.find('\\') != std::string::npos ||
        rel.find('\0') != std::string::npos) {
        refuse();
        return;
    }
    const int fd = openBeneath(root, rel);
    if (fd < 0) {
        refuse();
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        refuse();
        return;
    }
    const size_t dot = rel.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : rel.substr(dot);
    res.contentType = ext == ".png"                     ? "image/png"
                      : ext == ".jpg" || ext == ".jpeg" ? "image/jpeg"
                      : ext == ".gif"                   ? "image/gif"
                      : ext == ".webp"                  ? "image/webp"
                      : ext == ".mp4"                   ? "video/mp4"
                      : ext == ".html"                  ? "text/html; charset=utf-8"
                      : ext == ".js"                    ? "text/javascript"
                      : ext == ".wasm"                  ? "application/wasm"
                                                        : "application/octet-stream";
    res.setHeader("Accept-Ranges", "bytes");
    const int64_t size = static_cast<int64_t>(st.st_size);
    // Names the file's version, so a client resuming a download never joins two versions.
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec));
    res.setHeader("ETag", etag);
    // A range asked "if the file is still this version" is answered with the whole file otherwise.
    const bool sameVersion = !req.hasHeader("if-range") || req.header("if-range") == etag;
    if (req.hasHeader("range") && sameVersion) {
        int64_t from = 0, to = 0;
        if (!parseRange(req.header("range"), size, from, to)) {
            // Several ranges are not served: the answer is never more than the file.
            if (req.header("range").find(',') == std::string::npos) {
                ::close(fd);
                res.status = 416;
                res.setHeader("Content-Range", "bytes */" + std::to_string(size));
                res.body.clear();
                return;
            }
        } else {
            res.status = 206;
            res.setHeader("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
            res.file = std::make_shared<HttpResponse::File>(fd, from, to - from + 1);
            return;
        }
    }
    res.file = std::make_shared<HttpResponse::File>(fd, 0, size);
}

}  // namespace vs
