/*
 * Serves the operators' HTML console under /console: logging in, finding and viewing a player,
 * granting or taking goods, and banning. handle() is the entry; it sets the common headers, finds
 * the session, checks the form token of a POST and picks the method for the path. Sessions live in
 * sessions_, guarded by mutex_ and keyed by the digest of the cookie's token. Database work runs
 * in callbacks given to withStore_, and page() wraps the HTML built from the results. grant() and
 * ban() end in a redirect to the player's page, which shows their outcome.
 */
#include "OperatorConsole.h"

#include "Protocol.h"

#include <sodium.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace vs {

namespace {

// Both kinds of quote are replaced because the result also goes into quoted attributes. The input
// is walked once, so an ampersand added by a replacement is not replaced again.
std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Reads a POST body or a query string alike. Pairs are split before they are decoded, so an
// escaped separator inside a value does not cut it. A piece without an equals sign is dropped, and
// of a repeated name the last value stays.
std::map<std::string, std::string> parseForm(const std::string& body) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // The last pair sets amp to the size, so pos ends one past it and the loop stops. An empty
    // body makes one pass that stores nothing.
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) amp = body.size();
        const std::string pair = body.substr(pos, amp - pos);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) out[percentDecode(pair.substr(0, eq))] = percentDecode(pair.substr(eq + 1));
        pos = amp + 1;
    }
    return out;
}

// Walks the Cookie headers and returns the first match, or an empty string. The prefix includes
// the equals sign, so looking for ab does not match abc=1, and the value may hold further equals
// signs.
std::string cookieValue(const HttpRequest& req, const std::string& name) {
    auto range = req.headers.equal_range("cookie");
    const std::string prefix = name + "=";
    for (auto it = range.first; it != range.second; ++it) {
        std::istringstream parts(it->second);
        std::string part;
        while (std::getline(parts, part, ';')) {
            const size_t b = part.find_first_not_of(' ');
            if (b != std::string::npos && part.compare(b, prefix.size(), prefix) == 0) return part.substr(b + prefix.size());
        }
    }
    return {};
}

// A missing field and an empty one look the same to the callers, which refuse or default both
// alike.
std::string field(const std::map<std::string, std::string>& f, const char* key) {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

// Eighteen characters always fit in 64 bits, so strtoll cannot overflow. Empty text needs its own
// test, since strtoll would stop at its end and look successful. A sign is accepted. On false, out
// may already have changed: 12x leaves 12 there, while empty or overlong text leaves it untouched.
bool toInt(const std::string& s, int64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return *end == '\0';
}

// sodium_memcmp takes one length for both sides, so the sizes are compared first; its time does
// not depend on where the bytes differ. Two empty strings do not match, so a missing field never
// equals an unset secret.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 from giving a negative index into the hex digits. A
    // space, 0x20, becomes %20.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void redirect(HttpResponse& res, const std::string& to) {
    // 303 makes the browser fetch the target with GET, so reloading the page after a grant does
    // not send the form again.
    res.status = 303;
    res.setHeader("Location", to);
}

// Served under its own path because the Content-Security-Policy set in handle() lets no inline
// style through.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:.2em .5em;text-align:left}th{background:#eee}"
    ".msg{background:#ffd;padding:.5em}form{margin:.5em 0}nav a{margin-right:1em}nav form{display:inline}";

}  // namespace

OperatorConsole::OperatorConsole(const Passwords& passwords, WithStore withStore, Log log,
                                 std::function<int64_t()> now, bool secureCookie)
    : passwords_(passwords), withStore_(std::move(withStore)), log_(std::move(log)), now_(std::move(now)),
      secureCookie_(secureCookie) {}

// The title is escaped here, but body is inserted as it is, so callers must escape the text they
// put in it. The status is set to 200, so a caller that wants another one sets it after this call.
// A null session leaves out the navigation, whose logout form needs the session's token.
void OperatorConsole::page(HttpResponse& res, const std::string& title, const std::string& body, const Session* s) {
    std::ostringstream o;
    o << "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << esc(title)
      << " · Vesmora console</title><link rel=\"stylesheet\" href=\"/console/style.css\"></head><body>";
    if (s)
        o << "<nav><a href=\"/console\">Find a player</a><form method=\"post\" action=\"/console/logout\">"
             "<input type=\"hidden\" name=\"csrf\" value=\""
          << esc(s->csrf) << "\"><button>Log out " << esc(s->name) << "</button></form></nav>";
    o << "<h1>" << esc(title) << "</h1>" << body << "</body></html>";
    res.status = 200;
    res.contentType = "text/html; charset=utf-8";
    res.body = o.str();
}

bool OperatorConsole::sessionOf(const HttpRequest& req, Session& out) {
    const std::string token = cookieValue(req, kCookieName);
    if (token.empty() || token.size() > 128) return false;
    // Only the digest is looked up and stored, so the session table never holds a value that could
    // be sent as a cookie.
    const std::string digest = Passwords::tokenDigest(token);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(digest);
    if (it == sessions_.end()) return false;
    // The end of a session is fixed at login and use does not extend it. One that expires exactly
    // now is already over.
    if (it->second.expires <= now_()) {
        sessions_.erase(it);
        return false;
    }
    // Copied while the lock is held, so the request can go on using its session even if another
    // thread erases the entry.
    out = it->second;
    return true;
}

bool OperatorConsole::handle(const HttpRequest& req, HttpResponse& res) {
    const std::string& path = req.path;
    // False tells the caller that the path belongs to someone else, with the response untouched.
    // The slash in the prefix keeps a path like /consoles out.
    if (path != "/console" && path.rfind("/console/", 0) != 0) return false;
    res.setHeader("Cache-Control", "no-store");
    // The pages may load nothing but a stylesheet of their own origin, send forms only there, and
    // not be framed. A script or inline style added to a page would not run or apply until this is
    // changed.
    res.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'self'; form-action 'self'; frame-ancestors 'none'");
    res.setHeader("X-Frame-Options", "DENY");
    res.setHeader("X-Content-Type-Options", "nosniff");
    res.setHeader("Referrer-Policy", "no-referrer");
    // Answered before the session check, because the login page needs it too.
    if (path == "/console/style.css") {
        res.contentType = "text/css";
        res.body = kStyle;
        return true;
    }
    const bool post = req.method == "POST";
    // Any method other than POST is handled as a read: it takes its fields from the query and
    // reaches only the routes that change nothing.
    const Form form = post ? parseForm(req.body) : parseForm(req.query);
    // Must come before the session check, since whoever logs in has no session yet.
    if (path == "/console/login" && post) {
        login(form, res);
        return true;
    }
    Session s;
    if (!sessionOf(req, s)) {
        // A form sent after the session ran out is not carried out or kept; the operator has to
        // log in and send it again. Other requests get the login page in place of the one asked
        // for.
        if (post) {
            res.status = 403;
            res.body = "log in first";
        } else {
            loginPage(res, "");
        }
        return true;
    }
    if (post) {
        // Checked once, ahead of the routes, so grant, ban and logout are all covered and a new
        // POST route would be as well. The browser sends the cookie by itself, while this token
        // has to come from a page of the session.
        if (!sameSecret(field(form, "csrf"), s.csrf)) {
            res.status = 403;
            res.body = "the form's token does not match this session";
            return true;
        }
    }
    if (path == "/console" && !post) {
        home(s, res);
    } else if (path == "/console/find" && !post) {
        find(s, field(form, "q"), res);
    } else if (path == "/console/player" && !post) {
        int64_t id = 0, pg = 0;
        // The result is ignored because the page number is optional: without it pg stays 0. The id
        // is required, and a bad one leads back to the search page.
        toInt(field(form, "page"), pg);
        if (!toInt(field(form, "id"), id)) {
            redirect(res, "/console");
            return true;
        }
        player(s, id, std::max<int64_t>(0, pg), res, field(form, "msg"));
    } else if (path == "/console/grant" && post) {
        grant(s, form, res);
    } else if (path == "/console/ban" && post) {
        ban(s, form, res);
    } else if (path == "/console/logout" && post) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Removing the entry ends the session on the server, even if the browser keeps the cookie.
        // The cookie below needs the same name and path as the one login() set, or the browser
        // would not replace it.
        sessions_.erase(Passwords::tokenDigest(cookieValue(req, kCookieName)));
        res.setHeader("Set-Cookie", std::string(kCookieName) + "=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict");
        redirect(res, "/console");
        log_("console: " + s.name + " logged out");
    } else {
        res.status = 404;
        res.body = "not found";
    }
    return true;
}

void OperatorConsole::loginPage(HttpResponse& res, const std::string& message) {
    std::string body;
    if (!message.empty()) body += "<p class=\"msg\">" + esc(message) + "</p>";
    // The field names must match those login() reads. There is no form token here because no
    // session exists to compare it with.
    body +=
        "<form method=\"post\" action=\"/console/login\"><label>Name <input name=\"name\" id=\"name\" "
        "autocomplete=\"username\"></label> <label>Password <input type=\"password\" name=\"password\" "
        "id=\"password\" autocomplete=\"current-password\"></label> <button id=\"login\">Log in</button></form>";
    page(res, "Log in", body, nullptr);
}

void OperatorConsole::login(const Form& f, HttpResponse& res) {
    const std::string name = field(f, "name"), password = field(f, "password");
    // Stays empty when the name is missing, too long, unknown, or could not be looked up. verify()
    // then works on the dummy hash, and the emptiness test after it refuses even a password that
    // fits the dummy. Putting that test first would skip the hashing and let the timing tell which
    // names exist.
    std::string hash;
    if (!name.empty() && name.size() <= 64)
        withStore_(false, [&](Storage& db) {
            hash = db.operatorHash(name);
            return true;
        });
    // An unknown name costs what a wrong password does.
    const bool right = Passwords::verify(hash.empty() ? passwords_.dummyHash() : hash, password) && !hash.empty();
    if (!right) {
        log_("console: refused a login as \"" + name.substr(0, 64) + "\"");
        res.status = 403;
        loginPage(res, "Wrong name or password.");
        // loginPage() goes through page(), which set the status to 200, so it has to be set again
        // here.
        res.status = 403;
        return;
    }
    const std::string token = Passwords::randomHex(32);
    // The cookie's token and the form token are drawn separately, so the one written into the
    // pages does not reveal the other.
    Session s{name, Passwords::randomHex(16), now_() + kSessionSeconds};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // sessionOf() drops an expired session only when its cookie comes back. This pass at each
        // login removes those whose browser never returned, which would otherwise pile up.
        for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second.expires <= now_() ? sessions_.erase(it) : std::next(it);
        sessions_[Passwords::tokenDigest(token)] = s;
    }
    // HttpOnly hides the token from scripts, and SameSite=Strict keeps it off requests that start
    // on other sites. Secure is optional because a browser does not store such a cookie from an
    // ordinary plain HTTP address.
    res.setHeader("Set-Cookie", std::string(kCookieName) + "=" + token + "; Path=/console; HttpOnly; SameSite=Strict" +
                                    (secureCookie_ ? "; Secure" : ""));
    redirect(res, "/console");
    log_("console: " + name + " logged in");
}

void OperatorConsole::home(const Session& s, HttpResponse& res) {
    std::string body =
        "<form method=\"get\" action=\"/console/find\"><label>Player id or nickname <input name=\"q\" id=\"q\">"
        "</label> <button id=\"find\">Find</button></form>";
    // The server section appears only when a health callback is set; its text is escaped like any
    // other.
    if (health_) body += "<h2>Server</h2><pre>" + esc(health_()) + "</pre>";
    page(res, "Find a player", body, &s);
}

void OperatorConsole::find(const Session& s, const std::string& q, HttpResponse& res) {
    std::vector<UserRow> found;
    int64_t id = 0;
    const bool ok = withStore_(false, [&](Storage& db) {
        // A number may be a player id, a game id or a nickname, so all three are tried, the id
        // first. When the id and the game id lead to the same player, the row is added once.
        if (toInt(q, id)) {
            if (auto u = db.userById(id)) found.push_back(*u);
            // The game id is an int, so a larger number is not narrowed into the id of some other
            // player.
            if (id <= INT32_MAX)
                if (auto u = db.userByGameId(static_cast<int>(id)); u && (found.empty() || found[0].id != u->id))
                    found.push_back(*u);
        }
        if (!q.empty())
            for (const UserRow& u : db.usersByNickname(q, 50)) found.push_back(u);
        return true;
    });
    std::ostringstream o;
    if (!ok) o << "<p class=\"msg\">The database does not answer.</p>";
    o << "<table id=\"found\"><tr><th>Id</th><th>Game id</th><th>Nickname</th><th>Gold</th><th>Diamonds</th></tr>";
    for (const UserRow& u : found)
        o << "<tr><td><a href=\"/console/player?id=" << u.id << "\">" << u.id << "</a></td><td>" << u.gameId
          << "</td><td>" << esc(u.nickName) << "</td><td>" << u.gold << "</td><td>" << u.diamonds << "</td></tr>";
    o << "</table>";
    if (found.empty()) o << "<p>No player matches.</p>";
    // The query goes in unescaped because page() escapes the title.
    page(res, "Players matching \"" + q + "\"", o.str(), &s);
}

void OperatorConsole::player(const Session& s, int64_t id, int64_t pg, HttpResponse& res, const std::string& message) {
    constexpr int64_t kRows = 50;
    std::optional<UserRow> u;
    std::vector<HouseRow> houses;
    std::vector<std::pair<int, int>> bag;
    std::vector<LedgerRow> ledger;
    int64_t friends = 0;
    bool banned = false;
    withStore_(false, [&](Storage& db) {
        u = db.userById(id);
        // A missing player is no failure of the store, so this returns true and leaves u empty,
        // which is tested after the call.
        if (!u) return true;
        houses = db.housesOf(id);
        bag = db.bagOf(id);
        friends = db.friendCount(id);
        banned = db.isBanned(id);
        // Asks for one ledger row more than is shown, to learn whether an older page exists
        // without counting. Page 2 starts at row 100 and asks for 51.
        ledger = db.ledgerOf(id, pg * kRows, kRows + 1);
        return true;
    });
    if (!u) {
        page(res, "No such player", "<p>Player " + std::to_string(id) + " does not exist.</p>", &s);
        // Set after page(), which would put it back to 200.
        res.status = 404;
        return;
    }
    std::ostringstream o;
    // The text comes from the msg field of the query, where grant() and ban() put their outcome,
    // so it is escaped like other input.
    if (!message.empty()) o << "<p class=\"msg\" id=\"msg\">" << esc(message) << "</p>";
    o << "<table id=\"profile\"><tr><th>Id</th><td>" << u->id << "</td></tr><tr><th>Game id</th><td>" << u->gameId
      << "</td></tr><tr><th>Nickname</th><td>" << esc(u->nickName) << "</td></tr><tr><th>Gender</th><td>"
      << (u->gender ? "girl" : "boy") << "</td></tr><tr><th>Gold</th><td id=\"gold\">" << u->gold
      << "</td></tr><tr><th>Diamonds</th><td id=\"diamonds\">" << u->diamonds << "</td></tr><tr><th>Power</th><td id=\"power\">"
      << u->power << "</td></tr><tr><th>Friends</th><td>" << friends << "</td></tr><tr><th>Banned</th><td id=\"banned\">"
      << (banned ? "yes" : "no") << "</td></tr></table>";
    o << "<h2>Houses</h2><table><tr><th>Slot</th><th>Level</th><th>Decoration</th><th>Operation</th></tr>";
    for (const HouseRow& h : houses)
        o << "<tr><td>" << h.slot << "</td><td>" << h.level << "</td><td>" << h.type << "</td><td>" << h.opType << "</td></tr>";
    o << "</table><h2>Bag</h2><table><tr><th>Item</th><th>Count</th></tr>";
    for (const auto& [item, count] : bag) o << "<tr><td>" << item << "</td><td>" << count << "</td></tr>";
    o << "</table>";
    // Both forms below need these two fields: the token that handle() compares, and the id of the
    // player to change.
    const std::string csrf = "<input type=\"hidden\" name=\"csrf\" value=\"" + esc(s.csrf) + "\">"
                             "<input type=\"hidden\" name=\"id\" value=\"" + std::to_string(id) + "\">";
    o << "<h2>Grant or take</h2><form method=\"post\" action=\"/console/grant\">" << csrf
      << "<select name=\"kind\" id=\"kind\"><option>gold</option><option>diamonds</option><option>power</option>"
         "<option>item</option></select> <label>Item <input name=\"item\" size=\"4\" value=\"0\"></label> "
         "<label>Amount <input name=\"amount\" id=\"amount\" size=\"8\"></label> <label>Reason <input name=\"reason\" "
         "id=\"reason\" size=\"30\"></label> <button id=\"grant\">Apply</button></form>";
    // The hidden field asks for the opposite of the present state, so the one button bans or
    // unbans. It holds the state as of when the page was built.
    o << "<h2>Ban</h2><form method=\"post\" action=\"/console/ban\">" << csrf << "<input type=\"hidden\" name=\"ban\" value=\""
      << (banned ? "0" : "1") << "\"><label>Reason <input name=\"reason\" id=\"ban-reason\" size=\"30\"></label> <button id=\"ban\">"
      << (banned ? "Unban" : "Ban") << "</button></form>";
    o << "<h2>Ledger</h2><table id=\"ledger\"><tr><th>Time</th><th>Kind</th><th>Item</th><th>Amount</th><th>After</th>"
         "<th>Reason</th><th>Request</th></tr>";
    for (size_t i = 0; i < ledger.size() && i < static_cast<size_t>(kRows); ++i) {
        const LedgerRow& l = ledger[i];
        o << "<tr><td>" << l.at << "</td><td>" << esc(l.kind) << "</td><td>" << l.item << "</td><td>" << l.amount
          << "</td><td>" << l.balance << "</td><td>" << esc(l.reason) << "</td><td>" << esc(l.requestId) << "</td></tr>";
    }
    o << "</table>";
    if (pg > 0) o << "<a href=\"/console/player?id=" << id << "&amp;page=" << pg - 1 << "\">Newer</a> ";
    // With 51 rows read, 50 are shown and the link appears; with 50 or fewer this is the last
    // page.
    if (ledger.size() > static_cast<size_t>(kRows))
        o << "<a id=\"older\" href=\"/console/player?id=" << id << "&amp;page=" << pg + 1 << "\">Older</a>";
    page(res, "Player " + std::to_string(id) + " · " + u->nickName, o.str(), &s);
}

void OperatorConsole::grant(const Session& s, const Form& f, HttpResponse& res) {
    int64_t id = 0, amount = 0, item = 0;
    const std::string kind = field(f, "kind"), reason = field(f, "reason").substr(0, 200);
    // A bad item number is not an error yet, since the other kinds ignore it; it is tested below
    // only when the kind is item.
    toInt(field(f, "item"), item);
    std::string outcome;
    // A negative amount takes away. The limit of a thousand million in either direction applies to
    // all kinds.
    if (!toInt(field(f, "id"), id) || !toInt(field(f, "amount"), amount) || amount == 0 || std::llabs(amount) > 1000000000) {
        outcome = "Give a whole, non-zero amount.";
    } else if (reason.empty()) {
        outcome = "Give a reason.";
    } else if (kind != "gold" && kind != "diamonds" && kind != "power" && !(kind == "item" && item > 0)) {
        outcome = "Choose gold, diamonds, power, or an item with its id.";
    } else {
        // Kept apart from the result of withStore_ to tell three outcomes from each other: the
        // store failed or the player is missing, the balance did not allow the change, or it was
        // made.
        bool applied = false;
        const bool ok = withStore_(true, [&](Storage& db) {
            // Set before the first write, so the operator's name and reason are in place when the
            // balance changes.
            db.setLedgerContextDrawn("operator " + s.name + ": " + reason, now_());
            auto u = db.userForUpdate(id);
            // Tested before the branches, so an item grant to a player who does not exist stops
            // here too.
            if (!u) return false;
            if (kind == "item") {
                // The sum is made in 64 bits and tested before it is narrowed: 2000000000 plus
                // 1000000000 is seen as too large and does not wrap. Returning true with nothing
                // written leaves applied false.
                const int64_t count = db.bagCount(id, static_cast<int>(item)) + amount;
                if (count < 0 || count > INT32_MAX) return true;
                db.setBagCount(id, static_cast<int>(item), static_cast<int>(count));
            } else {
                const int64_t v = kind == "gold" ? u->gold : kind == "diamonds" ? u->diamonds : u->power;
                // With 30 gold and an amount of -50 the result would be -20, so nothing is
                // written. Power is stored as an int and so has an upper bound as well.
                if (v + amount < 0 || (kind == "power" && v + amount > INT32_MAX)) return true;
                if (kind == "gold") u->gold = v + amount;
                if (kind == "diamonds") u->diamonds = v + amount;
                if (kind == "power") u->power = static_cast<int>(v + amount);
                db.updateUser(*u);
            }
            applied = true;
            return true;
        });
        outcome = !ok ? "The change was not made (the database refused it)."
                  : applied ? "Applied: " + kind + " " + std::to_string(amount) + "."
                            : "Not applied: the balance would go below zero.";
        // Logged only after withStore_ has reported success, so a change that failed in the store
        // is not recorded as made.
        if (ok && applied)
            log_("console: " + s.name + " changed " + kind + (kind == "item" ? " " + std::to_string(item) : "") +
                 " of player " + std::to_string(id) + " by " + std::to_string(amount) + " (" + reason + ")");
    }
    // Refused input takes this way too, so the operator sees the reason on the player's page. The
    // outcome is encoded to fit in the address: "Applied: gold -50." becomes
    // Applied%3A%20gold%20-50.
    redirect(res, "/console/player?id=" + std::to_string(id) + "&msg=" + percentEncode(outcome));
}

void OperatorConsole::ban(const Session& s, const Form& f, HttpResponse& res) {
    int64_t id = 0;
    // Only the value 1 bans; anything else, a missing field included, lifts the ban. A reason is
    // required for banning alone.
    const bool on = field(f, "ban") == "1";
    const std::string reason = field(f, "reason").substr(0, 200);
    std::string outcome;
    if (!toInt(field(f, "id"), id)) {
        outcome = "No player.";
    } else if (on && reason.empty()) {
        outcome = "Give a reason.";
    } else {
        const bool ok = withStore_(true, [&](Storage& db) {
            db.setLedgerContext("operator " + s.name, "", now_());
            // An unknown id returns false before setBanned is reached, and the operator is told
            // that the change was not made.
            if (!db.userById(id)) return false;
            db.setBanned(id, on, s.name, reason);
            return true;
        });
        outcome = !ok ? "The change was not made." : on ? "Banned." : "Unbanned.";
        if (ok) log_("console: " + s.name + (on ? " banned" : " unbanned") + " player " + std::to_string(id) +
                     (on ? " (" + reason + ")" : ""));
    }
    redirect(res, "/console/player?id=" + std::to_string(id) + "&msg=" + percentEncode(outcome));
}

}  // namespace vs
