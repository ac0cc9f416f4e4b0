// vesmora-fault-proxy: a byte relay between the player and the development
// server that misbehaves on cue, for the end-to-end fault runs.
//
//   vesmora-fault-proxy --upstream HOST:PORT [--host ADDR] [--port N]
//                       [--cut KEY] [--garble KEY] [--hold KEY] [--lose KEY]
//
// Each fault fires once, on the first request whose body names KEY:
//   --cut KEY     the connection is closed without an answer (the server died
//                 under the request), every other connection is dropped too and
//                 the proxy is "down": new requests wait until "upstream"
//                 (the same request again is dropped again).
//   --garble KEY  the request is answered with an HTML page instead of JSON.
//   --hold KEY    the request waits (the others go on) until "release".
//   --lose KEY    the server handles the request, but its answer is dropped and
//                 the connection closed (the answer was lost on the way back).
//                 The HTTP client's own immediate resend of the very same bytes
//                 is dropped too; a new request (the player trying again) goes
//                 through.
// Stdout: "listening on HOST:PORT", then one line per fault ("cut KEY",
// "garbled KEY", "held KEY", "lost KEY"). Stdin commands: "upstream HOST:PORT" (new server,
// leaves the down state), "release", "quit".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Fault {
    enum Kind { Cut, Garble, Hold, Lose } kind;
    std::string key;
    bool fired = false;
};

struct Conn {
    int client = -1;
    int upstream = -1;
    std::string fromClient;  // bytes not yet judged or not yet forwarded
    std::string toClient;
    std::string toUpstream;
    bool held = false;
    const Fault* loseAnswer = nullptr;  // drop what the server sends back
    bool closeAfterWrite = false;
    bool dead = false;
};

std::string g_upHost = "127.0.0.1";
int g_upPort = 0;
bool g_down = false;
std::vector<Fault> g_faults;
std::list<std::unique_ptr<Conn>> g_conns;
std::string g_lostRequest;  // the bytes of the request whose answer was dropped

void say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

bool parseHostPort(const std::string& s, std::string& host, int& port) {
    size_t c = s.rfind(':');
    if (c == std::string::npos || c == 0) return false;
    char* end = nullptr;
    long p = std::strtol(s.c_str() + c + 1, &end, 10);
    if (*end != '\0' || p <= 0 || p > 65535) return false;
    host = s.substr(0, c);
    port = static_cast<int>(p);
    return true;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int connectUpstream() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(g_upPort));
    if (inet_pton(AF_INET, g_upHost.c_str(), &a.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setNonBlocking(fd);
    return fd;
}

void closeConn(Conn& c) {
    if (c.client >= 0) close(c.client);
    if (c.upstream >= 0) close(c.upstream);
    c.client = c.upstream = -1;
    c.dead = true;
}

// Length of the first complete request in `buf` (headers and a
// Content-Length body), 0 while it is still arriving.
size_t completeRequest(const std::string& buf) {
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    size_t body = 0;
    for (size_t i = 0; i < end;) {
        size_t eol = buf.find("\r\n", i);
        std::string line = buf.substr(i, eol - i);
        if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
            body = std::strtoul(line.c_str() + 15, nullptr, 10);
        i = eol + 2;
    }
    return buf.size() >= end + 4 + body ? end + 4 + body : 0;
}

Fault* faultFor(const std::string& request) {
    for (auto& f : g_faults)
        if (!f.fired && request.find(f.key) != std::string::npos) return &f;
    return nullptr;
}

bool cutAgain(const std::string& request) {
    for (auto& f : g_faults)
        if (f.kind == Fault::Cut && f.fired && request.find(f.key) != std::string::npos) return true;
    return false;
}

void goDown() {
    g_down = true;
    for (auto& c : g_conns) closeConn(*c);
}

// Moves complete requests from fromClient to toUpstream, applying the faults.
void judge(Conn& c) {
    while (!c.dead && !c.held) {
        size_t n = completeRequest(c.fromClient);
        if (n == 0) return;
        std::string request = c.fromClient.substr(0, n);
        if (g_down) {
            // The HTTP client retries a request lost on a kept-alive
            // connection at once; a dead server fails that retry too.
            if (cutAgain(request)) closeConn(c);
            return;
        }
        if (Fault* f = faultFor(request)) {
            f->fired = true;
            switch (f->kind) {
                case Fault::Cut:
                    say("cut " + f->key);
                    goDown();
                    return;
                case Fault::Garble: {
                    const std::string page = "<html><body><h1>502 Bad Gateway</h1></body></html>";
                    c.toClient += "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
                    c.closeAfterWrite = true;
                    c.fromClient.clear();
                    say("garbled " + f->key);
                    return;
                }
                case Fault::Hold:
                    c.held = true;
                    say("held " + f->key);
                    return;
                case Fault::Lose:
                    c.loseAnswer = f;
                    g_lostRequest = request;
                    break;
            }
        } else if (!g_lostRequest.empty() && request == g_lostRequest) {
            closeConn(c);  // the client's resend on a fresh connection: lost like the first
            return;
        }
        if (c.upstream < 0) c.upstream = connectUpstream();
        if (c.upstream < 0) {  // the server is gone: the client sees a dropped connection
            closeConn(c);
            return;
        }
        c.toUpstream += request;
        c.fromClient.erase(0, n);
    }
}

bool flush(int fd, std::string& out) {
    while (!out.empty()) {
        ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
        out.erase(0, static_cast<size_t>(n));
    }
    return true;
}

bool readInto(int fd, std::string& in) {
    char buf[16384];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
        in.append(buf, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void command(const std::string& line) {
    if (line.rfind("upstream ", 0) == 0) {
        if (!parseHostPort(line.substr(9), g_upHost, g_upPort)) {
            std::fprintf(stderr, "fault proxy: bad upstream '%s'\n", line.c_str());
            return;
        }
        g_down = false;
    } else if (line == "release") {
        for (auto& c : g_conns) c->held = false;
    } else if (line == "quit") {
        std::exit(0);
    } else if (!line.empty()) {
        std::fprintf(stderr, "fault proxy: unknown command '%s'\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    std::string host = "127.0.0.1";  // --host: an address of this host to listen on (a lab host's)
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fault proxy: %s needs a value\n", a.c_str());
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--upstream") {
            if (!parseHostPort(v, g_upHost, g_upPort)) return 2;
        } else if (a == "--port") {
            port = std::atoi(v.c_str());
        } else if (a == "--host") {
            host = v;
        } else if (a == "--cut" || a == "--garble" || a == "--hold" || a == "--lose") {
            g_faults.push_back({a == "--cut"      ? Fault::Cut
                                : a == "--garble" ? Fault::Garble
                                : a == "--hold"   ? Fault::Hold
                                                  : Fault::Lose,
                                v});
        } else {
            std::fprintf(stderr, "fault proxy: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        std::fprintf(stderr, "fault proxy: --host %s is no IPv4 address\n", host.c_str());
        return 2;
    }
    socklen_t len = sizeof a;
    if (bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 64) != 0 ||
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::perror("fault proxy: listen");
        return 2;
    }
    setNonBlocking(lfd);
    say("listening on " + host + ":" + std::to_string(ntohs(a.sin_port)));

    std::string stdinBuf;
    bool stdinOpen = true;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::pair<Conn*, bool>> owners;  // (conn, is client side)
        fds.push_back({lfd, POLLIN, 0});
        if (stdinOpen) fds.push_back({0, POLLIN, 0});
        size_t first = fds.size();
        for (auto& c : g_conns) {
            if (c->dead) continue;
            if (c->client >= 0) {
                short ev = POLLIN;
                if (!c->toClient.empty()) ev |= POLLOUT;
                fds.push_back({c->client, ev, 0});
                owners.push_back({c.get(), true});
            }
            if (c->upstream >= 0) {
                short ev = POLLIN;
                if (!c->toUpstream.empty()) ev |= POLLOUT;
                fds.push_back({c->upstream, ev, 0});
                owners.push_back({c.get(), false});
            }
        }
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) return 1;

        if (fds[0].revents & POLLIN) {
            for (;;) {
                int cfd = accept(lfd, nullptr, nullptr);
                if (cfd < 0) break;
                setNonBlocking(cfd);
                setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                auto c = std::make_unique<Conn>();
                c->client = cfd;
                g_conns.push_back(std::move(c));
            }
        }
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buf[512];
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                stdinBuf.append(buf, static_cast<size_t>(n));
                size_t nl;
                while ((nl = stdinBuf.find('\n')) != std::string::npos) {
                    command(stdinBuf.substr(0, nl));
                    stdinBuf.erase(0, nl + 1);
                }
            }
        }
        for (size_t i = first; i < fds.size(); ++i) {
            auto [c, isClient] = owners[i - first];
            if (c->dead || fds[i].revents == 0) continue;
            int fd = fds[i].fd;
            if (fds[i].revents & POLLOUT) {
                if (!flush(fd, isClient ? c->toClient : c->toUpstream)) {
                    closeConn(*c);
                    continue;
                }
                if (isClient && c->closeAfterWrite && c->toClient.empty()) {
                    closeConn(*c);
                    continue;
                }
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                bool ok = readInto(fd, isClient ? c->fromClient : c->toClient);
                if (!ok) {
                    // The server closed: pass on what it sent, then close the client.
                    if (!isClient && c->loseAnswer && !c->toClient.empty()) {
                        say("lost " + c->loseAnswer->key);
                    } else if (!isClient && c->client >= 0) {
                        flush(c->client, c->toClient);
                    }
                    closeConn(*c);
                    continue;
                }
            }
        }
        // Everything that can move now: judged requests out, answers back.
        for (auto& c : g_conns) {
            if (c->dead) continue;
            if (c->loseAnswer && !c->toClient.empty()) {
                say("lost " + c->loseAnswer->key);
                closeConn(*c);
                continue;
            }
            judge(*c);
            if (!c->dead && c->upstream >= 0 && !flush(c->upstream, c->toUpstream)) closeConn(*c);
            if (!c->dead && c->client >= 0 && !flush(c->client, c->toClient)) closeConn(*c);
            if (!c->dead && c->closeAfterWrite && c->toClient.empty()) closeConn(*c);
        }
        g_conns.remove_if([](const std::unique_ptr<Conn>& c) { return c->dead; });
    }
}
