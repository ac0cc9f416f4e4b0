#include "HttpServer.h"

#include "HttpRequestParser.h"
#include "ProxyHeader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

namespace vs {

namespace {

constexpr uint64_t kListenerTag = 0;
constexpr uint64_t kWakeTag = UINT64_MAX;
constexpr size_t kSendfileChunk = 1 << 20;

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

std::string serialize(const HttpResponse& res, bool keepAlive, bool headOnly) {
    const int64_t length = res.file ? res.file->length : static_cast<int64_t>(res.body.size());
    std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + reasonOf(res.status) + "\r\n";
    out += "Content-Type: " + res.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!headOnly) out += res.body;
    return out;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace

HttpResponse::File::~File() {
    if (fd >= 0) ::close(fd);
}

struct HttpServer::Connection {
    std::mutex mutex;  // held by the one thread serving the connection's event
    Loop* loop = nullptr;
    uint64_t id = 0;
    int fd = -1;
    bool closed = false;
    std::string address;        // the socket's peer: what the connection caps count
    std::string clientAddress;  // the player's, as the balancer's PROXY header names it
    std::string in;
    std::string out;
    size_t outPos = 0;
    std::shared_ptr<HttpResponse::File> file;  // sent after `out`
    int64_t fileSent = 0;
    enum class Phase { Proxy, Head, Body, Drain } phase = Phase::Head;
    bool ready = false;        // `request` is parsed and waits for its handler
    bool busy = false;         // queued in its loop's backlog or for the pool, or held by the pool
    bool closeAfterWrite = false;
    bool peerClosed = false;
    int64_t requestStart = 0;  // first byte of the request being read; 0 when none
    int64_t idleSince = 0;
    int64_t writeStart = 0;
    size_t bodyNeeded = 0;
    size_t drainLeft = 0;
    bool keepAlive = true;
    bool requestKeepAlive = true;
    HttpRequest pending;
    HttpRequest request;
    HttpResponse drainAnswer;

    bool writing() const { return outPos < out.size() || (file && fileSent < file->length); }
};

struct HttpServer::Loop {
    size_t index = 0;
    int epollFd = -1;
    int wakeFd = -1;
    std::atomic<bool> closing{false};  // stop() seen and the idle connections closed
    std::atomic<int> inHandlers{0};    // this loop's threads running a handler now
    std::vector<std::thread> threads;

    // Requests that found every handler place taken, with when they came: the loop's threads
    // take them as they finish a handler; the pool only those that waited too long.
    std::mutex backlogMutex;
    std::deque<std::pair<ConnectionPtr, int64_t>> backlog;
    std::atomic<int> backlogSize{0};

    std::mutex mapMutex;
    std::unordered_map<uint64_t, ConnectionPtr> conns;

    std::mutex sweepMutex;
    int64_t lastSweep = 0;
};

HttpServer::HttpServer(HttpLimits limits, Handler handler) : limits_(std::move(limits)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() {
    stop();
    for (auto& l : loops_) {
        for (auto& [id, c] : l->conns) ::close(c->fd);
        if (l->epollFd >= 0) ::close(l->epollFd);
        if (l->wakeFd >= 0) ::close(l->wakeFd);
    }
    if (listenFd_ >= 0) ::close(listenFd_);
}

void HttpServer::log(const std::string& line) {
    if (log_) {
        log_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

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
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    int bound = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    listenFd_ = fd;
    // Handlers on SQLite are work for a core, so about as many run on the loops as there are
    // cores (two per loop at least, so a second request rarely needs the pool); the pool
    // covers the waiting ones. One more thread per loop keeps watching it. By default a loop
    // serves four cores: a loop per core puts two handlers on each core, and their
    // time-slicing doubles the tail.
    const int cores = usableCores();
    const int n = limits_.ioThreads > 0 ? limits_.ioThreads : (cores + 3) / 4;
    threadsPerLoop_ = limits_.threadsPerLoop > 1 ? limits_.threadsPerLoop : 1 + std::max(2, (cores + n - 1) / n);
    for (int i = 0; i < n; ++i) {
        auto l = std::make_unique<Loop>();
        l->index = static_cast<size_t>(i);
        l->epollFd = epoll_create1(EPOLL_CLOEXEC);
        // A semaphore: stop() wakes every thread of the loop, one read each.
        l->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE);
        if (l->epollFd < 0 || l->wakeFd < 0) {
            loops_.push_back(std::move(l));
            return -1;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeTag;
        epoll_ctl(l->epollFd, EPOLL_CTL_ADD, l->wakeFd, &ev);
        l->lastSweep = nowMs();
        loops_.push_back(std::move(l));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenerTag;
    epoll_ctl(loops_[0]->epollFd, EPOLL_CTL_ADD, listenFd_, &ev);
    return bound;
}

void HttpServer::wake(Loop& l, uint64_t count) {
    if (l.wakeFd >= 0) {
        [[maybe_unused]] auto n = ::write(l.wakeFd, &count, sizeof count);
    }
}

void HttpServer::stop() {
    stopping_ = true;
    for (auto& l : loops_) wake(*l, static_cast<uint64_t>(threadsPerLoop_));
}

void HttpServer::run() {
    if (listenFd_ < 0 || loops_.empty()) return;
    for (int i = 0; i < std::max(1, limits_.workers); ++i) workers_.emplace_back([this] { workerLoop(); });
    for (size_t i = 0; i < loops_.size(); ++i)
        for (int t = (i == 0 ? 1 : 0); t < threadsPerLoop_; ++t)
            loops_[i]->threads.emplace_back([this, i] { loopRun(*loops_[i]); });
    loopRun(*loops_[0]);
    for (auto& l : loops_)
        for (auto& t : l->threads) t.join();
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        jobsClosed_ = true;
    }
    jobCv_.notify_all();
    for (auto& t : workers_) t.join();
    workers_.clear();
}

void HttpServer::beginClosing(Loop& l) {
    if (l.closing.exchange(true)) return;
    // No new connections and no new requests: only the answers in flight are finished.
    if (l.index == 0) {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        if (listenFd_ >= 0) {
            epoll_ctl(l.epollFd, EPOLL_CTL_DEL, listenFd_, nullptr);
            ::close(listenFd_);
            listenFd_ = -1;
        }
    }
    // What another thread holds right now is closed by it, or by the next sweep.
    sweep(l, nowMs());
}

void HttpServer::loopRun(Loop& l) {
    // One event at a time: an event taken by a thread that then runs a slow handler would
    // wait behind it, where another thread of the loop could have served it.
    epoll_event event{};
    while (true) {
        if (stopping_) {
            beginClosing(l);
            std::lock_guard<std::mutex> lock(l.mapMutex);
            if (l.conns.empty()) break;
        }
        // A waiting backlog is looked at often: its handlers may be stuck.
        const int n = epoll_wait(l.epollFd, &event, 1, l.backlogSize.load() > 0 ? 1 : 100);
        if (n == 1) {
            const uint64_t tag = event.data.u64;
            if (tag == kListenerTag) {
                if (!stopping_) acceptAll(l);
            } else if (tag == kWakeTag) {
                uint64_t v;
                [[maybe_unused]] auto r = ::read(l.wakeFd, &v, sizeof v);
            } else {
                onEvent(l, tag, event.events);
            }
        }
        const int64_t now = nowMs();
        if (l.backlogSize.load() > 0) poolStale(l, now);
        if (l.index == 0 && listenerPaused_ && !stopping_ &&
            (descriptorFreed_.exchange(false) || now - pausedAt_ >= 1000)) {
            std::lock_guard<std::mutex> lock(listenerMutex_);
            if (listenerPaused_ && listenFd_ >= 0) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.u64 = kListenerTag;
                epoll_ctl(l.epollFd, EPOLL_CTL_ADD, listenFd_, &ev);
                listenerPaused_ = false;
            }
        }
        std::unique_lock<std::mutex> sweepLock(l.sweepMutex, std::try_to_lock);
        if (sweepLock && now - l.lastSweep >= 100) {
            l.lastSweep = now;
            sweepLock.unlock();
            sweep(l, now);
        }
    }
}

void HttpServer::pauseListener(int64_t now) {
    // The listener stays readable while the queue holds a connection: watching it would spin.
    epoll_ctl(loops_[0]->epollFd, EPOLL_CTL_DEL, listenFd_, nullptr);
    descriptorFreed_ = false;
    listenerPaused_ = true;
    pausedAt_ = now;
    if (now - lastExhaustionLog_ >= 60000) {
        lastExhaustionLog_ = now;
        log("out of file descriptors at " + std::to_string(open_.load()) +
            " connections: new connections wait until one closes");
    }
}

void HttpServer::acceptAll(Loop&) {
    std::lock_guard<std::mutex> listenerLock(listenerMutex_);
    while (listenFd_ >= 0 && !listenerPaused_) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseListener(nowMs());
            return;
        }
        char host[INET6_ADDRSTRLEN] = "?";
        if (ss.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, host, sizeof host);
        else if (ss.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr, host, sizeof host);
        if (limits_.proxyProtocol &&
            std::find(limits_.proxyPeers.begin(), limits_.proxyPeers.end(), host) == limits_.proxyPeers.end()) {
            ::close(fd);  // only the balancer may name a client
            continue;
        }
        bool admitted = false;
        {
            std::lock_guard<std::mutex> lock(countMutex_);
            int& count = perAddress_[host];
            if (open_.load() < limits_.maxConnections && count < limits_.maxConnectionsPerAddress) {
                ++count;
                ++open_;
                admitted = true;
            } else if (count == 0) {
                perAddress_.erase(host);
            }
        }
        if (!admitted) {
            static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] auto w = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        adopt(*loops_[nextLoop_++ % loops_.size()], fd, host);
    }
}

void HttpServer::adopt(Loop& l, int fd, const std::string& address) {
    auto c = std::make_shared<Connection>();
    c->loop = &l;
    c->id = nextId_++;
    c->fd = fd;
    c->address = address;
    c->clientAddress = address;
    c->phase = limits_.proxyProtocol ? Connection::Phase::Proxy : Connection::Phase::Head;
    c->idleSince = nowMs();
    {
        std::lock_guard<std::mutex> lock(l.mapMutex);
        l.conns.emplace(c->id, c);
    }
    // Each event goes to one thread, which watches the socket again when it is done with it.
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.u64 = c->id;
    std::lock_guard<std::mutex> lock(c->mutex);
    epoll_ctl(l.epollFd, EPOLL_CTL_ADD, fd, &ev);
    if (stopping_) closeConnection(*c);
}

HttpServer::ConnectionPtr HttpServer::find(Loop& l, uint64_t id) {
    std::lock_guard<std::mutex> lock(l.mapMutex);
    auto it = l.conns.find(id);
    return it == l.conns.end() ? nullptr : it->second;
}

void HttpServer::closeConnection(Connection& c) {
    if (c.closed) return;
    c.closed = true;
    Loop& l = *c.loop;
    epoll_ctl(l.epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    {
        std::lock_guard<std::mutex> lock(countMutex_);
        auto pa = perAddress_.find(c.address);
        if (pa != perAddress_.end() && --pa->second <= 0) perAddress_.erase(pa);
        --open_;
    }
    {
        std::lock_guard<std::mutex> lock(l.mapMutex);
        l.conns.erase(c.id);
    }
    if (listenerPaused_) {
        descriptorFreed_ = true;
        wake(*loops_[0], 1);
    }
}

void HttpServer::onEvent(Loop& l, uint64_t id, uint32_t events) {
    ConnectionPtr self = find(l, id);
    if (!self) return;
    Connection& c = *self;
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.closed) return;
    if (events & (EPOLLERR | EPOLLHUP)) {
        closeConnection(c);
        return;
    }
    if (events & EPOLLOUT) onWritable(c);
    if (!c.closed && (events & (EPOLLIN | EPOLLRDHUP))) onReadable(c);
    serve(c, self, true);
    release(c);
    lock.unlock();
    drainBacklog(l);
}

void HttpServer::drainBacklog(Loop& l) {
    // Every thread looks here after an event, with no connection held: a thread that freed a
    // place and one that queued a request both look after the other's change (both atomics
    // are sequentially consistent), so a request never waits behind a free place.
    while (l.backlogSize.load() > 0 && l.inHandlers.load() < threadsPerLoop_ - 1) {
        ConnectionPtr next;
        {
            std::lock_guard<std::mutex> lock(l.backlogMutex);
            if (l.backlog.empty()) return;
            next = std::move(l.backlog.front().first);
            l.backlog.pop_front();
            l.backlogSize.fetch_sub(1);
        }
        std::lock_guard<std::mutex> lock(next->mutex);
        next->busy = false;
        serve(*next, next, true);  // back in the backlog when the place went in between
        release(*next);
    }
}

void HttpServer::poolStale(Loop& l, int64_t now) {
    // Handlers that hold every place this long may be stuck on the database: the pool runs
    // what waits (at once when stopping, so every answer in flight is finished).
    constexpr int64_t kBacklogWaitMs = 2;
    std::vector<ConnectionPtr> stale;
    {
        std::lock_guard<std::mutex> lock(l.backlogMutex);
        while (!l.backlog.empty() && (stopping_ || now - l.backlog.front().second >= kBacklogWaitMs)) {
            stale.push_back(std::move(l.backlog.front().first));
            l.backlog.pop_front();
            l.backlogSize.fetch_sub(1);
        }
    }
    if (stale.empty()) return;
    pooled_ += static_cast<int64_t>(stale.size());
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        for (auto& c : stale) jobs_.push_back(std::move(c));
    }
    if (stale.size() == 1)
        jobCv_.notify_one();
    else
        jobCv_.notify_all();
}

void HttpServer::release(Connection& c) {
    if (c.closed || c.busy) return;  // the pool watches it again after its handler
    if (!c.writing() && !c.ready && (c.peerClosed || stopping_)) {
        closeConnection(c);
        return;
    }
    epoll_event e{};
    e.events = (c.peerClosed ? 0u : static_cast<uint32_t>(EPOLLIN | EPOLLRDHUP)) |
               (c.writing() ? static_cast<uint32_t>(EPOLLOUT) : 0u) | static_cast<uint32_t>(EPOLLONESHOT);
    e.data.u64 = c.id;
    epoll_ctl(c.loop->epollFd, EPOLL_CTL_MOD, c.fd, &e);
}

void HttpServer::serve(Connection& c, const ConnectionPtr& self, bool loopThread) {
    Loop& l = *c.loop;
    while (!c.closed && c.ready) {
        const bool slot = loopThread;
        if (slot && l.inHandlers.fetch_add(1) >= threadsPerLoop_ - 1) {
            // The loop's last free thread: it keeps watching, and the request waits for the
            // next of the loop's threads to finish a handler (or, if that takes long, the pool).
            l.inHandlers.fetch_sub(1);
            c.busy = true;
            {
                std::lock_guard<std::mutex> lock(l.backlogMutex);
                l.backlog.emplace_back(self, nowMs());
                l.backlogSize.fetch_add(1);
            }
            return;
        }
        c.ready = false;
        HttpRequest request = std::move(c.request);
        c.request = HttpRequest{};
        HttpResponse res;
        try {
            handler_(request, res);
        } catch (...) {
            res = HttpResponse{};
            res.status = 500;
            res.body = "server error";
        }
        if (slot) l.inHandlers.fetch_sub(1);
        const bool keep = c.requestKeepAlive && !res.close && !stopping_;
        const bool headOnly = request.method == "HEAD";
        std::string head = serialize(res, keep, headOnly);  // before the file is moved out of `res`
        startAnswer(c, std::move(head), headOnly ? nullptr : std::move(res.file), !keep);
    }
}

void HttpServer::onReadable(Connection& c) {
    char buf[16384];
    while (true) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            if (c.in.empty() && c.requestStart == 0 && !c.busy && !c.ready) c.requestStart = nowMs();
            if (c.phase == Connection::Phase::Drain && !c.busy) {
                // Dropped as it comes: an oversized body is never held.
                size_t take = std::min(c.drainLeft, static_cast<size_t>(n));
                c.drainLeft -= take;
                c.in.append(buf + take, static_cast<size_t>(n) - take);
            } else {
                c.in.append(buf, static_cast<size_t>(n));
            }
            if (c.in.size() > inputCap()) break;  // parsed (or refused) before reading on
            // A short read drained the socket: what comes later wakes the loop again, which
            // spares the call that would only say so.
            if (static_cast<size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n == 0) {
            c.peerClosed = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        closeConnection(c);
        return;
    }
    while (!c.closed && parseNext(c)) {
    }
    // A pipelined follower may wait for its turn, but not grow without bound.
    if (!c.closed && c.in.size() > inputCap()) closeConnection(c);
}

void HttpServer::onWritable(Connection& c) {
    while (c.outPos < c.out.size()) {
        ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
        if (n > 0) {
            c.outPos += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // watched for EPOLLOUT on release
        closeConnection(c);
        return;
    }
    while (c.file && c.fileSent < c.file->length) {
        off_t offset = static_cast<off_t>(c.file->offset + c.fileSent);
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(c.file->length - c.fileSent, kSendfileChunk));
        ssize_t n = ::sendfile(c.fd, c.file->fd, &offset, chunk);
        if (n > 0) {
            c.fileSent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A file cut short cannot fill the length already promised.
        closeConnection(c);
        return;
    }
    c.file.reset();
    c.fileSent = 0;
    c.out.clear();
    c.outPos = 0;
    if (c.closeAfterWrite || stopping_ || c.peerClosed) {
        closeConnection(c);
        return;
    }
    c.idleSince = nowMs();
    c.requestStart = c.in.empty() ? 0 : c.idleSince;
    while (!c.closed && parseNext(c)) {
    }
}

void HttpServer::startAnswer(Connection& c, std::string bytes, std::shared_ptr<HttpResponse::File> file, bool close) {
    c.out = std::move(bytes);
    c.outPos = 0;
    c.file = std::move(file);
    c.fileSent = 0;
    c.closeAfterWrite = c.closeAfterWrite || close;
    c.writeStart = nowMs();
    onWritable(c);
}

void HttpServer::refuse(Connection& c, int status, const char* reason) {
    HttpResponse res;
    res.status = status;
    res.body = reason;
    c.in.clear();
    startAnswer(c, serialize(res, false, false), nullptr, true);
}

bool HttpServer::parseNext(Connection& c) {
    if (c.ready || c.busy || c.writing() || c.closeAfterWrite) return false;
    if (c.phase == Connection::Phase::Proxy) {
        std::string client;
        const long n = ProxyHeader::parse(c.in, client);
        if (n < 0) {
            closeConnection(c);  // not the balancer speaking: nothing to answer
            return false;
        }
        if (n == 0) return false;
        c.in.erase(0, static_cast<size_t>(n));
        if (!client.empty()) c.clientAddress = client;
        c.phase = Connection::Phase::Head;
        if (c.in.empty()) c.requestStart = 0;
        return true;
    }
    if (c.phase == Connection::Phase::Drain) {
        size_t take = std::min(c.drainLeft, c.in.size());
        c.drainLeft -= take;
        c.in.erase(0, take);
        if (c.drainLeft > 0) return false;
        c.phase = Connection::Phase::Head;
        startAnswer(c, serialize(c.drainAnswer, false, false), nullptr, true);
        return false;
    }
    if (c.phase == Connection::Phase::Body) {
        if (c.in.size() < c.bodyNeeded) return false;
        c.pending.body = c.in.substr(0, c.bodyNeeded);
        c.in.erase(0, c.bodyNeeded);
        c.phase = Connection::Phase::Head;
        c.request = std::move(c.pending);
        c.pending = HttpRequest{};
        c.requestKeepAlive = c.keepAlive && !stopping_;
        c.ready = true;
        c.requestStart = 0;
        return false;
    }
    if (c.in.empty()) return false;
    HttpRequest r;
    const HttpRequestParser::Result head = HttpRequestParser::parse(c.in, limits_.maxHeadBytes, limits_.maxHeaderCount, r);
    if (head.status == 0) return false;
    if (head.status != 200) {
        refuse(c, head.status, head.reason);
        return false;
    }
    c.in.erase(0, head.headBytes);
    r.remoteAddress = c.clientAddress;
    c.keepAlive = head.keepAlive;
    const size_t length = head.contentLength;
    if (length > limits_.maxBodyBytes) {
        HttpResponse res;
        res.status = 413;
        res.body = "request too large";
        if (tooLarge_) tooLarge_(r, res);
        if (length <= limits_.maxDrainBytes) {
            // Read and drop the body first, so the client is not reset before it sees the answer.
            c.drainAnswer = std::move(res);
            c.drainLeft = length;
            c.phase = Connection::Phase::Drain;
            c.requestStart = nowMs();
            return true;
        }
        startAnswer(c, serialize(res, false, false), nullptr, true);
        return false;
    }
    if (head.expectContinue && length > 0 && c.in.size() < length) {
        static const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] auto w = ::send(c.fd, interim, sizeof interim - 1, MSG_NOSIGNAL);
    }
    c.pending = std::move(r);
    c.bodyNeeded = length;
    c.phase = Connection::Phase::Body;
    if (c.requestStart == 0) c.requestStart = nowMs();
    return true;
}

void HttpServer::workerLoop() {
    while (true) {
        ConnectionPtr c;
        {
            std::unique_lock<std::mutex> lock(jobMutex_);
            jobCv_.wait(lock, [this] { return jobsClosed_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            c = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::lock_guard<std::mutex> lock(c->mutex);
        c->busy = false;
        serve(*c, c, false);
        release(*c);
    }
}

void HttpServer::sweep(Loop& l, int64_t now) {
    std::vector<ConnectionPtr> all;
    {
        std::lock_guard<std::mutex> lock(l.mapMutex);
        all.reserve(l.conns.size());
        for (auto& [id, c] : l.conns) all.push_back(c);
    }
    for (const ConnectionPtr& cp : all) {
        Connection& c = *cp;
        // A connection another thread holds is being served: no deadline runs for it.
        std::unique_lock<std::mutex> lock(c.mutex, std::try_to_lock);
        if (!lock || c.closed || c.busy || c.ready) continue;
        if (c.writing()) {
            if (now - c.writeStart > limits_.writeDeadlineMs) closeConnection(c);
        } else if (stopping_) {
            closeConnection(c);
        } else if (c.requestStart != 0) {
            if (now - c.requestStart > limits_.requestDeadlineMs) {
                // A request cut off at its deadline is told so, once, before the close.
                if (c.phase != Connection::Phase::Proxy) {
                    static const char timeout[] =
                        "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    [[maybe_unused]] auto w = ::send(c.fd, timeout, sizeof timeout - 1, MSG_NOSIGNAL);
                }
                closeConnection(c);
            }
        } else if (now - c.idleSince > limits_.idleKeepAliveMs) {
            closeConnection(c);
        }
    }
}

}  // namespace vs
