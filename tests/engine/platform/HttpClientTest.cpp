/*
 * Runs the HTTP client and its curl transport against real servers on the loopback interface. A
 * test builds a request whose callback writes into an Outcome, sends it through the HttpClient
 * singleton, then drains the main-thread queue until the callback has run there. The fixture's
 * server offers routes that echo, fail, stall or hang up, and a raw-socket server further down
 * drops chosen requests to exercise connection reuse. The transport has to be released before the
 * server stops, and a stalled handler has to be let go first.
 */
#include "engine/platform/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <mutex>
#include <thread>

#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/CurlHttpTransport.h"

using ve::HttpClient;
using ve::HttpRequest;
using ve::HttpResponse;

namespace {

// What a completion callback saw. The starting values cannot pass for an answer: calls is 0 until
// the callback runs, and a code of -1 is no HTTP status.
struct Outcome {
    int calls = 0;
    bool succeed = false;
    long code = -1;
    std::string body;
    std::string error;
    std::string tag;
    std::thread::id thread;
};

// Sends one request and records its completion.
HttpRequest* makeRequest(HttpRequest::Type type, const std::string& url, Outcome& out, const std::string& body = "",
                         const std::string& tag = "t") {
    auto* req = HttpRequest::create();
    // cpp-httplib refuses form posts over 8 KB; big bodies go as plain bytes.
    if (body.size() > 4096) req->setHeaders({"Content-Type: application/octet-stream"});
    req->setRequestType(type);
    req->setUrl(url);
    req->setTag(tag);
    // An empty body leaves the request without data, which is what the GET tests rely on.
    if (!body.empty()) req->setRequestData(body.data(), body.size());
    // The callback keeps a reference to the Outcome, so the Outcome must outlive the completion;
    // the tests wait for it before leaving their scope.
    req->setResponseCallback([&out](HttpClient*, HttpResponse* r) {
        ++out.calls;
        out.succeed = r->isSucceed();
        out.code = r->getResponseCode();
        out.body = r->getResponseDataString();
        out.error = r->getErrorBuffer();
        out.tag = r->getHttpRequest()->getTag();
        // Recorded so that a test can compare it with its own thread and prove the callback did
        // not run on the transport's worker.
        out.thread = std::this_thread::get_id();
    });
    return req;
}

// Gives each test a running server and a new curl transport installed in the shared client. The
// mutex guards what the server's handler threads share with the test: the stall flag and the last
// content type.
class HttpLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = srv.server();
        s.Post("/echo", [this](const httplib::Request& rq, httplib::Response& rs) {
            {
                std::lock_guard lock(mutex);
                lastContentType = rq.get_header_value("Content-Type");
            }
            rs.set_content(rq.body, "application/octet-stream");
        });
        s.Get("/status/404", [](const httplib::Request&, httplib::Response& rs) {
            rs.status = 404;
            rs.set_content("nope", "text/plain");
        });
        s.Get("/setcookie", [](const httplib::Request&, httplib::Response& rs) {
            rs.set_header("Set-Cookie", "sid=abc123; Path=/");
            rs.set_content("ok", "text/plain");
        });
        s.Get("/getcookie", [](const httplib::Request& rq, httplib::Response& rs) {
            rs.set_content(rq.get_header_value("Cookie"), "text/plain");
        });
        s.Get("/big", [](const httplib::Request& rq, httplib::Response& rs) {
            size_t n = std::stoul(rq.get_param_value("n"));
            std::string body(n, '\0');
            // The letters cycle from 'a' by position, so the start of the answer is known for any
            // size: "abc" and so on.
            for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
            rs.set_content(body, "application/octet-stream");
        });
        s.Get("/truncated", [](const httplib::Request&, httplib::Response& rs) {
            // Announces 100000 bytes but delivers 1000 and then gives up, so the client sees the
            // connection end in the middle of a body.
            rs.set_content_provider(100000, "application/octet-stream",
                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                        if (offset > 0) return false;  // hang up after the first piece
                                        std::string part(1000, 'x');
                                        sink.write(part.data(), part.size());
                                        return true;
                                    });
        });
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& rs) {
            std::unique_lock lock(mutex);
            // Holds the answer until a test or TearDown sets releaseStall. The 20 s limit lets the
            // handler end by itself, and is far longer than the 1 s timeouts tested against it.
            cv.wait_for(lock, std::chrono::seconds(20), [this] { return releaseStall; });
            rs.set_content("late", "text/plain");
        });
        ASSERT_TRUE(srv.start());
        transport = std::make_shared<ve::CurlHttpTransport>();
        // Both the client and the fixture now hold the transport, so it is destroyed only when
        // both have let go.
        HttpClient::getInstance()->setTransport(transport);
    }
    void TearDown() override {
        {
            // Let a stalled handler go before anything else: stopping the server waits for its
            // running handlers, and would otherwise sit out the rest of the 20 s.
            std::lock_guard lock(mutex);
            releaseStall = true;
        }
        cv.notify_all();
        auto* c = HttpClient::getInstance();
        // The client is a singleton, so a limit lowered by one test would stay in force for
        // whatever runs after it in the process.
        c->setTimeoutForConnect(10);
        c->setTimeoutForRead(30);
        c->setMaxResponseBytes(64u << 20);
        // The client's reference goes first and the fixture's second, which ends the worker while
        // the server is still there to be disconnected from.
        c->setTransport(nullptr);
        transport.reset();
        srv.stop();
        // Drained after the transport has gone, because its shutdown can itself queue completions
        // for transfers it was still carrying.
        ve::MainThreadQueue::getInstance()->drain();
        ve::AutoreleasePool::getInstance()->drain();
    }
    bool waitFor(Outcome& o) {
        // The wait is bounded by drainUntil's default of 15 s, so a lost completion gives a failed
        // assertion rather than a hang.
        return vetest::drainUntil([&] { return o.calls > 0; });
    }

    vetest::LoopbackServer srv;
    std::shared_ptr<ve::CurlHttpTransport> transport;
    std::mutex mutex;
    std::condition_variable cv;
    bool releaseStall = false;
    std::string lastContentType;
};

}  // namespace

TEST_F(HttpLoopbackTest, PostBodyArrivesByteForByteAndCompletesOnTheMainThreadInADrain) {
    std::string body = "jsonstr={\"key\":\"KRV_00001102\"}\n";
    // The length is given explicitly because the text starts with a zero byte, which would end a
    // plain C string at once. The ten bytes are three unprintable ones, a space and "binary".
    body += std::string("\0\x01\xff binary", 10);
    Outcome out;
    // Compared as a difference, so work already pending elsewhere does not upset the test.
    int pendingBefore = ve::MainThreadQueue::getInstance()->pendingWork();
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::POST, srv.url("/echo"), out, body, "7"));
    // The request counts as pending work from the moment send() returns until its callback has
    // been delivered, as the last check confirms.
    EXPECT_EQ(ve::MainThreadQueue::getInstance()->pendingWork(), pendingBefore + 1);
    // Nothing is delivered outside a drain, however long the worker takes.
    EXPECT_EQ(out.calls, 0);
    ASSERT_TRUE(waitFor(out));
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.succeed);
    EXPECT_EQ(out.code, 200);
    EXPECT_EQ(out.body, body);
    EXPECT_EQ(out.tag, "7");
    EXPECT_EQ(out.thread, std::this_thread::get_id());
    // makeRequest sets no header for a body this small (41 bytes), so this is the type a POST gets
    // by default.
    EXPECT_EQ(lastContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(ve::MainThreadQueue::getInstance()->pendingWork(), pendingBefore);
}

TEST_F(HttpLoopbackTest, CompletionRunsInsideTheFrameLoop) {
    // True only while step() is running, so a callback that reads it as true must have been called
    // from inside the frame loop.
    static bool inStep = false;
    bool seenInStep = false;
    Outcome out;
    auto* req = makeRequest(HttpRequest::Type::GET, srv.url("/status/404"), out);
    // Replaces the callback makeRequest installed, so of the Outcome's fields only calls is filled
    // in here.
    req->setResponseCallback([&](HttpClient*, HttpResponse*) {
        ++out.calls;
        seenInStep = inStep;
    });
    HttpClient::getInstance()->send(req);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // waitFor is not used because it drains the queue directly; here step() alone has to deliver
    // the completion.
    while (out.calls == 0 && std::chrono::steady_clock::now() < deadline) {
        inStep = true;
        ve::Director::getInstance()->step(1.0f / 60);
        inStep = false;
        std::this_thread::yield();
    }
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(seenInStep);
}

TEST_F(HttpLoopbackTest, LargeBodiesBothWays) {
    std::string body(3u << 20, '\0');
    // Only the low byte of i * 131 is kept. As 131 is odd, each run of 256 positions takes all 256
    // byte values, zero included, so a lost or shifted piece shows up.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131);
    Outcome up;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::POST, srv.url("/echo"), up, body));
    ASSERT_TRUE(waitFor(up));
    EXPECT_TRUE(up.succeed);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 3 MB strings.
    EXPECT_TRUE(up.body == body);

    Outcome down;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/big?n=6000000"), down));
    ASSERT_TRUE(waitFor(down));
    EXPECT_TRUE(down.succeed);
    EXPECT_EQ(down.body.size(), 6000000u);
    EXPECT_EQ(down.body.substr(0, 3), "abc");
}

TEST_F(HttpLoopbackTest, AnswerOverTheCapIsAFailure) {
    // The cap is 1048576 bytes and the answer 2000000, so the limit is crossed while the body is
    // still arriving.
    HttpClient::getInstance()->setMaxResponseBytes(1u << 20);
    vetest::LogCapture logs;
    Outcome out;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/big?n=2000000"), out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_FALSE(out.succeed);
    // The part received before the cap was reached is discarded, not handed over as if it were an
    // answer.
    EXPECT_TRUE(out.body.empty());
    EXPECT_NE(out.error.find("larger than"), std::string::npos) << out.error;
    EXPECT_EQ(logs.count("failed"), 1u);
}

TEST_F(HttpLoopbackTest, ErrorStatusStillCountsAsNetworkSuccess) {
    Outcome out;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/status/404"), out));
    ASSERT_TRUE(waitFor(out));
    // isSucceed() tells whether an answer arrived at all; callers have to look at the code to
    // learn whether the server agreed.
    EXPECT_TRUE(out.succeed);
    EXPECT_EQ(out.code, 404);
    EXPECT_EQ(out.body, "nope");
}

TEST_F(HttpLoopbackTest, NetworkFailuresAreReportedWithAnErrorAndALogLine) {
    // A port nobody listens on: bind one, note it, close it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    // The port is left at 0, so the system picks a free one and getsockname reads back which.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    // The first two fail on the network, the others are faulty requests. All must end in the same
    // way: one callback, no body, an error text and one log line.
    struct Case {
        const char* what;
        HttpRequest::Type type;
        std::string url;
    } cases[] = {
        {"refused", HttpRequest::Type::GET, refused},
        {"closed mid-body", HttpRequest::Type::GET, srv.url("/truncated")},
        {"malformed url", HttpRequest::Type::GET, "http://exa mple.com:99999999/"},
        {"not http", HttpRequest::Type::GET, "file:///etc/passwd"},
        {"empty url", HttpRequest::Type::POST, ""},
        {"no type", HttpRequest::Type::UNKNOWN, srv.url("/echo")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        vetest::LogCapture logs;
        Outcome out;
        HttpClient::getInstance()->send(makeRequest(c.type, c.url, out));
        // Faulty requests are also reported through the queue, so a caller handles them just like
        // a network failure.
        ASSERT_TRUE(waitFor(out));
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.succeed);
        // Matters for "closed mid-body": 1000 bytes did arrive, but without setKeepPartialBody
        // they are dropped.
        EXPECT_TRUE(out.body.empty());
        EXPECT_FALSE(out.error.empty());
        EXPECT_EQ(logs.count("HttpClient: request"), 1u);
    }
}

TEST_F(HttpLoopbackTest, ReadTimeoutIsANetworkFailure) {
    // The stalled route sends nothing for up to 20 s, so a 1 s read limit must fire first.
    // TearDown puts the limit back.
    HttpClient::getInstance()->setTimeoutForRead(1);
    Outcome out;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/stall"), out));
    ASSERT_TRUE(waitFor(out));
    EXPECT_FALSE(out.succeed);
    EXPECT_NE(out.error.find("timed out"), std::string::npos) << out.error;
}

TEST_F(HttpLoopbackTest, CookiesGoBackToTheHostThatSetThemOnly) {
    // A second address is needed, not just a second port: cookies are matched by host and ignore
    // the port.
    vetest::LoopbackServer other("127.0.0.2");
    other.server().Get("/getcookie", [](const httplib::Request& rq, httplib::Response& rs) {
        rs.set_content(rq.get_header_value("Cookie"), "text/plain");
    });
    ASSERT_TRUE(other.start());

    Outcome set, back, elsewhere;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/setcookie"), set));
    // The cookie has to be stored before the next two requests leave, so this one is awaited on
    // its own.
    ASSERT_TRUE(waitFor(set));
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/getcookie"), back));
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, other.url("/getcookie"), elsewhere));
    ASSERT_TRUE(waitFor(back));
    ASSERT_TRUE(waitFor(elsewhere));
    EXPECT_EQ(back.body, "sid=abc123");
    EXPECT_TRUE(elsewhere.succeed);
    // The route echoes the Cookie header, so an empty body means that none was sent to the other
    // host.
    EXPECT_EQ(elsewhere.body, "");
    // Close the kept-alive connections before `other` stops, or it waits them out.
    HttpClient::getInstance()->setTransport(nullptr);
    transport.reset();
}

TEST_F(HttpLoopbackTest, ManyInFlightEachCompleteOnce) {
    constexpr int kCount = 24;
    // Filled by callbacks that run on this thread during a drain, so no lock is needed although
    // the transfers overlap.
    std::map<std::string, int> calls;
    std::map<std::string, std::string> bodies;
    for (int i = 0; i < kCount; ++i) {
        auto* req = HttpRequest::create();
        req->setRequestType(HttpRequest::Type::POST);
        req->setUrl(srv.url("/echo"));
        std::string tag = std::to_string(i);
        // Each body has its own letter and length, from 9 bytes for request 0 to 22940 for request
        // 23, so an answer given to the wrong request has the wrong size.
        std::string body = "jsonstr=" + std::string(static_cast<size_t>(i) * 997 + 1, static_cast<char>('A' + i));
        req->setTag(tag);
        req->setHeaders({"Content-Type: application/octet-stream"});
        req->setRequestData(body.data(), body.size());
        req->setResponseCallback([&](HttpClient*, HttpResponse* r) {
            EXPECT_EQ(r->getResponseCode(), 200);
            ++calls[r->getHttpRequest()->getTag()];
            bodies[r->getHttpRequest()->getTag()] = r->getResponseDataString();
        });
        HttpClient::getInstance()->send(req);
    }
    // Counts distinct tags, not callbacks, so a request completing twice cannot stand in for a
    // missing one; the check on calls[tag] below looks for duplicates.
    ASSERT_TRUE(vetest::drainUntil([&] { return calls.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        std::string tag = std::to_string(i);
        EXPECT_EQ(calls[tag], 1) << tag;
        EXPECT_EQ(bodies[tag].size(), 8u + static_cast<size_t>(i) * 997 + 1) << tag;
    }
}

TEST_F(HttpLoopbackTest, ShuttingTheTransportDownFailsWhatItCarries) {
    Outcome out;
    HttpClient::getInstance()->send(makeRequest(HttpRequest::Type::GET, srv.url("/stall"), out));
    HttpClient::getInstance()->setTransport(nullptr);
    transport.reset();  // joins the worker; the stalled transfer is failed, not lost
    {
        // Frees the server's handler, which may still be holding the request although the client
        // has dropped it.
        std::lock_guard lock(mutex);
        releaseStall = true;
    }
    cv.notify_all();
    // The failure was queued while the transport shut down, and reaches the callback in this
    // drain, after the transport is gone.
    ASSERT_TRUE(waitFor(out));
    EXPECT_FALSE(out.succeed);
    EXPECT_EQ(out.calls, 1);
}

TEST_F(HttpLoopbackTest, AskedForItACutTransferHandsBackThePartThatArrived) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        Outcome out;
        HttpRequest* req = makeRequest(HttpRequest::Type::GET, srv.url("/truncated"), out);
        req->setKeepPartialBody(keep);
        HttpClient::getInstance()->send(req);
        ASSERT_TRUE(waitFor(out));
        EXPECT_FALSE(out.succeed);
        // The status line came before the cut, so the code is known in both rounds even though the
        // transfer failed.
        EXPECT_EQ(out.code, 200);
        EXPECT_EQ(out.body, keep ? std::string(1000, 'x') : std::string());
    }
}

TEST_F(HttpLoopbackTest, ARequestsOwnTotalTimeOutEndsAStalledTransfer) {
    // The read limit alone would wait 30 s; the request's whole-transfer limit ends it at 1 s.
    Outcome out;
    HttpRequest* req = makeRequest(HttpRequest::Type::GET, srv.url("/stall"), out);
    // The last value is the limit on the whole transfer, in seconds.
    req->setTimeouts(0, 0, 1);
    HttpClient::getInstance()->send(req);
    ASSERT_TRUE(waitFor(out));
    EXPECT_FALSE(out.succeed);
    EXPECT_NE(out.error.find("timed out"), std::string::npos) << out.error;
}

namespace {

// A bare HTTP/1.1 server over raw sockets: answers "ok" and keeps the connection, except that
// the requests whose numbers are in `dropAt` (counted over all connections) are read and then
// the connection is closed without a byte of answer, as when a kept-alive connection dies.
class DroppingServer {
public:
    // Binds to a free port and listens before the thread starts, so url() is valid and connections
    // are accepted as soon as the constructor returns. The thread starts in the body, when all
    // members are initialised; stop_ is declared after thread_ and would not be ready if the
    // thread began in the initialiser list.
    explicit DroppingServer(std::set<int> dropAt) : dropAt_(std::move(dropAt)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters. Shutting the listener down wakes accept(), and joining the accepting
    // thread first means served_ can no longer grow. Shutting down the open connections then ends
    // any recv() still waiting on a kept connection, so the serving threads can be joined.
    ~DroppingServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
        {
            // Released before the joins below, since each serving thread takes this mutex to
            // remove its descriptor and would otherwise deadlock with the destructor.
            std::lock_guard lock(mutex_);
            for (int fd : open_) shutdown(fd, SHUT_RDWR);  // connections the client still keeps
        }
        for (std::thread& t : served_) t.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::atomic<int> connections{0}, requests{0};

private:
    void run() {
        while (!stop_) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            ++connections;
            {
                // Registered before its thread starts, so the destructor finds each accepted
                // connection that is still open.
                std::lock_guard lock(mutex_);
                open_.insert(fd);
            }
            served_.emplace_back([this, fd] {
                serve(fd);
                // Removal and close share one lock, so the destructor cannot shut down a
                // descriptor number that has been closed and given to something else.
                std::lock_guard lock(mutex_);
                open_.erase(fd);
                close(fd);
            });
        }
    }
    // Answers the requests of one connection in turn until the client leaves or a request is to be
    // dropped. Returning is what closes the connection, as the calling thread closes the
    // descriptor next.
    void serve(int fd) {
        std::string in;
        char buf[4096];
        for (;;) {
            size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
            }
            size_t length = 0;
            const size_t cl = in.find("Content-Length: ");
            // The header counts only if found before the blank line, not inside a body; 16 is the
            // length of "Content-Length: ". Without it the body is taken as empty.
            if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
            while (in.size() < end + 4 + length) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    return;
                }
                in.append(buf, static_cast<size_t>(n));
            }
            // Removes exactly one request: headers, the 4 bytes of the blank line and the body.
            // Bytes of a following request stay in the buffer.
            in.erase(0, end + 4 + length);
            // Numbers start at 0 because the old value is used, so {1} drops the second request
            // the server reads.
            if (dropAt_.count(requests++)) return;
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            // MSG_NOSIGNAL keeps a client that has already gone from ending the test process with
            // SIGPIPE.
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
    }
    std::set<int> dropAt_;
    std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> served_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace

TEST_F(HttpLoopbackTest, AKeptConnectionThatDiedUnderARequestIsReplacedWithoutAFailure) {
    for (HttpRequest::Type type : {HttpRequest::Type::GET, HttpRequest::Type::POST}) {
        SCOPED_TRACE(type == HttpRequest::Type::GET ? "GET" : "POST");
        DroppingServer server({1});
        Outcome first, second;
        HttpClient::getInstance()->send(makeRequest(type, server.url(), first, "a=1"));
        ASSERT_TRUE(waitFor(first));
        ASSERT_TRUE(first.succeed) << first.error;
        // Goes out on the kept connection, which the server closes under it; the client tries
        // once more on a new connection before anyone hears of it.
        HttpClient::getInstance()->send(makeRequest(type, server.url(), second, "a=2"));
        ASSERT_TRUE(waitFor(second));
        EXPECT_TRUE(second.succeed) << second.error;
        EXPECT_EQ(second.body, "ok");
        // Request 0 is answered, request 1 is read and dropped, and its repeat is request 2. The
        // first two share a connection and the repeat opens another, hence 3 requests over 2
        // connections.
        EXPECT_EQ(server.requests.load(), 3);
        EXPECT_EQ(server.connections.load(), 2);
    }
}

TEST_F(HttpLoopbackTest, AFreshConnectionIsNeverAPooledOne) {
    // With nothing to drop, the server keeps its connections open, so a new one is the client's
    // choice and not a recovery.
    DroppingServer server({});
    for (bool fresh : {false, true}) {
        Outcome out;
        HttpRequest* req = makeRequest(HttpRequest::Type::GET, server.url(), out);
        req->setFreshConnection(fresh);
        HttpClient::getInstance()->send(req);
        ASSERT_TRUE(waitFor(out));
        EXPECT_TRUE(out.succeed) << out.error;
    }
    // The first round leaves a connection that could be reused; the second asks for a fresh one
    // and must open its own. Reuse would leave the count at 1.
    EXPECT_EQ(server.connections.load(), 2);
}
