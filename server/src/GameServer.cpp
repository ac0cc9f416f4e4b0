#include "GameServer.h"

#include "ErrorKeys.h"
#include "SqliteStorage.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vs {

namespace fs = std::filesystem;

class GameServer::Lease {
public:
    explicit Lease(GameServer& s) : server_(s), db_(s.acquire()) {}
    ~Lease() { server_.release(std::move(db_)); }
    Storage& operator*() { return *db_; }
    Storage* operator->() { return db_.get(); }

private:
    GameServer& server_;
    std::unique_ptr<Storage> db_;
};

GameServer::GameServer(ServerOptions options)
    : options_(std::move(options)), passwords_(options_.config.pwhashOpsLimit, options_.config.pwhashMemLimit) {
    if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
    uint64_t seed = options_.seed;
    if (seed == 0) seed = (static_cast<uint64_t>(Passwords::randomBelow(0xFFFFFFFFu)) << 32) | Passwords::randomBelow(0xFFFFFFFFu);
    rules_ = std::make_unique<GameRules>(options_.config, passwords_, seed);
}

GameServer::~GameServer() {
    stop();
}

std::unique_ptr<Storage> GameServer::acquire() {
    std::unique_lock<std::mutex> lock(poolMutex_);
    poolCv_.wait(lock, [this] { return !pool_.empty(); });
    auto s = std::move(pool_.back());
    pool_.pop_back();
    return s;
}

void GameServer::release(std::unique_ptr<Storage> s) {
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        pool_.push_back(std::move(s));
    }
    poolCv_.notify_one();
}

void GameServer::writeLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    if (options_.log) {
        options_.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
}

bool GameServer::start(std::string& error) {
    if (!Passwords::init()) {
        error = "libsodium failed to initialise";
        return false;
    }
    for (int i = 0; i < std::max(1, options_.connections); ++i) {
        auto db = SqliteStorage::open(options_.dbPath, error);
        if (!db) return false;
        pool_.push_back(std::move(db));
    }
    {
        Lease db(*this);
        if (!db->begin(true)) {
            error = "cannot write the database";
            return false;
        }
        rules_->seedIfEmpty(*db, options_.clock->now());
        if (!db->commit()) {
            error = "cannot seed the database";
            return false;
        }
    }

    http_ = std::make_unique<httplib::Server>();
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(options_.config.maxBodyBytes);
    http_->set_keep_alive_max_count(1000000);
    http_->set_keep_alive_timeout(60);
    int threads = std::max(4, options_.threads);
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http_->Post("/API.asmx/AnchorAPI", [this](const httplib::Request& req, httplib::Response& res) { handleApi(req, res); });
    http_->Get(R"(/images/(.+))", [this](const httplib::Request& req, httplib::Response& res) { handleImage(req, res); });
    http_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // An oversized request still gets an answer the game can show.
        if (res.status == 413 && req.path == "/API.asmx/AnchorAPI") {
            res.status = 200;
            res.set_content(answerText(Outcome::refuse(err::kBodyTooLarge)), "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));

    if (options_.port == 0) {
        port_ = http_->bind_to_any_port(options_.host);
        if (port_ <= 0) {
            error = "cannot bind " + options_.host;
            return false;
        }
    } else {
        if (!http_->bind_to_port(options_.host, options_.port)) {
            error = "cannot bind " + options_.host + ":" + std::to_string(options_.port);
            return false;
        }
        port_ = options_.port;
    }
    return true;
}

void GameServer::run() {
    if (http_) http_->listen_after_bind();
}

void GameServer::runInBackground() {
    // The socket already listens after start(), so clients may connect at once.
    thread_ = std::thread([this] { run(); });
}

void GameServer::stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

namespace {

std::string sessionToken(const httplib::Request& req) {
    auto range = req.headers.equal_range("Cookie");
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
                if (token.size() <= 128) return token;
            }
            pos = end + 1;
        }
    }
    return {};
}

}  // namespace

GameServer::SessionCheck GameServer::checkSession(const MessageSpec& rule, RequestContext& c, const std::string& digest,
                                                  bool write) const {
    const GameConfig& cfg = options_.config;
    auto refused = [](const char* key) { return SessionCheck{SessionCheck::Refused, Outcome::refuse(key)}; };
    auto s = digest.empty() ? std::nullopt : c.db.sessionByDigest(digest);
    if (!s || c.now - s->lastSeen > cfg.sessionIdleSeconds) return refused(err::kNoSession);
    if (s->state != 0) return refused(err::kKickedOff);
    if (c.now - s->lastSeen >= cfg.sessionTouchSeconds) {
        if (!write) return {SessionCheck::NeedsWrite, {}};  // the last-seen time must be stored
        c.db.touchSession(digest, c.now);
    }
    auto u = c.db.userById(s->userId);
    if (!u) return refused(err::kNoSession);
    c.self = *u;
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

GameServer::Reply GameServer::transact(const MessageSpec& rule, RequestContext& c, const std::string& digest) {
    Reply reply;
    reply.key = rule.key;
    bool write = rule.writes;
    // A read that finds the session due for a touch runs again as a write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
        if (write) writeLock.lock();
        if (!c.db.begin(write)) {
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
                reply.userId = c.user ? c.user->id : 0;
                reply.outcome = check.refusal;
                return reply;
            }
            reply.userId = c.user->id;
        }
        try {
            reply.outcome = (rules_.get()->*(rule.handler))(c);
        } catch (const std::exception&) {
            reply.outcome = Outcome::refuse(err::kServerError);
        }
        if (!reply.outcome.ok) {
            c.db.rollback();
            return reply;
        }
        if (!c.db.commit()) {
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

GameServer::Reply GameServer::process(const std::string& key, const Json::Value& value, const std::string& token) {
    const MessageSpec* rule = GameRules::find(key, value);
    if (!rule) return Reply{Outcome::refuse(err::kUnknownMessage), key, 0, {}};
    Lease db(*this);
    RequestContext c(*db, options_.clock->now(), value);
    if (rule->pre) {
        Outcome o = (rules_.get()->*(rule->pre))(*db, c);
        if (!o.ok) return Reply{std::move(o), key, 0, {}};
    }
    const std::string digest = token.empty() ? std::string() : Passwords::tokenDigest(token);
    Reply reply = transact(*rule, c, digest);
    reply.key = key;
    return reply;
}

void GameServer::followClientClock(const httplib::Request& req, const std::string& key) {
    if (!options_.clientClock || !req.has_header(kClientClockHeader)) return;
    const std::string v = req.get_header_value(kClientClockHeader);
    char* end = nullptr;
    const long long micros = std::strtoll(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || micros <= 0) return;
    const int64_t t = micros / 1000000;
    // A login starts a player run's own timeline; within it the clock
    // only moves forward (answers may be handled out of order).
    const MessageSpec* rule = GameRules::find(key, Json::Value());
    if (rule && (rule->id == GameRules::kLoginMessageId || rule->id == GameRules::kRegisterMessageId)) {
        options_.clientClock->set(t);
        return;
    }
    int64_t cur = options_.clientClock->now();
    while (t > cur && !options_.clientClock->compareAndSet(cur, t)) {
    }
}

void GameServer::handleApi(const httplib::Request& req, httplib::Response& res) {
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
            r = process(key, value, sessionToken(req));
        }
    } catch (const std::exception&) {
        r.outcome = Outcome::refuse(err::kServerError);
    }
    const Outcome& o = r.outcome;
    if (!r.newToken.empty())
        res.set_header("Set-Cookie", std::string(kCookieName) + "=" + r.newToken + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_content(answerText(o), "application/json; charset=utf-8");

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char line[192];
    std::snprintf(line, sizeof line, "%s user=%lld status=%d%s%s %.2fms", r.key.empty() ? "-" : r.key.c_str(),
                  static_cast<long long>(r.userId), o.ok ? 10000 : statusOf(o.key), o.ok ? "" : " ",
                  o.ok ? "" : o.key, ms);
    writeLog(line);
}

void GameServer::handleImage(const httplib::Request& req, httplib::Response& res) {
    std::string rel = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    auto refuse = [&res] {
        res.status = 404;
        res.set_content("not found", "text/plain");
    };
    if (rel.empty() || rel.size() > 256 || rel.front() == '/' || rel.find('\\') != std::string::npos ||
        rel.find('\0') != std::string::npos) {
        refuse();
        return;
    }
    for (const auto& part : fs::path(rel)) {
        if (part == ".." || part == "." || part.empty()) {
            refuse();
            return;
        }
    }
    std::error_code ec;
    fs::path root = fs::canonical(options_.imagesDir, ec);
    if (ec) {
        refuse();
        return;
    }
    fs::path file = fs::canonical(root / rel, ec);
    if (ec || !fs::is_regular_file(file, ec)) {
        refuse();
        return;
    }
    // Symbolic links must not lead out of the folder either.
    auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (r != root.end()) {
        refuse();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    std::string ext = file.extension().string();
    const char* type = ext == ".png"                     ? "image/png"
                       : ext == ".jpg" || ext == ".jpeg" ? "image/jpeg"
                       : ext == ".gif"                   ? "image/gif"
                       : ext == ".webp"                  ? "image/webp"
                                                         : "application/octet-stream";
    res.set_content(data.str(), type);
}

}  // namespace vs
