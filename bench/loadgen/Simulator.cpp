/*
 * Plays many simulated players against an HTTP server from one epoll loop. runUntil fires the due
 * timers, then hands each socket event to the player whose index it carries. A player has one
 * request queue and at most one request in flight: pump takes the front request once its pause is
 * over, send and transmit write it, onReadable gathers the answer, and finish records the outcome,
 * runs the request's callback and pumps again. Callbacks store what the server said and queue the
 * follow-up requests. init has to succeed before players are added, since it fills the address
 * list, the epoll handle and the JSON reader.
 */
#include "Simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include <json/writer.h>

#include "net/CJsonField.h"
#include "net/CMessageCatalogue.h"
#include "net/CRequestBody.h"

namespace {

int64_t wallSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// One house as the server last reported it. The times are seconds on the server's clock, so
// compare them with serverNow rather than the local clock. An opType of 0 means no work is under
// way.
struct House {
    int64_t id = 0;
    int slot = 0, level = 0, type = 0, opType = 0, multiplier = 0;
    int64_t opEnd = 0, begin = 0, operMoney = 0;
};

// Refusals the rules explain: the game's own answers to a player's move.
// A simulated player always knows its password, so a wrong login (2001) is a stale pool: an error.
bool isRuleRefusal(const std::string& key) { return key.rfind("KRV_ERROR_28", 0) == 0; }

const std::map<En_Message_ID, const char*>& names() {
    static const std::map<En_Message_ID, const char*> m = {
        {MSG_LOGIN, "login"},
        {MSG_USER_INFO, "user info"},
        {MSG_HOURSE_LIST, "house list"},
        {MSG_BUILD_HOURSE_INFO, "build offer"},
        {MSG_HOURSE_LEVEL_UP, "upgrade"},
        {MSG_BUILD_HOURSE, "build"},
        {MSG_HOURSE_DECORATE, "decorate"},
        {MSG_PLAY_ANCHOR_LIST, "anchor list"},
        {MSG_MONEY_RANK_LIST, "rank list"},
        {MSG_SHOP_INFO, "shop"},
        {MSG_HEARTBEAT, "keep-alive"},
        {MSG_SHOP_BUY, "buy"},
        {MSG_BAG_INFO, "bag"},
        {MSG_BAG_ITEM_USE, "use item"},
        {MSG_GET_PROFIT, "collect"},
        {MSG_VIDEO_LOCK, "video locks"},
        {MSG_GAME_CONFIG, "config"},
        {MSG_CHANGE_USER_INFO, "profile"},
        {MSG_RAD_VIDEO, "dice draw"},
        {MSG_START_GAME_SUB_POWER, "match start"},
        {MSG_DECORATE_COST_LIST, "decoration costs"},
        {MSG_SIGN_DATA, "sign-in calendar"},
        {MSG_SIGN, "sign in"},
        {MSG_OPERATOR_HOURSE, "finish work"},
        {MSG_SEND_FLOWER, "flower"},
        {MSG_SPEED_UP_NEED_MONEY, "speed-up price"},
        {MSG_SPEED_UP, "speed-up"},
        {MSG_GAME_OVER_CALC, "settlement"},
        {MSG_SUB_DIAMONDS, "unlock video"},
        {MSG_VIDEO_LIST, "video list"},
        {MSG_FAST_REGISTER, "register"},
        {MSG_SHOP_PLANE, "planes"},
        {MSG_SHOP_PLANE_BUY, "buy plane"},
        {MSG_SHOP_PLANE_USE, "use plane"},
        {MSG_FRIEND_LIST, "friend list"},
        {MSG_DEL_FRIEND, "delete friend"},
        {MSG_SEARCH_FRIEND, "search player"},
        {MSG_RAD_VISIT_FRIEND, "random visit"},
        {MSG_ADD_FRIEND, "add friend"},
        {MSG_DIR_VISIT_FRIEND, "visit friend"},
        {MSG_STEAL_MONEY, "grab"},
    };
    return m;
}

// Case-insensitive header lookup in the head of an answer.
std::string header(const std::string& head, const char* name) {
    size_t n = std::strlen(name);
    // Starts at the first line break, which skips the status line.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        size_t start = pos + 2;
        size_t end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        // The length test comes first, so that head[start + n] lies inside this line. Requiring
        // the colon right after the name keeps a longer header with the same beginning from
        // matching.
        if (end - start > n && head[start + n] == ':' && strncasecmp(head.data() + start, name, n) == 0) {
            size_t v = start + n + 1;
            while (v < end && head[v] == ' ') ++v;
            return head.substr(v, end - v);
        }
        pos = end;
    }
    // A missing header and one with an empty value look the same to the caller.
    return {};
}

}  // namespace

// Everything one simulated player knows, plus its connection. Timers and epoll events refer to it
// by index, and callbacks receive it as an argument, so nothing outside players_ needs to hold a
// pointer to it.
struct Simulator::Player {
    uint32_t index = 0;
    Account account;
    int userId = 0;
    std::string cookie;
    std::string gameId;
    int64_t gold = 0, diamonds = 0, power = 0;
    // Server clock minus local clock in seconds, taken from the house list. It stays 0 until a
    // list with at least one house arrives.
    int64_t serverOffset = 0;
    std::vector<House> houses;
    std::vector<int64_t> friends;
    std::map<std::pair<int, int>, int64_t> decorationCost;  // (type, level)
    std::deque<Pending> queue;
    bool busy = false, loggedIn = false, inMatch = false, matchDue = false, thinking = false;
    // Day number on the server's clock (seconds / 86400) of the last sign-in, or -1 before the
    // first.
    int signedDay = -1;
    int loginFailures = 0;
    // The latest generation per timer kind. Raising an entry cancels the pending timer of that
    // kind.
    uint32_t gen[5] = {0, 0, 0, 0, 0};
    uint32_t balancer = 0;  // index into balancers_

    // The connection and the request on it.
    int fd = -1;
    enum class Conn { None, Connecting, Sending, Receiving, Idle } conn = Conn::None;
    // reused says that the request went out on a kept-alive connection, and retried that its one
    // resend is spent. connectionLost decides by both.
    bool reused = false, retried = false;
    std::string out, in;
    size_t outOff = 0;
    Pending current;
    int64_t sentNs = 0;
    // The event mask epoll currently holds for fd, so that watch can skip a system call that would
    // change nothing.
    uint32_t watched = 0;
};

Simulator::Simulator(Options options, Profile profile, Recorder& recorder)
    : options_(std::move(options)), profile_(std::move(profile)), recorder_(recorder), rng_(options_.seed) {
    // Splits the pairs into two parallel lists. nextActivity draws an index from weights_ and
    // looks up the name in activityOrder_, so both need the same order.
    for (const auto& [name, w] : profile_.activities) {
        activityOrder_.push_back(name);
        weights_.push_back(w);
    }
}

Simulator::~Simulator() {
    for (auto& p : players_)
        if (p->fd >= 0) ::close(p->fd);
    if (epoll_ >= 0) ::close(epoll_);
}

bool Simulator::init(std::string& error) {
    // The <= lets an empty piece through as well: an empty host, or a trailing comma, yields one
    // empty string, which fails the address check below instead of being passed over.
    for (size_t from = 0; from <= options_.host.size();) {
        size_t comma = options_.host.find(',', from);
        if (comma == std::string::npos) comma = options_.host.size();
        const std::string one = options_.host.substr(from, comma - from);
        from = comma + 1;
        in_addr a{};
        const uint32_t h = inet_pton(AF_INET, one.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
        // Loopback, or the simulated hosts' range of the lab (deploy/lab): never a real server.
        if ((h >> 24) != 127 && (h >> 16) != ((10u << 8) | 250u)) {
            error = "the simulator talks to loopback (127.x.x.x) or the lab (10.250.x.x) only, not " + one;
            return false;
        }
        balancers_.push_back(a.s_addr);
    }
    if (!options_.writeLogPath.empty() && !writeLog_.open(options_.writeLogPath)) {
        error = "cannot write " + options_.writeLogPath;
        return false;
    }
    if (options_.sources < 1 || options_.sources > 250) {
        error = "--sources wants 1 to 250";
        return false;
    }
    for (int i = 0; i < options_.sources; ++i) sources_.push_back(htonl((127u << 24) | static_cast<uint32_t>(i + 1)));
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    b["allowTrailingCommas"] = false;
    reader_.reset(b.newCharReader());
    // The header names the first address of the list, whichever one a player's connection really
    // goes to.
    hostHeader_ = options_.host.substr(0, options_.host.find(',')) + ":" + std::to_string(options_.port);
    // Sets the zero point of now(), which timers and the runUntil limit are measured from. Runs on
    // one machine that are given the same startNs share a time axis.
    started_ = options_.startNs ? options_.startNs : steadyNs();
    return true;
}

int64_t Simulator::steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Simulator::now() const { return static_cast<double>(steadyNs() - started_) / 1e9; }

std::string Simulator::label(En_Message_ID id) {
    // The label is the last four characters of the message key plus a readable name. The other two
    // rank lists borrow the name of the money rank list but keep the digits of their own key. A
    // message without an entry gets "?".
    std::string key = CMessageCatalogue::getKey(id);
    auto it = names().find(id == MSG_MEILI_RANK_LIST || id == MSG_QISHI_RANK_LIST ? MSG_MONEY_RANK_LIST : id);
    return (key.size() > 4 ? key.substr(key.size() - 4) : key) + " " + (it != names().end() ? it->second : "?");
}

double Simulator::uniform(const Profile::Range& r) {
    // The distribution requires lo <= hi. A reversed range such as {5, 3} collapses to 5 to 5 and
    // yields 5.
    return std::uniform_real_distribution<double>(r.lo, std::max(r.lo, r.hi))(rng_);
}

bool Simulator::chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

int64_t Simulator::serverNow(const Player& p) const { return wallSeconds() + p.serverOffset; }

// ---- timers

void Simulator::arm(Player& p, TimerKind kind, double at) {
    // Raising the generation makes an earlier timer of this kind stale without searching the heap.
    // If generation 3 is pending and the timer is armed again as 4, the old one still pops at its
    // time, but fire drops it. So a player has at most one live timer per kind.
    timers_.push({at, p.index, ++p.gen[kind], kind});
}

void Simulator::fire(const Timer& t) {
    Player& p = *players_[t.player];
    if (p.gen[t.kind] != t.gen) return;
    switch (t.kind) {
    case kWake:
        // The wake timer has two uses: it ends the pause between activities, or it marks the
        // moment the front request falls due. The flag tells them apart, and pump below serves
        // both.
        if (p.thinking) {
            p.thinking = false;
            nextActivity(p);
        }
        pump(p);
        break;
    case kHeartbeat:
        // Armed again before the request is sent, so a slow answer does not stretch the rhythm.
        arm(p, kHeartbeat, now() + profile_.heartbeatSeconds);
        // The keep-alive goes ahead of the queued requests but does not disturb one in flight:
        // pump returns while the player is busy, and finish pumps again after the answer.
        pushFront(p, MSG_HEARTBEAT, CMessageCatalogue::buildHeartbeatRequest(p.userId, p.account.device));
        pump(p);
        break;
    case kMatch:
        // The flag is enough when the player is occupied, because nextActivity and pump both look
        // at it before choosing anything else. Only a player who is merely thinking is woken
        // early.
        p.matchDue = true;
        if (p.thinking && !p.busy) {
            p.thinking = false;
            // Cancels the wake-up of the pause just cut short, which would otherwise still fire
            // later.
            ++p.gen[kWake];
            nextActivity(p);
            pump(p);
        }
        break;
    case kIdle:
        // This timer is not cancelled when a new request starts, so it may fire in the middle of
        // one. The two checks leave such a connection open.
        if (!p.busy && p.conn == Player::Conn::Idle) closeConnection(p);
        break;
    case kDeadline:
        if (p.busy) {
            // Closed before finishing, since finish may send the next request at once, and a late
            // answer on the old connection would be taken for the answer to that one.
            closeConnection(p);
            finish(p, 0, {}, "timeout");
        }
        break;
    }
}

// ---- the request queue of one player

void Simulator::push(Player& p, En_Message_ID id, Json::Value request, Then then, bool tap) {
    Pending q;
    q.id = id;
    q.request = std::move(request);
    // The pause is drawn now but starts only when the request reaches the front of the queue, see
    // pump.
    q.tapBefore = tap ? uniform(profile_.tapSeconds) : 0;
    q.then = std::move(then);
    p.queue.push_back(std::move(q));
}

void Simulator::pushFront(Player& p, En_Message_ID id, Json::Value request, Then then) {
    Pending q;
    q.id = id;
    q.request = std::move(request);
    q.then = std::move(then);
    // Zero counts as already due. pump works out a due time only for negative values, so this
    // request goes out without a tap pause.
    q.readyAt = 0;
    p.queue.push_front(std::move(q));
}

void Simulator::pump(Player& p) {
    // Keeps a player to one request at a time. Calling pump too often is harmless for that reason;
    // finish clears the flag and calls it again.
    if (p.busy) return;
    if (p.queue.empty()) {
        // An empty queue means the activity is over. A match that has come due starts now;
        // otherwise one thinking pause begins. The thinking flag stops a second call, such as the
        // one after a keep-alive answer, from drawing a new pause.
        if (p.loggedIn && !p.inMatch && !p.thinking) {
            if (p.matchDue) {
                startMatch(p);
                if (!p.queue.empty()) pump(p);
                return;
            }
            p.thinking = true;
            arm(p, kWake, now() + uniform(profile_.thinkSeconds));
        }
        return;
    }
    Pending& front = p.queue.front();
    double t = now();
    // The pause counts from the first look at the front request: at t = 100 with tapBefore 0.8 it
    // is due at 100.8. The due time is then kept, so a keep-alive that cuts in does not restart
    // the pause.
    if (front.readyAt < 0) front.readyAt = t + front.tapBefore;
    if (front.readyAt > t) {
        arm(p, kWake, front.readyAt);
        return;
    }
    // Taken out before pop_front, which destroys the element that front refers to.
    Pending q = std::move(front);
    p.queue.pop_front();
    send(p, std::move(q));
}

// ---- transport

void Simulator::send(Player& p, Pending req) {
    p.current = std::move(req);
    p.busy = true;
    // The single resend is granted anew for each request. connectionLost goes back to transmit,
    // not here, so a resend cannot clear the flag.
    p.retried = false;
    const std::string body = CRequestBody::build(p.current.request);
    p.out.clear();
    p.out += "POST /API.asmx/AnchorAPI HTTP/1.1\r\nHost: ";
    p.out += hostHeader_;
    p.out += "\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept: */*\r\n";
    if (!p.cookie.empty()) p.out += "Cookie: VSID=" + p.cookie + "\r\n";
    p.out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    p.out += body;
    // Latency is measured from here, so it includes opening a connection and any resend, but not
    // the player's pause.
    p.sentNs = steadyNs();
    if (std::getenv("LOADGEN_TRACE")) std::fprintf(stderr, "%8.2f p%u %s\n", now(), p.index, label(p.current.id).c_str());
    transmit(p);
}

void Simulator::watch(Player& p, uint32_t events) {
    if (p.watched == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u32 = p.index;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, p.fd, &ev);
    p.watched = events;
}

bool Simulator::openConnection(Player& p) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    // Switches off the delay TCP may put on small segments, which would otherwise show up in the
    // latencies.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(static_cast<uint16_t>(options_.port));
    // The counter only grows, and the remainder picks the address. With two addresses player 3
    // uses entry 1; after one connection failure its counter is 4 and it uses entry 0.
    dst.sin_addr.s_addr = balancers_[p.balancer % balancers_.size()];
    if (sources_.size() > 1) {
        // The port is chosen at connect, per destination, so every source address has its own range.
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        // Players share the source addresses in turn: with 4 sources, player 6 binds to entry 2,
        // which is 127.0.0.3. A single source skips the bind and leaves the choice to the kernel.
        src.sin_addr.s_addr = sources_[p.index % sources_.size()];
        if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
            ::close(fd);
            return false;
        }
    }
    // A non-blocking connect normally reports EINPROGRESS. The result arrives later as a writable
    // event, which onWritable examines.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0 && errno != EINPROGRESS) {
        // close may overwrite errno, and transmit still needs the connect error for its message.
        int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    p.fd = fd;
    p.conn = Player::Conn::Connecting;
    p.reused = false;
    epoll_event ev{};
    ev.events = EPOLLOUT;
    ev.data.u32 = p.index;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    p.watched = EPOLLOUT;
    ++openConnections_;
    peakConnections_ = std::max(peakConnections_, openConnections_);
    return true;
}

void Simulator::closeConnection(Player& p) {
    // Makes a second call do nothing, so the count of open connections stays right.
    if (p.fd < 0) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, p.fd, nullptr);
    ::close(p.fd);
    p.fd = -1;
    p.conn = Player::Conn::None;
    p.watched = 0;
    --openConnections_;
}

void Simulator::transmit(Player& p) {
    // Both resets matter for a resend: the request left in p.out goes out again from its first
    // byte, and connectionLost can tell from an empty p.in that no answer had begun.
    p.in.clear();
    p.outOff = 0;
    if (p.fd < 0) {
        if (!openConnection(p)) {
            finish(p, 0, {}, std::string("connect: ") + std::strerror(errno));
            return;
        }
        // This deadline covers the connection only. onWritable replaces it with the read timeout
        // once connected.
        arm(p, kDeadline, now() + options_.connectTimeoutSeconds);
        return;  // writable once connected
    }
    arm(p, kDeadline, now() + options_.readTimeoutSeconds);
    p.reused = true;
    p.conn = Player::Conn::Sending;
    // A kept-alive socket is usually writable, so the request is tried at once instead of waiting
    // for an event. onWritable asks for one if the buffer is full.
    onWritable(p);
}

void Simulator::onWritable(Player& p) {
    if (p.conn == Player::Conn::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        // The outcome of a non-blocking connect is kept in SO_ERROR; 0 means connected.
        getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            closeConnection(p);
            finish(p, 0, {}, std::string("connect: ") + std::strerror(err));
            return;
        }
        p.conn = Player::Conn::Sending;
        arm(p, kDeadline, now() + options_.readTimeoutSeconds);
    }
    if (p.conn != Player::Conn::Sending) return;
    while (p.outOff < p.out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code, where SIGPIPE
        // would end the process. A partial send advances outOff, and the rest follows on the next
        // pass.
        ssize_t n = ::send(p.fd, p.out.data() + p.outOff, p.out.size() - p.outOff, MSG_NOSIGNAL);
        if (n > 0) {
            p.outOff += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(p, EPOLLOUT);
            return;
        } else {
            connectionLost(p, std::string("send: ") + std::strerror(errno));
            return;
        }
    }
    p.conn = Player::Conn::Receiving;
    // The same mask stays in place while the connection is idle, so a close by the server is
    // noticed between requests too.
    watch(p, EPOLLIN | EPOLLRDHUP);
}

namespace {

// The writes a fault run checks: sent twice, they may be carried out twice.
bool countedWrite(En_Message_ID id) {
    // Two places rest on this list: connectionLost does not resend these once they went out whole,
    // and logWrite records their successes. Adding a message changes both.
    return id == MSG_SHOP_BUY || id == MSG_BAG_ITEM_USE || id == MSG_SIGN || id == MSG_GAME_OVER_CALC ||
           id == MSG_STEAL_MONEY || id == MSG_SEND_FLOWER;
}

}  // namespace

void Simulator::connectionLost(Player& p, const std::string& why) {
    // Read before closeConnection, which resets conn to None.
    bool wasRequest = p.conn == Player::Conn::Sending || p.conn == Player::Conn::Receiving;
    bool sentWhole = p.conn == Player::Conn::Receiving;
    bool reused = p.reused;
    closeConnection(p);
    // Losing an idle connection fails nothing; the next transmit opens a new one.
    if (!wasRequest || !p.busy) return;
    // A kept-alive connection the server closed just before our request arrived carried
    // nothing: send once more on a new one, as an HTTP client does. Not a write that went out
    // whole, though: the server may have carried it out and only its answer was lost.
    if (reused && p.in.empty() && !p.retried && !(sentWhole && countedWrite(p.current.id))) {
        p.retried = true;
        ++reconnects_;
        transmit(p);
        return;
    }
    finish(p, 0, {}, why);
}

void Simulator::onReadable(Player& p) {
    char buf[16384];
    // Reads until the socket is empty and only then looks at the answer, which may arrive in
    // several pieces across several events.
    for (;;) {
        ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (p.conn != Player::Conn::Receiving) {
                // Bytes nobody asked for: the connection is out of step.
                closeConnection(p);
                return;
            }
            p.in.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) {
            if (p.conn == Player::Conn::Idle) {
                closeConnection(p);
                return;
            }
            connectionLost(p, "connection closed");
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (p.conn == Player::Conn::Idle) {
            closeConnection(p);
            return;
        }
        connectionLost(p, std::string("recv: ") + std::strerror(errno));
        return;
    }
    if (p.conn != Player::Conn::Receiving) return;
    size_t headEnd = p.in.find("\r\n\r\n");
    // The head is not complete yet. What has arrived stays in p.in, and the next event carries on
    // from there.
    if (headEnd == std::string::npos) return;
    const std::string head = p.in.substr(0, headEnd);
    int status = 0;
    // In "HTTP/1.1 200 OK" the status begins at offset 9, after eight characters and a space. A
    // line of another shape leaves 0, which finish records as an HTTP error.
    if (head.size() > 12 && head.compare(0, 5, "HTTP/") == 0) status = std::atoi(head.c_str() + 9);
    std::string lengthText = header(head, "Content-Length");
    // The length is the only way this reader finds the end of a body. Without it the connection
    // cannot be used for another answer, so it is closed.
    if (lengthText.empty()) {
        closeConnection(p);
        finish(p, status, {}, "answer without Content-Length");
        return;
    }
    size_t length = static_cast<size_t>(std::strtoull(lengthText.c_str(), nullptr, 10));
    // The 4 is the blank line after the head: with the head ending at 100 and a length of 50, the
    // answer is complete at 154 bytes.
    if (p.in.size() < headEnd + 4 + length) return;
    std::string cookie = header(head, "Set-Cookie");
    // For "VSID=abc; Path=/" the semicolon is at 8, so 8 - 5 = 3 characters are kept: "abc".
    // Without a semicolon the rest of the value is taken.
    if (cookie.rfind("VSID=", 0) == 0) p.cookie = cookie.substr(5, cookie.find(';') - 5);
    // A copy, because p.in is cleared below and again when finish sends the next request.
    std::string body = p.in.substr(headEnd + 4, length);
    std::string connection = header(head, "Connection");
    if (strcasecmp(connection.c_str(), "close") == 0) {
        closeConnection(p);
    } else {
        // Set before finish, which pumps and may start the next request on this very connection.
        p.conn = Player::Conn::Idle;
        p.in.clear();
        if (options_.idleCloseSeconds > 0) arm(p, kIdle, now() + options_.idleCloseSeconds);
    }
    finish(p, status, body, {});
}

void Simulator::onEvent(Player& p, uint32_t events) {
    if (p.fd < 0) return;
    if (events & (EPOLLERR | EPOLLHUP)) {
        if (p.conn == Player::Conn::Connecting) {
            onWritable(p);  // reports the connect error
            return;
        }
        // Reads before giving the connection up, since an answer that arrived ahead of the hang-up
        // may still be in the buffer.
        onReadable(p);
        if (p.fd >= 0 && (events & EPOLLERR)) connectionLost(p, "socket error");
        return;
    }
    if (events & EPOLLOUT) onWritable(p);
    // fd is checked again, because onWritable may have closed the connection.
    if (p.fd >= 0 && (events & (EPOLLIN | EPOLLRDHUP))) onReadable(p);
}

bool Simulator::parse(const std::string& text, Json::Value& out) {
    try {
        return reader_->parse(text.data(), text.data() + text.size(), &out, nullptr);
    } catch (const std::exception&) {
        return false;  // past the nesting limit
    }
}

// The common end of a request, whatever became of it. There are three outcomes: ok, a refusal the
// rules explain, and failed. Callbacks run for the first two only, so they must test r.ok or
// r.refusal but need not handle transport errors.
void Simulator::finish(Player& p, int httpStatus, const std::string& body, const std::string& error) {
    // Cancels the deadline, so that it cannot hit the next request.
    ++p.gen[kDeadline];
    p.busy = false;
    // Microseconds, capped at what 32 bits hold, about 71 minutes.
    uint32_t us = static_cast<uint32_t>(std::min<int64_t>((steadyNs() - p.sentNs) / 1000, UINT32_MAX));
    const std::string name = label(p.current.id);
    Json::Value root;
    Reply reply;
    if (!error.empty()) {
        recorder_.error(name, us, error);
        reply.failed = true;
        reply.why = error;
    } else if (httpStatus != 200) {
        reply.why = "HTTP " + std::to_string(httpStatus);
        recorder_.error(name, us, reply.why);
        reply.failed = true;
    } else if (!parse(body, root) || !root.isObject()) {
        reply.why = "malformed answer";
        recorder_.error(name, us, reply.why);
        reply.failed = true;
    } else if (CJsonField::getInt(root, "MegSte") == 10000) {
        recorder_.answer(name, us, {});
        reply.ok = true;
    } else {
        std::string key = CJsonField::getString(root, "ReturnKey");
        // KRV_ERROR_2805, for example, is recorded as an answer and passed to the callback, while
        // KRV_ERROR_2001 is an error and fails the request.
        if (isRuleRefusal(key)) {
            recorder_.answer(name, us, key);
            reply.refusal = key;
        } else {
            reply.why = key.empty() ? "refusal without a key" : key;
            recorder_.error(name, us, reply.why);
            reply.failed = true;
        }
    }
    const Json::Value& megBody = CJsonField::member(root, "MegBody");
    // Points into root, which ends with this call. Callbacks have to copy what they want to keep.
    reply.body = &megBody;
    // Moved out first, because the pump at the end may put the next request into p.current.
    Pending done = std::move(p.current);
    logWrite(p, done, reply);
    // Only transport trouble moves the player on. An HTTP 500 leaves this string empty, so the
    // player stays with its address. The connection is already closed when an error gets here, so
    // the new choice takes effect at the next request.
    if (!error.empty()) ++p.balancer;  // the next request tries the other balancer
    if (reply.failed) {
        // The player's screen shows the failure and the player starts over from the map.
        p.queue.clear();
        p.inMatch = false;
        if (!p.loggedIn) {
            // Once more, later each time (5 s doubling to 80 s), so a struggling server is not stormed.
            login(p);
            // The queue was just cleared, so the front is the request login has pushed. pump has
            // not yet looked at it, so the new pause still counts.
            p.queue.front().tapBefore = 5.0 * static_cast<double>(1 << std::min(p.loginFailures, 4));
            ++p.loginFailures;
        }
    } else if (done.then) {
        done.then(p, reply);
    }
    pump(p);
}

void Simulator::runUntil(double seconds) {
    epoll_event events[1024];
    for (;;) {
        double t = now();
        while (!timers_.empty() && timers_.top().at <= t) {
            // Copied and removed before firing, since fire may arm timers and so reorder the heap.
            Timer tm = timers_.top();
            timers_.pop();
            fire(tm);
        }
        // The limit is a point on the now() axis, not a duration. A later call has to pass a
        // larger value to go on.
        if (t >= seconds) return;
        double next = seconds;
        if (!timers_.empty()) next = std::min(next, timers_.top().at);
        // Rounded up: a wait rounded down to 0 ms would spin until the timer is due.
        int waitMs = static_cast<int>(std::ceil(std::clamp((next - t) * 1000.0, 0.0, 50.0)));
        int n = epoll_wait(epoll_, events, 1024, waitMs);
        for (int i = 0; i < n; ++i) {
            uint32_t idx = events[i].data.u32;
            if (idx < players_.size()) onEvent(*players_[idx], events[i].events);
        }
    }
}

// ---- a player's day

void Simulator::addPlayer(const Account& account) {
    auto p = std::make_unique<Player>();
    // Equal to the player's position in players_, which is how runUntil and fire find it again.
    // Removing or reordering players would break that.
    p->index = static_cast<uint32_t>(players_.size());
    // Spreads the players over the addresses in turn.
    p->balancer = p->index;
    p->account = account;
    if (p->account.device.empty()) p->account.device = "loadgen-" + std::to_string(options_.seed) + "-" + std::to_string(p->index);
    // Stays valid when players_ grows, because the vector holds pointers and the player itself
    // does not move.
    Player& ref = *p;
    players_.push_back(std::move(p));
    login(ref);
    pump(ref);
}

void Simulator::login(Player& p) {
    // An account without a logon name registers first. The callback stores the name and password
    // it was given and calls login again, which then takes the second path.
    if (p.account.logon.empty()) {
        push(p, MSG_FAST_REGISTER, CMessageCatalogue::buildFastRegisterRequest(p.account.device),
             [this](Player& pl, const Reply& r) {
                 if (!r.ok) return;
                 pl.account.logon = CJsonField::getString(*r.body, "LogonName");
                 pl.account.password = CJsonField::getString(*r.body, "LogonPwd");
                 registered_.push_back(pl.account);
                 login(pl);
             },
             false);
        return;
    }
    push(p, MSG_LOGIN, CMessageCatalogue::buildLoginRequest(p.account.logon, p.account.password, p.account.device),
         [this](Player& pl, const Reply& r) {
             if (!r.ok) return;
             pl.userId = CJsonField::getInt(*r.body, "Krvos");
             // Counts a player once, even if it were to log in again.
             if (!pl.loggedIn) ++loggedIn_;
             pl.loggedIn = true;
             dayStart(pl);
         },
         false);
}

void Simulator::readUser(Player& p, const Json::Value& b) {
    p.gold = CJsonField::getMoney64(b, "ScoreValue");
    p.diamonds = CJsonField::getMoney64(b, "DiamondsValue");
    p.power = CJsonField::getInt(b, "PerVitaltNumber");
    std::string gid = CJsonField::getString(b, "GameID");
    // GameID is read as text first and as a number if that gives nothing; "0" stands for none.
    if (gid.empty()) gid = std::to_string(CJsonField::getInt64(b, "GameID"));
    // Collected from all players as targets for the "search" activity. The empty check lets a
    // player add its id at most once, however often its user info is read.
    if (p.gameId.empty() && gid != "0") gameIds_.push_back(gid);
    p.gameId = gid;
}

void Simulator::readMoney(Player& p, const Json::Value& b) {
    // Only balances present in the answer are replaced, so an answer without one leaves the known
    // amount alone. isObject comes first because isMember may only be asked of an object or null.
    if (b.isObject() && b.isMember("ScoreValue")) p.gold = CJsonField::getMoney64(b, "ScoreValue");
    if (b.isObject() && b.isMember("DiamondsValue")) p.diamonds = CJsonField::getMoney64(b, "DiamondsValue");
}

void Simulator::readHouses(Player& p, const Json::Value& list) {
    p.houses.clear();
    for (Json::ArrayIndex i = 0; i < CJsonField::arraySize(list); ++i) {
        const Json::Value& e = CJsonField::element(list, i);
        House h;
        h.id = CJsonField::getInt64(e, "RoomId");
        h.slot = CJsonField::getInt(e, "RoomUnlockLevelId");
        h.level = CJsonField::getInt(e, "RoomLevelNumber");
        h.type = CJsonField::getInt(e, "RoomTypeNumber");
        h.opType = CJsonField::getInt(e, "OperationType");
        h.opEnd = CJsonField::getInt64(e, "OperationEndTime");
        h.begin = CJsonField::getInt64(e, "BeginTime");
        h.multiplier = CJsonField::getInt(e, "IndexMagnification");
        h.operMoney = CJsonField::getInt64(e, "OperMoney");
        // A server time of 1005 at local time 1000 gives +5, which serverNow adds to the local
        // clock.
        p.serverOffset = CJsonField::getInt64(e, "ServerTime") - wallSeconds();
        p.houses.push_back(h);
    }
}

// The loading screen's requests, then the map, the sign-in calendar and the friends.
void Simulator::dayStart(Player& p) {
    push(p, MSG_VIDEO_LIST, CMessageCatalogue::buildVideoListRequest(), {}, false);
    push(p, MSG_GAME_CONFIG, CMessageCatalogue::buildGameConfigRequest(), [this](Player&, const Reply& r) {
        for (Json::ArrayIndex i = 0; r.ok && i < CJsonField::arraySize(*r.body); ++i) {
            const Json::Value& e = CJsonField::element(*r.body, i);
            // The production cycle is shared by all players. At least 1 second is kept, so a zero
            // or negative value cannot make houses ripe immediately.
            if (CJsonField::getInt(e, "ConfigId") == 2) cycleSeconds_ = std::max(1, CJsonField::getInt(e, "ConfigTime"));
        }
    }, false);
    push(p, MSG_USER_INFO, CMessageCatalogue::buildUserRequest(MSG_USER_INFO, p.userId),
         [this](Player& pl, const Reply& r) { if (r.ok) readUser(pl, *r.body); }, false);
    push(p, MSG_BUILD_HOURSE_INFO, CMessageCatalogue::buildUserRequest(MSG_BUILD_HOURSE_INFO, p.userId), {}, false);
    push(p, MSG_DECORATE_COST_LIST, CMessageCatalogue::buildUserRequest(MSG_DECORATE_COST_LIST, p.userId),
         [](Player& pl, const Reply& r) {
             for (Json::ArrayIndex i = 0; r.ok && i < CJsonField::arraySize(*r.body); ++i) {
                 const Json::Value& e = CJsonField::element(*r.body, i);
                 // Keyed by type and level, the pair houseOperation looks up before it
                 // redecorates.
                 pl.decorationCost[{CJsonField::getInt(e, "RoomTypeNumber"), CJsonField::getInt(e, "RoomLevelNumber")}] =
                     CJsonField::getInt64(e, "RenovationMoney");
             }
         }, false);
    push(p, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, p.userId),
         [this](Player& pl, const Reply& r) {
             if (!r.ok) return;
             readHouses(pl, *r.body);
             if (pl.houses.empty()) houseOperation(pl);  // the first house, as the guide has it built
         }, false);
    push(p, MSG_SIGN_DATA, CMessageCatalogue::buildUserRequest(MSG_SIGN_DATA, p.userId));
    push(p, MSG_SIGN, CMessageCatalogue::buildUserRequest(MSG_SIGN, p.userId), [this](Player& pl, const Reply& r) {
        // KRV_ERROR_2807 is treated like a success: both mark the current server day as done, and
        // "sign_in" does not ask again until the day number changes.
        if (r.ok || r.refusal == "KRV_ERROR_2807") pl.signedDay = static_cast<int>(serverNow(pl) / 86400);
    });
    push(p, MSG_FRIEND_LIST, CMessageCatalogue::buildFriendListRequest(p.userId, 1, 10),
         [](Player& pl, const Reply& r) {
             pl.friends.clear();
             for (Json::ArrayIndex i = 0; r.ok && i < CJsonField::arraySize(*r.body); ++i)
                 pl.friends.push_back(CJsonField::getInt64(CJsonField::element(*r.body, i), "FUserId"));
         });
    // The two rhythms begin only here, after the login, because their requests carry the user id.
    arm(p, kHeartbeat, now() + profile_.heartbeatSeconds);
    // Players arrive anywhere in their match rhythm, so the first match comes at any time of one interval.
    arm(p, kMatch, now() + uniform({0, profile_.matchEverySeconds.hi}));
}

void Simulator::nextActivity(Player& p) {
    if (p.matchDue) {
        startMatch(p);
        return;
    }
    // Queuing nothing is allowed: pump finds the queue empty and starts the next pause.
    if (weights_.empty()) return;
    // The weights are relative and need not add up to 1: 3 and 1 give 75 % and 25 %.
    std::discrete_distribution<size_t> pick(weights_.begin(), weights_.end());
    runActivity(p, activityOrder_[pick(rng_)]);
}

void Simulator::startMatch(Player& p) {
    p.matchDue = false;
    // The next match is timed from this start, and before the house check, so the rhythm goes on
    // even when this match cannot be played.
    arm(p, kMatch, now() + uniform(profile_.matchEverySeconds));
    if (p.houses.empty()) {
        houseOperation(p);  // a stake needs a house
        return;
    }
    // Keeps pump from treating an empty queue as the end of the activity. The callbacks below
    // clear it on refusal and at the end, and finish clears it on failure.
    p.inMatch = true;
    push(p, MSG_PLAY_ANCHOR_LIST, CMessageCatalogue::buildUserRequest(MSG_PLAY_ANCHOR_LIST, p.userId));
    push(p, MSG_START_GAME_SUB_POWER, CMessageCatalogue::buildUserRequest(MSG_START_GAME_SUB_POWER, p.userId),
         [this](Player& pl, const Reply& r) {
             if (r.refusal == "KRV_ERROR_2805") {
                 // Out of power: a drink from the shop, if the diamonds allow.
                 pl.inMatch = false;
                 // The 5 is the price taken off below when the purchase succeeds. readMoney then
                 // puts the server's balance in its place if the answer carries one.
                 if (pl.diamonds >= 5) {
                     push(pl, MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(pl.userId, 3, 1),
                          [this](Player& q, const Reply& b) { if (b.ok) { q.diamonds -= 5; readMoney(q, *b.body); } });
                     push(pl, MSG_BAG_ITEM_USE, CMessageCatalogue::buildBagItemUseRequest(pl.userId, 3, 1));
                 }
                 return;
             }
             if (!r.ok) {
                 pl.inMatch = false;
                 return;
             }
             // startMatch turned away an empty list; with no houses, size() - 1 would wrap around.
             const House& h = pl.houses[std::uniform_int_distribution<size_t>(0, pl.houses.size() - 1)(rng_)];
             // A multiplier of 3 stakes 300; a missing or zero one still stakes 100.
             int stake = 100 * std::max(1, h.multiplier);
             int result = chance(0.5) ? 1 : 2;
             push(pl, MSG_GAME_OVER_CALC, CMessageCatalogue::buildGameOverCalcRequest(pl.userId, stake, result, 1),
                  [this, result](Player& q, const Reply& s) {
                      if (!s.ok) {
                          q.inMatch = false;
                          return;
                      }
                      readMoney(q, *s.body);
                      push(q, MSG_RAD_VIDEO, CMessageCatalogue::buildRadVideoRequest(q.userId, 1, result, 2),
                           [](Player& z, const Reply&) { z.inMatch = false; });
                  },
                  false);
             // Makes the settlement wait for the length of a match, counted from the answer to the
             // start request. This has to follow the push directly, since back() must be that
             // request.
             pl.queue.back().tapBefore = uniform(profile_.matchSeconds);
         });
}

// Takes one step per call, in a fixed order: finish work that is due, else perhaps speed up work
// still running, else build, else upgrade, else redecorate. The local list is mostly refreshed by
// a later house list rather than here.
void Simulator::houseOperation(Player& p) {
    int64_t t = serverNow(p);
    for (const House& h : p.houses) {
        if (h.opType != 0 && h.opEnd <= t) {
            push(p, MSG_OPERATOR_HOURSE, CMessageCatalogue::buildRoomRequest(MSG_OPERATOR_HOURSE, static_cast<int>(h.id)));
            return;
        }
    }
    for (const House& h : p.houses) {
        if (h.opType == 0) continue;
        // Copied for the callback, because readHouses may have replaced the list, and with it h,
        // by the time the answer arrives.
        int room = static_cast<int>(h.id);
        push(p, MSG_SPEED_UP_NEED_MONEY, CMessageCatalogue::buildRoomRequest(MSG_SPEED_UP_NEED_MONEY, room),
             [this, room](Player& pl, const Reply& r) {
                 if (!r.ok) return;
                 int price = CJsonField::getInt(*r.body, "DisnValue");
                 // Pays half the time, and only if the price is within both the player's diamonds
                 // and a limit of 10.
                 if (price <= pl.diamonds && price <= 10 && chance(0.5))
                     push(pl, MSG_SPEED_UP, CMessageCatalogue::buildSpeedUpRequest(room, price),
                          [this](Player& q, const Reply& s) { if (s.ok) readMoney(q, *s.body); });
             });
        return;
    }
    const House* newest = nullptr;
    for (const House& h : p.houses)
        if (!newest || h.slot > newest->slot) newest = &h;
    // A player without houses builds. Otherwise the house in the highest slot must have reached
    // level 5, and even then half the calls go on to upgrade or redecorate.
    if (!newest || (newest->level >= 5 && chance(0.5))) {
        push(p, MSG_BUILD_HOURSE_INFO, CMessageCatalogue::buildUserRequest(MSG_BUILD_HOURSE_INFO, p.userId),
             [](Player& pl, const Reply& r) {
                 if (!r.ok) return;
                 int slot = CJsonField::getInt(*r.body, "RoomUnlockLevelId");
                 int64_t price = CJsonField::getMoney64(*r.body, "UnlockMoney");
                 if (slot >= 1 && slot <= 10 && price <= pl.gold) {
                     // Taken off at once, so that decisions made before the next balance arrives
                     // do not spend it again.
                     pl.gold -= price;
                     // The callback captures no this, so it cannot call push and fills in the
                     // request itself, with a fixed pause instead of a drawn one.
                     pl.queue.push_back({});
                     Pending& q = pl.queue.back();
                     q.id = MSG_BUILD_HOURSE;
                     q.request = CMessageCatalogue::buildBuildHourseRequest(pl.userId, slot);
                     q.tapBefore = 0.5;
                     q.then = [](Player& z, const Reply& b) {
                         if (!b.ok) return;
                         House h;
                         h.id = CJsonField::getInt64(*b.body, "RoomId");
                         h.slot = CJsonField::getInt(*b.body, "RoomUnlockLevelId");
                         h.level = CJsonField::getInt(*b.body, "RoomLevelNumber");
                         h.opType = CJsonField::getInt(*b.body, "OperationType");
                         h.opEnd = CJsonField::getInt64(*b.body, "OperationEndTime");
                         h.multiplier = CJsonField::getInt(*b.body, "IndexMagnification");
                         h.operMoney = CJsonField::getInt64(*b.body, "OperMoney");
                         z.houses.push_back(h);
                     };
                 }
             });
        return;
    }
    const House& h = p.houses[std::uniform_int_distribution<size_t>(0, p.houses.size() - 1)(rng_)];
    int room = static_cast<int>(h.id);
    if (h.level < 10 && h.operMoney > 0 && h.operMoney <= p.gold && chance(0.7)) {
        p.gold -= h.operMoney;
        push(p, MSG_HOURSE_LEVEL_UP, CMessageCatalogue::buildHourseLevelUpRequest(p.userId, room),
             [this](Player& pl, const Reply&) {
                 push(pl, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, pl.userId),
                      [this](Player& q, const Reply& r) { if (r.ok) readHouses(q, *r.body); });
             });
        return;
    }
    int type = 1 + static_cast<int>(std::uniform_int_distribution<int>(0, 2)(rng_));
    // Moves on to the next of the three types when the draw hits the current one: 1 becomes 2, 2
    // becomes 3, and 3 % 3 + 1 = 1.
    if (type == h.type) type = type % 3 + 1;
    auto cost = p.decorationCost.find({type, h.level});
    // Without a known cost for this type and level, nothing is requested.
    if (cost != p.decorationCost.end() && cost->second <= p.gold) {
        p.gold -= cost->second;
        push(p, MSG_HOURSE_DECORATE, CMessageCatalogue::buildHourseDecorateRequest(p.userId, room, type),
             [this](Player& pl, const Reply&) {
                 push(pl, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, pl.userId),
                      [this](Player& q, const Reply& r) { if (r.ok) readHouses(q, *r.body); });
             });
    }
}

void Simulator::grabFrom(Player& p, int64_t owner, bool isFriend) {
    push(p, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, static_cast<int>(owner)),
         [this, isFriend](Player& pl, const Reply& r) {
             // A stranger's houses are requested too, as part of the visit, but only a friend's
             // are searched for money.
             if (!r.ok || !isFriend) return;
             for (Json::ArrayIndex i = 0; i < CJsonField::arraySize(*r.body); ++i) {
                 const Json::Value& e = CJsonField::element(*r.body, i);
                 // With a begin time of 1000 and a cycle of 600, the pool counts as full from
                 // 1600. The entry's own ServerTime is used, so the player's clock offset plays no
                 // part. readHouses is avoided here because it would replace the player's own
                 // houses.
                 bool full = CJsonField::getInt(e, "PoolOfMoneyState") == 1 &&
                             CJsonField::getInt64(e, "ServerTime") >= CJsonField::getInt64(e, "BeginTime") + cycleSeconds_;
                 if (full) {
                     push(pl, MSG_STEAL_MONEY,
                          CMessageCatalogue::buildStealMoneyRequest(pl.userId, CJsonField::getInt(e, "RoomId")));
                     // One grab per visit, from the first full house.
                     return;
                 }
             }
         });
}

// Turns an activity's name into requests. Only the opening ones are queued here; what depends on
// an answer is queued by its callback. A name without a branch, or a branch that queues nothing,
// simply leads to the next pause.
void Simulator::runActivity(Player& p, const std::string& name) {
    const int uid = p.userId;
    if (name == "main_map") {
        push(p, MSG_USER_INFO, CMessageCatalogue::buildUserRequest(MSG_USER_INFO, uid),
             [this](Player& pl, const Reply& r) { if (r.ok) readUser(pl, *r.body); });
        push(p, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, uid),
             [this](Player& pl, const Reply& r) { if (r.ok) readHouses(pl, *r.body); }, false);
    } else if (name == "collect") {
        push(p, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, uid), [this](Player& pl, const Reply& r) {
            if (!r.ok) return;
            readHouses(pl, *r.body);
            int64_t t = serverNow(pl);
            // Queues one request for each house whose cycle is over. Houses with work under way
            // are passed over.
            for (const House& h : pl.houses)
                if (h.opType == 0 && t >= h.begin + cycleSeconds_)
                    push(pl, MSG_GET_PROFIT, CMessageCatalogue::buildRoomRequest(MSG_GET_PROFIT, static_cast<int>(h.id)),
                         [this](Player& q, const Reply& c) { if (c.ok) readMoney(q, *c.body); });
        });
    } else if (name == "house") {
        push(p, MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, uid), [this](Player& pl, const Reply& r) {
            if (!r.ok) return;
            readHouses(pl, *r.body);
            houseOperation(pl);
        });
    } else if (name == "flowers") {
        push(p, MSG_SEND_FLOWER, CMessageCatalogue::buildSendFlowerRequest(uid, 1));
    } else if (name == "friends") {
        push(p, MSG_FRIEND_LIST, CMessageCatalogue::buildFriendListRequest(uid, 1, 10), [this](Player& pl, const Reply& r) {
            if (!r.ok) return;
            pl.friends.clear();
            for (Json::ArrayIndex i = 0; i < CJsonField::arraySize(*r.body); ++i)
                pl.friends.push_back(CJsonField::getInt64(CJsonField::element(*r.body, i), "FUserId"));
            if (pl.friends.empty()) return;
            int64_t f = pl.friends[std::uniform_int_distribution<size_t>(0, pl.friends.size() - 1)(rng_)];
            push(pl, MSG_DIR_VISIT_FRIEND, CMessageCatalogue::buildDirVisitFriendRequest(pl.userId, static_cast<int>(f)));
            grabFrom(pl, f, true);
        });
    } else if (name == "visit") {
        push(p, MSG_RAD_VISIT_FRIEND, CMessageCatalogue::buildUserRequest(MSG_RAD_VISIT_FRIEND, uid), [this](Player& pl, const Reply& r) {
            if (!r.ok) return;
            int64_t other = CJsonField::getInt64(*r.body, "FUserId");
            bool isFriend = CJsonField::getInt(*r.body, "IsFriend") == 1;
            grabFrom(pl, other, isFriend);
            if (!isFriend && chance(0.3))
                push(pl, MSG_ADD_FRIEND, CMessageCatalogue::buildAddFriendRequest(pl.userId, static_cast<int>(other)));
        });
    } else if (name == "search") {
        // The pool fills as players' user info arrives, so it can still be empty early in a run.
        if (gameIds_.empty()) return;
        const std::string& gid = gameIds_[std::uniform_int_distribution<size_t>(0, gameIds_.size() - 1)(rng_)];
        push(p, MSG_SEARCH_FRIEND, CMessageCatalogue::buildSearchFriendRequest(uid, gid), [](Player& pl, const Reply& r) {
            if (!r.ok) return;
            int64_t other = CJsonField::getInt64(*r.body, "UserId");
            // 0 means no player was found, and a player does not befriend itself.
            if (other == pl.userId || other == 0) return;
            pl.queue.push_back({});
            Pending& q = pl.queue.back();
            q.id = MSG_ADD_FRIEND;
            q.request = CMessageCatalogue::buildAddFriendRequest(pl.userId, static_cast<int>(other));
            q.tapBefore = 0.8;
        });
    } else if (name == "ranks") {
        int list = 1 + static_cast<int>(std::uniform_int_distribution<int>(0, 2)(rng_));
        // Remains the choice if the lookup below does not set another id.
        En_Message_ID id = MSG_MONEY_RANK_LIST;
        CMessageCatalogue::getRankListId(list, id);
        push(p, id, CMessageCatalogue::buildRankListRequest(uid, list));
    } else if (name == "shop") {
        push(p, MSG_SHOP_INFO, CMessageCatalogue::buildUserRequest(MSG_SHOP_INFO, uid));
        push(p, MSG_BAG_INFO, CMessageCatalogue::buildUserRequest(MSG_BAG_INFO, uid));
        // With 2 diamonds or more, 30 % buy and 0.7 * 0.3 = 21 % look at the planes. With fewer, a
        // failed purchase check falls through, and the planes get the full 30 %.
        if (chance(0.3) && p.diamonds >= 2) {
            push(p, MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(uid, 1, 1),
                 [](Player& pl, const Reply& r) { if (r.ok) pl.diamonds -= 2; });
        } else if (chance(0.3)) {
            push(p, MSG_SHOP_PLANE, CMessageCatalogue::buildUserRequest(MSG_SHOP_PLANE, uid));
            push(p, MSG_SHOP_PLANE_USE, CMessageCatalogue::buildPlaneRequest(MSG_SHOP_PLANE_USE, uid, 1));
        }
    } else if (name == "sign_in") {
        push(p, MSG_SIGN_DATA, CMessageCatalogue::buildUserRequest(MSG_SIGN_DATA, uid));
        if (p.signedDay != static_cast<int>(serverNow(p) / 86400))
            push(p, MSG_SIGN, CMessageCatalogue::buildUserRequest(MSG_SIGN, uid), [this](Player& pl, const Reply& r) {
                if (r.ok || r.refusal == "KRV_ERROR_2807") pl.signedDay = static_cast<int>(serverNow(pl) / 86400);
            });
    } else if (name == "gallery") {
        push(p, MSG_PLAY_ANCHOR_LIST, CMessageCatalogue::buildUserRequest(MSG_PLAY_ANCHOR_LIST, uid));
        push(p, MSG_VIDEO_LIST, CMessageCatalogue::buildVideoListRequest());
        push(p, MSG_VIDEO_LOCK, CMessageCatalogue::buildVideoLockRequest(uid, 1));
    } else if (name == "profile") {
        // The remainder keeps the name short: player 100042 becomes "Sim 42". Even and odd indices
        // send 0 and 1 as the last value.
        push(p, MSG_CHANGE_USER_INFO,
             CMessageCatalogue::buildChangeUserInfoRequest(uid, "Sim " + std::to_string(p.index % 100000),
                                                           static_cast<int>(p.index % 2)));
    }
}

void Simulator::logWrite(const Player& p, const Pending& done, const Reply& reply) {
    if (!writeLog_.enabled()) return;
    // Failures are logged for any message, successes only for the counted writes. Refusals
    // explained by the rules are left out, since they are neither ok nor failed.
    if (!reply.failed && !(countedWrite(done.id) && reply.ok)) return;
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    // The answer too: a settlement's says the intimacy it reached.
    // A failure's, what failed (the checker counts them by kind).
    Json::Value why(Json::objectValue);
    why["error"] = reply.why;
    const std::string answer = reply.ok && reply.body ? Json::writeString(b, *reply.body)
                               : reply.failed            ? Json::writeString(b, why)
                                                         : "null";
    writeLog_.add(now(), reply.ok, p.userId, Json::writeString(b, done.request), answer);
}
