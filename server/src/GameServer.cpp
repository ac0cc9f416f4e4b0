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

Outcome GameServer::process(const std::string& body, const std::string& token, std::string& key, int64_t& userId,
                            std::string& newToken) {
    Json::Value value;
    if (!parseEnvelope(body, key, value)) {
        key = "-";
        return Outcome::refuse(err::kBadRequest);
    }
    if (key.size() > 32) key = key.substr(0, 32);
    const MessageSpec* rule = GameRules::find(key, value);
    if (!rule) return Outcome::refuse(err::kUnknownMessage);

    Lease db(*this);
    const int64_t now = options_.clock->now();
    RequestContext c(*db, now, value);
    if (rule->pre) {
        Outcome o = (rules_.get()->*(rule->pre))(*db, c);
        if (!o.ok) return o;
    }
    const GameConfig& cfg = options_.config;
    const std::string digest = token.empty() ? std::string() : Passwords::tokenDigest(token);
    bool write = rule->writes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_lock<std::mutex> writeLock(writeMutex_, std::defer_lock);
        if (write) writeLock.lock();
        if (!db->begin(write)) return Outcome::refuse(err::kServerError);

        Outcome refusal;
        bool refused = false;
        bool retry = false;
        if (rule->needsSession) {
            auto s = digest.empty() ? std::nullopt : db->sessionByDigest(digest);
            if (!s || now - s->lastSeen > cfg.sessionIdleSeconds) {
                refusal = Outcome::refuse(err::kNoSession);
                refused = true;
            } else if (s->state != 0) {
                refusal = Outcome::refuse(err::kKickedOff);
                refused = true;
            } else if (now - s->lastSeen >= cfg.sessionTouchSeconds && !write) {
                retry = true;  // the session's last-seen time needs a write
            } else {
                if (now - s->lastSeen >= cfg.sessionTouchSeconds) db->touchSession(digest, now);
                auto u = db->userById(s->userId);
                if (!u) {
                    refusal = Outcome::refuse(err::kNoSession);
                    refused = true;
                } else {
                    c.self = *u;
                    c.user = &c.self;
                    c.sessionDevice = s->device;
                    userId = u->id;
                    Fields f(value);
                    if (rule->krvos == KrvosKind::Text || rule->krvos == KrvosKind::AnyUser) {
                        int64_t id = f.decimal("Krvos", 1, INT64_MAX / 2);
                        if (!f.ok()) {
                            refusal = Outcome::refuse(err::kBadRequest);
                            refused = true;
                        } else if (rule->krvos == KrvosKind::Text && id != u->id) {
                            refusal = Outcome::refuse(err::kNotYours);
                            refused = true;
                        }
                    } else if (rule->krvos == KrvosKind::Integer) {
                        int64_t id = f.integer("Krvos", 1, INT64_MAX / 2);
                        if (!f.ok()) {
                            refusal = Outcome::refuse(err::kBadRequest);
                            refused = true;
                        } else if (id != u->id) {
                            refusal = Outcome::refuse(err::kNotYours);
                            refused = true;
                        }
                    }
                }
            }
        }
        if (retry) {
            db->rollback();
            write = true;
            continue;
        }
        if (refused) {
            db->rollback();
            return refusal;
        }
        Outcome o;
        try {
            o = (rules_.get()->*(rule->handler))(c);
        } catch (const std::exception&) {
            o = Outcome::refuse(err::kServerError);
        }
        if (!o.ok) {
            db->rollback();
            return o;
        }
        if (!db->commit()) return Outcome::refuse(err::kServerError);
        newToken = c.newToken;
        if (!rule->needsSession) userId = c.verifiedUserId;
        return o;
    }
    return Outcome::refuse(err::kServerError);
}

void GameServer::handleApi(const httplib::Request& req, httplib::Response& res) {
    auto t0 = std::chrono::steady_clock::now();
    std::string key;
    int64_t userId = 0;
    std::string newToken;
    if (options_.clientClock && req.has_header(kClientClockHeader)) {
        const std::string v = req.get_header_value(kClientClockHeader);
        char* end = nullptr;
        const long long micros = std::strtoll(v.c_str(), &end, 10);
        if (!v.empty() && *end == '\0' && micros > 0) {
            const int64_t t = micros / 1000000;
            // A login starts a player run's own timeline; within it the clock
            // only moves forward (answers may be handled out of order).
            if (req.body.find("KRV_00001102") != std::string::npos ||
                req.body.find("KRV_00001144") != std::string::npos) {
                options_.clientClock->set(t);
            } else {
                int64_t cur = options_.clientClock->now();
                while (t > cur && !options_.clientClock->compareAndSet(cur, t)) {
                }
            }
        }
    }
    Outcome o;
    try {
        o = process(req.body, sessionToken(req), key, userId, newToken);
    } catch (const std::exception&) {
        o = Outcome::refuse(err::kServerError);
    }
    if (!newToken.empty())
        res.set_header("Set-Cookie", std::string(kCookieName) + "=" + newToken + "; Path=/; HttpOnly; SameSite=Strict");
    res.set_header("Cache-Control", "no-store");
    res.set_content(answerText(o), "application/json; charset=utf-8");

    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char line[192];
    std::snprintf(line, sizeof line, "%s user=%lld status=%d%s%s %.2fms", key.empty() ? "-" : key.c_str(),
                  static_cast<long long>(userId), o.ok ? 10000 : statusOf(o.key), o.ok ? "" : " ",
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
