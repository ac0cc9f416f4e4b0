/*
 * Serves HTTP/1.x from one epoll loop plus a pool of worker threads. The loop accepts sockets,
 * reads bytes into each connection's buffer, cuts them into requests and queues them as jobs;
 * workers run the handler, serialize the answer and queue it back, then wake the loop to send it.
 * Connections are touched by the loop thread alone, so the two threads' meeting points are the
 * mutex-guarded job and done queues, the stop flag and the wake descriptor. bind() must succeed
 * before run(), which returns after stop() once the last connection has closed.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vs {

namespace {

// Steady rather than wall time, so setting the system clock cannot expire connections. The values
// are only good for differences, and requestStart reserves 0 for "none".
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Unlisted codes below 500 go out as "Bad Request" and the rest as "Internal Server Error", which
// is why 500 has no case. A new success or redirect code needs its own case here.
const char* reasonOf(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

// strchr also matches its terminator, so a NUL would count as a token character; parseNext rules
// NUL out over the whole head before it asks.
bool isTokenChar(unsigned char ch) {
    return std::isalnum(ch) || std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast through unsigned char.
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Decodes once, left to right: "%2F" gives 2 * 16 + 15 = 47, a slash, and "%252F" gives "%2F", not
// a slash. A '+' stays a plus. False on a cut or non-hex escape and on "%00", which would end the
// path early in C string calls; `out` is then half filled.
bool decodePath(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        char ch = static_cast<char>(hi * 16 + lo);
        if (ch == '\0') return false;
        out += ch;
        i += 2;
    }
    return true;
}

// Content-Length and Connection are written here, so a handler must not add them to res.headers.
// With headOnly the length still tells the size of the body left out, as HEAD requires.
std::string serialize(const HttpResponse& res, bool keepAlive, bool headOnly) {
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reasonOf(res.status) + "\r\n";
    out += "Content-Type: " + res.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly) out += res.body;
    return out;
}

}  // namespace

// The name must be given in lower case, since parseNext stores names that way. An absent header
// and an empty one both give ""; hasHeader tells them apart.
std::string HttpRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// One client socket and its place in the request cycle: read a head, read or drop its body, wait
// for a worker, write the answer. A connection has at most one request in work, so answers leave
// in the order the requests came.
struct HttpServer::Connection {
    uint64_t id = 0;
    int fd = -1;
    std::string address;
    // Received bytes not yet parsed; after a request is cut off the front, the rest belongs to the
    // next, pipelined one.
    std::string in;
    std::string out;
    // Output is pending while outPos < out.size(); no further request is parsed until then has
    // passed.
    size_t outPos = 0;
    enum class Phase { Head, Body, Drain } phase = Phase::Head;
    bool busy = false;         // a worker has its request
    bool closeAfterWrite = false;
    // The client finished sending but may still be reading, so an answer in work is still
    // delivered.
    bool peerClosed = false;
    int64_t requestStart = 0;  // first byte of the request being read; 0 when none
    int64_t idleSince = 0;
    // Set when `out` is filled and not renewed by partial sends, so the write deadline covers the
    // whole answer.
    int64_t writeStart = 0;
    size_t bodyNeeded = 0;
    size_t drainLeft = 0;
    bool keepAlive = true;
    // The parsed head, kept while its body is still arriving.
    HttpRequest pending;
    HttpResponse drainAnswer;
    // The mask last given to epoll, which lets updateEvents skip a system call when nothing
    // changed.
    uint32_t events = 0;
};

HttpServer::HttpServer(HttpLimits limits, Handler handler) : limits_(limits), handler_(std::move(handler)) {}

// stop() only signals and does not wait, so run() must have returned before destruction: the loop
// and its workers use these descriptors.
HttpServer::~HttpServer() {
    stop();
    for (auto& [id, c] : conns_) ::close(c->fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Returns the port actually bound, or -1. The first resolved address that both binds and listens
// wins; the others are not tried.
int HttpServer::bind(const std::string& host, int port) {
    // Every socket is a descriptor: take what the hard limit allows.
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) return -1;
    int fd = -1;
    for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        // Lets a restarted server take the port again while old connections linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, limits_.backlog) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(res);
    if (fd < 0) return -1;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // With port 0 the kernel picks one, so the number is read back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    int bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    listenFd_ = fd;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) return -1;
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The tag field also carries connection ids, so no connection may have id 0 or UINT64_MAX.
    ev.data.u64 = 0;  // the listener
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = UINT64_MAX;  // the wake-up
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    return bound;
}

// Adds one to the eventfd counter, which makes epoll_wait return. The result can be ignored: a
// write that would block means the counter is already nonzero, so a wake-up is pending.
void HttpServer::wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) {
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
}

// Returns at once; run() does the closing down. The flag is set before the wake-up so that the
// woken loop sees it.
void HttpServer::stop() {
    stopping_ = true;
    wake();
}

void HttpServer::run() {
    if (listenFd_ < 0) return;
    for (int i = 0; i < std::max(1, limits_.workers); ++i) workers_.emplace_back([this] { workerLoop(); });
    std::vector<epoll_event> events(256);
    bool listening = true;
    int64_t lastSweep = nowMs();
    while (true) {
        if (stopping_ && listening) {
            // No new connections and no new requests: only the answers in flight are finished.
            epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
            ::close(listenFd_);
            listenFd_ = -1;
            listening = false;
            // Ids are collected first because closeConnection erases from conns_ and would
            // invalidate the running iterator.
            std::vector<uint64_t> idle;
            for (auto& [id, c] : conns_)
                if (!c->busy && c->outPos >= c->out.size()) idle.push_back(id);
            for (uint64_t id : idle) closeConnection(id);
        }
        // Busy or still-writing connections keep the loop alive after a stop; onWritable closes
        // them once their answer is out, or sweep does when it takes too long.
        if (!listening && conns_.empty()) break;
        // The 200 ms limit keeps the sweep running when no socket has news.
        int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), 200);
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == 0) {
                if (listening) acceptAll();
                continue;
            }
            if (tag == UINT64_MAX) {
                uint64_t v;
                // Reading resets the counter, so several wake-ups merge into one. It comes before
                // drainDone: an answer queued after the read raises a new event instead of being
                // missed.
                [[maybe_unused]] auto r = ::read(wakeFd_, &v, sizeof v);
                drainDone();
                continue;
            }
            auto it = conns_.find(tag);
            // An earlier event in this batch may have closed the connection. Ids, unlike
            // descriptor numbers, are not reused, so a late event cannot hit a newer client.
            if (it == conns_.end()) continue;
            Connection& c = *it->second;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) {
                closeConnection(tag);
                continue;
            }
            if (events[i].events & EPOLLOUT) onWritable(c);
            // onWritable may have destroyed the connection, so it is looked up again and `c` is
            // not used.
            if (conns_.count(tag) && (events[i].events & (EPOLLIN | EPOLLRDHUP))) onReadable(*conns_.at(tag));
        }
        drainDone();
        const int64_t now = nowMs();
        if (now - lastSweep >= 100) {
            sweep(now);
            lastSweep = now;
        }
    }
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        // Set under the mutex, so a worker cannot check the condition, miss the change and then
        // sleep through the notification.
        jobsClosed_ = true;
    }
    jobCv_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
}

void HttpServer::acceptAll() {
    // Takes the whole backlog in one go; the listener is non-blocking, so accept4 fails instead of
    // waiting when it is empty.
    while (true) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // EAGAIN, or out of descriptors until some close
        char host[INET6_ADDRSTRLEN] = "?";
        if (ss.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
        else if (ss.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, host, sizeof host);
        // operator[] creates a zero entry for a new address, which the refusal below erases again
        // so that refused clients leave nothing behind. With a per-address limit of 2, a third
        // connection finds count 2 and is refused, and the entry stays.
        int& count = perAddress_[host];
        if (static_cast<int>(conns_.size()) >= limits_.maxConnections || count >= limits_.maxConnectionsPerAddress) {
            static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] auto w = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
            ::close(fd);
            if (count == 0) perAddress_.erase(host);
            continue;
        }
        ++count;
        int one = 1;
        // Without this, Nagle's algorithm could hold back a small last piece of an answer until
        // the client acknowledges earlier data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = fd;
        c->address = host;
        c->idleSince = nowMs();
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = c->id;
        c->events = ev.events;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        conns_.emplace(c->id, std::move(c));
        ++open_;
    }
}

// Destroys the Connection, so references to it are dead afterwards; an unknown id does nothing. A
// job already with a worker runs on, and drainDone drops its answer.
void HttpServer::closeConnection(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& c = *it->second;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    auto pa = perAddress_.find(c.address);
    if (pa != perAddress_.end() && --pa->second <= 0) perAddress_.erase(pa);
    conns_.erase(it);
    --open_;
}

// The registration is level-triggered, so interest must match need: EPOLLOUT on an idle socket, or
// EPOLLIN after the client's end of stream, would fire without pause and spin the loop.
void HttpServer::updateEvents(Connection& c) {
    uint32_t ev = (c.peerClosed ? 0u : static_cast<uint32_t>(EPOLLIN | EPOLLRDHUP)) |
                  (c.outPos < c.out.size() ? static_cast<uint32_t>(EPOLLOUT) : 0u);
    if (ev == c.events) return;
    epoll_event e{};
    e.events = ev;
    e.data.u64 = c.id;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &e);
    c.events = ev;
}

void HttpServer::onReadable(Connection& c) {
    char buf[16384];
    while (true) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            // Bytes that arrive while a worker is busy do not start the clock; onWritable starts
            // it for them once the current answer is sent.
            if (c.in.empty() && c.requestStart == 0 && !c.busy) c.requestStart = nowMs();
            if (c.phase == Connection::Phase::Drain && !c.busy) {
                // Dropped as it comes: an oversized body is never held.
                size_t take = std::min(c.drainLeft, static_cast<size_t>(n));
                c.drainLeft -= take;
                // Whatever follows the dropped body is kept: with drainLeft 10000 and 16384 bytes
                // read, 6384 go into `in`.
                c.in.append(buf + take, static_cast<size_t>(n) - take);
            } else {
                c.in.append(buf, static_cast<size_t>(n));
            }
            if (c.in.size() > inputCap()) break;  // parsed (or refused) before reading on
            continue;
        }
        if (n == 0) {
            c.peerClosed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        closeConnection(c.id);
        return;
    }
    // parseNext can end in closeConnection, so the id is copied and the connection looked up anew
    // before each use.
    const uint64_t id = c.id;
    if (!c.busy && c.outPos >= c.out.size()) {
        while (conns_.count(id) && parseNext(*conns_.at(id))) {
        }
    }
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& k = *it->second;
    // A pipelined follower may wait for its turn, but not grow without bound.
    if (k.in.size() > inputCap()) {
        closeConnection(id);
        return;
    }
    if (k.peerClosed && !k.busy && k.outPos >= k.out.size()) {
        closeConnection(id);
        return;
    }
    updateEvents(k);
}

// Also called directly whenever `out` is filled, so EPOLLOUT is only asked for when the socket
// buffer is full. May destroy `c`.
void HttpServer::onWritable(Connection& c) {
    while (c.outPos < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            updateEvents(c);
            return;
        }
        closeConnection(c.id);
        return;
    }
    c.out.clear();
    c.outPos = 0;
    if (c.closeAfterWrite || stopping_ || c.peerClosed) {
        closeConnection(c.id);
        return;
    }
    c.idleSince = nowMs();
    // Leftover bytes are the start of a pipelined request, whose deadline counts from now and not
    // from when they arrived behind the previous one.
    c.requestStart = c.in.empty() ? 0 : c.idleSince;
    const uint64_t id = c.id;
    while (conns_.count(id) && parseNext(*conns_.at(id))) {
    }
    if (conns_.count(id)) updateEvents(*conns_.at(id));
}

// Answers and closes, dropping the remaining input because the start of a next request can no
// longer be told. `c` may be gone on return, so parseNext returns false straight after it.
void HttpServer::refuse(Connection& c, int status, const char* reason) {
    HttpResponse res;
    res.status = status;
    res.body = reason;
    c.out = serialize(res, false, false);
    c.outPos = 0;
    c.closeAfterWrite = true;
    c.in.clear();
    c.writeStart = nowMs();
    onWritable(c);
}

// busy blocks parsing until drainDone clears it, and exempts the connection from sweep, so a
// handler's running time has no limit here.
void HttpServer::dispatch(Connection& c, HttpRequest&& request) {
    c.busy = true;
    c.requestStart = 0;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        jobs_.push_back(Job{c.id, std::move(request), c.keepAlive && !stopping_});
    }
    jobCv_.notify_one();
}

// Takes one step and returns true when another call may get further. A GET without a body needs
// two: the first parses the head and sets bodyNeeded to 0, the second dispatches. False means more
// input is needed, a request was dispatched or an answer was written; `c` may then be destroyed.
bool HttpServer::parseNext(Connection& c) {
    if (c.busy || c.outPos < c.out.size() || c.closeAfterWrite) return false;
    if (c.phase == Connection::Phase::Drain) {
        size_t take = std::min(c.drainLeft, c.in.size());
        c.drainLeft -= take;
        c.in.erase(0, take);
        if (c.drainLeft > 0) return false;
        c.phase = Connection::Phase::Head;
        c.out = serialize(c.drainAnswer, false, false);
        c.outPos = 0;
        c.closeAfterWrite = true;
        c.writeStart = nowMs();
        // closeAfterWrite is set, so onWritable closes or waits for the socket and does not parse
        // again from inside this call.
        onWritable(c);
        return false;
    }
    if (c.phase == Connection::Phase::Body) {
        if (c.in.size() < c.bodyNeeded) return false;
        c.pending.body = c.in.substr(0, c.bodyNeeded);
        c.in.erase(0, c.bodyNeeded);
        c.phase = Connection::Phase::Head;
        dispatch(c, std::move(c.pending));
        c.pending = HttpRequest{};
        return false;
    }
    if (c.in.empty()) return false;
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (c.in.size() > limits_.maxHeadBytes) refuse(c, 431, "request head too large");
        return false;
    }
    if (end + 4 > limits_.maxHeadBytes) {
        refuse(c, 431, "request head too large");
        return false;
    }
    // For "GET / HTTP/1.1", "Host: a" and the blank line, end is 23: head takes 25 bytes and 27
    // leave the buffer. The header loop relies on finding that last CRLF.
    const std::string head = c.in.substr(0, end + 2);  // every line ends in CRLF
    c.in.erase(0, end + 4);
    for (size_t i = 0; i < head.size(); ++i) {
        const char ch = head[i];
        // A lone CR or LF is refused because another HTTP reader might take it for a line end and
        // see different headers.
        if (ch == '\0' || (ch == '\r' && head[i + 1] != '\n') || (ch == '\n' && (i == 0 || head[i - 1] != '\r'))) {
            refuse(c, 400, "malformed request head");
            return false;
        }
    }
    HttpRequest r;
    r.remoteAddress = c.address;
    size_t pos = head.find("\r\n");
    const std::string line = head.substr(0, pos);
    // First and last space, so "GET /a b HTTP/1.1" yields the target "/a b", which the check for
    // spaces below refuses.
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s1 == s2) {
        refuse(c, 400, "malformed request line");
        return false;
    }
    r.method = line.substr(0, s1);
    const std::string target = line.substr(s1 + 1, s2 - s1 - 1);
    const std::string version = line.substr(s2 + 1);
    if (r.method.empty() || !std::all_of(r.method.begin(), r.method.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }) ||
        target.empty() || target.front() != '/' || target.find(' ') != std::string::npos ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        refuse(c, 400, "malformed request line");
        return false;
    }
    // Split before decoding, so "%3F" stays a question mark within the path. The query is passed
    // on undecoded.
    const size_t q = target.find('?');
    if (!decodePath(target.substr(0, q), r.path)) {
        refuse(c, 400, "malformed path");
        return false;
    }
    if (q != std::string::npos) r.query = target.substr(q + 1);
    pos += 2;
    while (pos < head.size()) {
        const size_t eol = head.find("\r\n", pos);
        const std::string h = head.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = h.find(':');
        if (colon == 0 || colon == std::string::npos ||
            !std::all_of(h.begin(), h.begin() + static_cast<long>(colon), [](char ch) { return isTokenChar(static_cast<unsigned char>(ch)); })) {
            refuse(c, 400, "malformed header");  // also folded lines, which start with a space
            return false;
        }
        if (r.headers.size() >= limits_.maxHeaderCount) {
            refuse(c, 431, "too many headers");
            return false;
        }
        // Trims blanks around the value: "Host:  a " gives vb = ve = 7 and so "a". A value of
        // blanks alone leaves vb at npos and becomes empty.
        size_t vb = h.find_first_not_of(" \t", colon + 1), ve = h.find_last_not_of(" \t");
        std::string value = vb == std::string::npos ? std::string() : h.substr(vb, ve - vb + 1);
        r.headers.emplace(lower(h.substr(0, colon)), std::move(value));
    }

    // Framing: one Content-Length, nothing else, so no two readers can disagree on it.
    const size_t te = r.headers.count("transfer-encoding"), cl = r.headers.count("content-length");
    if (te > 0) {
        if (cl > 0 || te > 1 || lower(r.header("transfer-encoding")) != "chunked") refuse(c, 400, "ambiguous framing");
        else refuse(c, 411, "send a Content-Length");
        return false;
    }
    if (cl > 1) {
        refuse(c, 400, "ambiguous framing");
        return false;
    }
    const std::string enc = lower(r.header("content-encoding"));
    if (r.hasHeader("content-encoding") && enc != "identity") {
        refuse(c, 415, "compressed bodies are not accepted");
        return false;
    }
    size_t length = 0;
    if (cl == 1) {
        const std::string v = r.header("content-length");
        // Digits only, so signs and lists fail, and at most 15 of them, so stoull cannot overflow
        // or throw.
        if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            refuse(c, 400, "bad Content-Length");
            return false;
        }
        length = static_cast<size_t>(std::stoull(v));
    } else if (r.method == "POST") {
        refuse(c, 411, "send a Content-Length");
        return false;
    }
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST") {
        refuse(c, 405, "method not allowed");
        return false;
    }
    const std::string conn = lower(r.header("connection"));
    // HTTP/1.1 connections persist unless told to close; HTTP/1.0 ones close unless told to stay.
    c.keepAlive = version == "HTTP/1.1" ? conn.find("close") == std::string::npos
                                        : conn.find("keep-alive") != std::string::npos;

    if (length > limits_.maxBodyBytes) {
        HttpResponse res;
        res.status = 413;
        res.body = "request too large";
        // Runs on the loop thread, not a worker, so a slow callback would hold up every
        // connection.
        if (tooLarge_) tooLarge_(r, res);
        if (length <= limits_.maxDrainBytes) {
            // Read and drop the body first, so the client is not reset before it sees the answer.
            c.drainAnswer = std::move(res);
            c.drainLeft = length;
            c.phase = Connection::Phase::Drain;
            // Dropping the body gets a fresh request deadline.
            c.requestStart = nowMs();
            return true;
        }
        c.out = serialize(res, false, false);
        c.outPos = 0;
        c.closeAfterWrite = true;
        c.writeStart = nowMs();
        onWritable(c);
        return false;
    }
    if (lower(r.header("expect")) == "100-continue" && length > 0 && c.in.size() < length) {
        static const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";
        // Sent past `out`, which is empty whenever parsing gets here, so the interim reply cannot
        // land inside another answer.
        [[maybe_unused]] auto w = ::send(c.fd, interim, sizeof interim - 1, MSG_NOSIGNAL);
    }
    c.pending = std::move(r);
    c.bodyNeeded = length;
    c.phase = Connection::Phase::Body;
    // A clock already running is left alone, so head and body share one deadline and a trickling
    // client cannot extend it.
    if (c.requestStart == 0) c.requestStart = nowMs();
    return true;
}

void HttpServer::workerLoop() {
    while (true) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(jobMutex_);
            jobCv_.wait(lock, [this] { return jobsClosed_ || !jobs_.empty(); });
            // Tested after the wait, so jobs still queued at shutdown are finished before a worker
            // leaves.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpResponse res;
        // An exception leaving a thread would terminate the process. The half-filled response is
        // replaced as a whole by a plain 500.
        try {
            handler_(job.request, res);
        } catch (...) {
            res = HttpResponse{};
            res.status = 500;
            res.body = "server error";
        }
        const bool keep = job.keepAlive && !res.close && !stopping_;
        // Serialized here so that the loop only has to send bytes. The answer goes into done_
        // before wake(), or the loop could wake and find nothing.
        Done d{job.connId, serialize(res, keep, job.request.method == "HEAD"), !keep};
        {
            std::lock_guard<std::mutex> lock(doneMutex_);
            done_.push_back(std::move(d));
        }
        wake();
    }
}

void HttpServer::drainDone() {
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        // Swapping keeps the lock short: workers can queue more answers while these are being
        // sent.
        done.swap(done_);
    }
    for (Done& d : done) {
        auto it = conns_.find(d.connId);
        if (it == conns_.end()) continue;
        Connection& c = *it->second;
        c.busy = false;
        c.out = std::move(d.bytes);
        c.outPos = 0;
        c.closeAfterWrite = c.closeAfterWrite || d.close;
        c.writeStart = nowMs();
        onWritable(c);
    }
}

// Applies one of three deadlines to each connection without a running job: writing, receiving a
// request, or idle. With idleKeepAliveMs at 5000, one idle since 1000 is closed by the first sweep
// past 6000.
void HttpServer::sweep(int64_t now) {
    std::vector<uint64_t> expired;
    for (auto& [id, cp] : conns_) {
        const Connection& c = *cp;
        if (c.busy) continue;
        if (c.outPos < c.out.size()) {
            if (now - c.writeStart > limits_.writeDeadlineMs) expired.push_back(id);
        } else if (c.requestStart != 0) {
            if (now - c.requestStart > limits_.requestDeadlineMs) expired.push_back(id);
        } else if (now - c.idleSince > limits_.idleKeepAliveMs) {
            expired.push_back(id);
        }
    }
    for (uint64_t id : expired) closeConnection(id);
}

}  // namespace vs
