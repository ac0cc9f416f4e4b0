// The transport with handlers that never return until the test lets them: requests run on
// the loop's own threads, and a blocked one must not cost the loop's other connections.
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A raw client: one request, then the bytes until the answer's head and body are in (or the
// server closes, or 10 s pass).
class Client {
public:
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool send(const std::string& bytes) {
        return connected_ && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // One answer; what follows it (pipelined answers) is kept for the next call.
    std::string answer() {
        char buf[4096];
        while (true) {
            const size_t head = in_.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t cl = in_.find("Content-Length: ");
                const size_t length = cl == std::string::npos || cl > head ? 0 : std::stoul(in_.substr(cl + 16));
                if (in_.size() >= head + 4 + length) {
                    std::string one = in_.substr(0, head + 4 + length);
                    in_.erase(0, one.size());
                    return one;
                }
            }
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return std::exchange(in_, std::string());
            in_.append(buf, static_cast<size_t>(n));
        }
    }
    std::string get(const std::string& path) {
        if (!send("GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n")) return {};
        return answer();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string in_;
};

// Handlers of "/block" wait until release(); every other path answers its path at once.
class Gate {
public:
    void handle(const vs::HttpRequest& req, vs::HttpResponse& res) {
        if (req.path == "/block") {
            std::unique_lock<std::mutex> lock(mutex_);
            ++blocked_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
        }
        res.body = req.path;
    }
    void waitBlocked(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return blocked_ >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int blocked_ = 0;
    bool open_ = false;
};

struct Places {
    int threadsPerLoop;
    int workers;
};

class BlockedHandlers : public ::testing::TestWithParam<Places> {};

// One loop, so every connection shares it. Every handler place is taken, on the loop's threads
// and in the pool, by requests that never return until released; the loop still answers a
// malformed request, an over-cap request is still framed, and once a place frees the waiting
// request is served. With a place left, another connection is answered at once.
TEST_P(BlockedHandlers, NeverStallTheLoopsOtherConnections) {
    const Places s = GetParam();
    Gate gate;
    vs::HttpLimits limits;
    limits.ioThreads = 1;
    limits.threadsPerLoop = s.threadsPerLoop;
    limits.workers = s.workers;
    vs::HttpServer server(limits, [&](const vs::HttpRequest& req, vs::HttpResponse& res) { gate.handle(req, res); });
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread run([&] { server.run(); });

    const int places = s.threadsPerLoop - 1 + s.workers;
    std::vector<std::unique_ptr<Client>> blocked;
    for (int i = 0; i < places - 1; ++i) {
        blocked.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(blocked.back()->send("GET /block HTTP/1.1\r\nHost: t\r\n\r\n"));
    }
    gate.waitBlocked(places - 1);
    {
        Client other(port);
        EXPECT_NE(other.get("/fast").find("\r\n\r\n/fast"), std::string::npos) << "a place was left";
    }
    blocked.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(blocked.back()->send("GET /block HTTP/1.1\r\nHost: t\r\n\r\n"));
    gate.waitBlocked(places);

    // Every place taken: what the transport itself answers still comes at once.
    Client bad(port);
    ASSERT_TRUE(bad.send("GET /x HTTP/1.1\nHost: t\r\n\r\n"));
    EXPECT_EQ(bad.answer().rfind("HTTP/1.1 400", 0), 0u);
    Client waiting(port);
    ASSERT_TRUE(waiting.send("GET /later HTTP/1.1\r\nHost: t\r\n\r\n"));

    gate.release();
    for (auto& c : blocked) EXPECT_NE(c->answer().find("\r\n\r\n/block"), std::string::npos);
    EXPECT_NE(waiting.answer().find("\r\n\r\n/later"), std::string::npos);
    EXPECT_GE(server.pooledRequests(), s.workers);
    server.stop();
    run.join();
}

INSTANTIATE_TEST_SUITE_P(Taken, BlockedHandlers,
                         ::testing::Values(Places{2, 1},    // one place on the loop, one in the pool
                                           Places{4, 2}));  // three on the loop, two in the pool

// Pipelined requests on one connection are answered in order while their handlers run on the
// loop's threads.
TEST(HttpServerInline, PipelinedRequestsAnswerInOrder) {
    Gate gate;
    gate.release();
    vs::HttpLimits limits;
    limits.ioThreads = 2;
    vs::HttpServer server(limits, [&](const vs::HttpRequest& req, vs::HttpResponse& res) { gate.handle(req, res); });
    const int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread run([&] { server.run(); });
    Client c(port);
    std::string pipeline;
    for (int i = 0; i < 50; ++i) pipeline += "GET /" + std::to_string(i) + " HTTP/1.1\r\nHost: t\r\n\r\n";
    ASSERT_TRUE(c.send(pipeline));
    for (int i = 0; i < 50; ++i) {
        const std::string a = c.answer();
        EXPECT_NE(a.find("\r\n\r\n/" + std::to_string(i)), std::string::npos) << i << ": " << a;
    }
    server.stop();
    run.join();
}

}  // namespace
