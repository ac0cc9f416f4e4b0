#pragma once

#include "HttpServer.h"
#include "Passwords.h"
#include "Storage.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vs {

// The operator console: server-rendered pages under /console on the admin listener. Operators
// log in with their own accounts (argon2, `vesmora-server admin add NAME`); a session is an
// HttpOnly, SameSite=Strict cookie of its own, and every change carries the session's CSRF token.
// Pages: find a player by id or nickname; a player's profile, houses and ledger (paged); grant or
// take gold, diamonds, power or items with a reason (ledgered); ban and unban; the health figures.
class OperatorConsole {
public:
    // Runs `fn` inside one transaction of a leased connection (`write`: a write transaction);
    // false when the database cannot be reached or the transaction failed.
    using WithStore = std::function<bool(bool write, const std::function<bool(Storage&)>& fn)>;
    using Log = std::function<void(const std::string&)>;

    OperatorConsole(const Passwords& passwords, WithStore withStore, Log log, std::function<int64_t()> now,
                    bool secureCookie);

    // True when the request is the console's (its path starts with /console).
    bool handle(const HttpRequest& req, HttpResponse& res);
    // The health block the front page shows: text lines from the owner.
    void setHealth(std::function<std::string()> health) { health_ = std::move(health); }

    static constexpr const char* kCookieName = "VSOP";
    static constexpr int64_t kSessionSeconds = 8 * 3600;

private:
    struct Session {
        std::string name;
        std::string csrf;
        int64_t expires = 0;
    };
    using Form = std::map<std::string, std::string>;

    void loginPage(HttpResponse& res, const std::string& message);
    void login(const Form& f, HttpResponse& res);
    void home(const Session& s, HttpResponse& res);
    void find(const Session& s, const std::string& q, HttpResponse& res);
    void player(const Session& s, int64_t id, int64_t page, HttpResponse& res, const std::string& message);
    void grant(const Session& s, const Form& f, HttpResponse& res);
    void ban(const Session& s, const Form& f, HttpResponse& res);
    bool sessionOf(const HttpRequest& req, Session& out);
    void page(HttpResponse& res, const std::string& title, const std::string& body, const Session* s);

    const Passwords& passwords_;
    WithStore withStore_;
    Log log_;
    std::function<int64_t()> now_;
    bool secureCookie_;
    std::function<std::string()> health_;
    std::mutex mutex_;
    std::map<std::string, Session> sessions_;  // by the digest of the cookie's token
};

}  // namespace vs
