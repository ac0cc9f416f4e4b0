#pragma once

#include "HttpRequest.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vs {

struct HttpResponse {
    // A slice of an open file, sent from the kernel's page cache after the head, so a slow
    // reader holds a descriptor rather than the file's bytes.
    struct File {
        int fd = -1;
        int64_t offset = 0;
        int64_t length = 0;
        File(int f, int64_t off, int64_t len) : fd(f), offset(off), length(len) {}
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        ~File();
    };

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<File> file;  // the body instead of `body` when set
    std::string contentType = "text/plain";
    bool close = false;  // close the connection after this answer

    void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

struct HttpLimits {
    size_t maxHeadBytes = 8192;          // request line and headers together
    size_t maxHeaderCount = 64;
    size_t maxBodyBytes = 16384;         // after decoding; compressed bodies are refused
    size_t maxDrainBytes = 1 << 20;      // an oversized body up to this is read and dropped before the refusal
    int requestDeadlineMs = 10000;       // the whole request, head and body, from its first byte
    int idleKeepAliveMs = 15000;         // an idle keep-alive connection is closed after this
    int writeDeadlineMs = 10000;         // a reader too slow to take the answer is dropped
    int maxConnections = 8192;
    int maxConnectionsPerAddress = 32;
    int backlog = 1024;
    int workers = 16;                    // handler threads; connections themselves hold none
    int ioThreads = 0;                   // socket threads; 0: one per core the process may use
    // Every connection starts with a PROXY protocol (version 2) header naming the client,
    // and only `proxyPeers` may open one (the balancer).
    bool proxyProtocol = false;
    std::vector<std::string> proxyPeers;
};

// A small event-driven HTTP/1.1 server: a few threads watch the sockets (epoll, one loop
// each; one of them accepts and deals connections round robin) and a fixed pool runs the
// handlers, so idle or slow sockets hold no worker. Requests are framed strictly
// (HttpRequestParser) and anything refused is answered and the connection closed.
class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    HttpServer(HttpLimits limits, Handler handler);
    ~HttpServer();

    // The answer to a request whose body is over the limit (413 when unset).
    void setTooLargeHandler(Handler h) { tooLarge_ = std::move(h); }
    // Where transport trouble is told (out of descriptors); stderr when unset.
    void setLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }

    // Binds and listens; the port when `port` is 0. Returns -1 on failure.
    int bind(const std::string& host, int port);
    // Serves until stop(); then finishes the requests in flight and returns.
    void run();
    // Stops taking requests at once: closes the listener and every idle connection.
    void stop();

    int openConnections() const { return open_.load(); }
    int ioThreads() const { return static_cast<int>(loops_.size()); }

private:
    struct Connection;
    struct Loop;
    struct Job {
        Loop* loop;
        uint64_t connId;
        HttpRequest request;
        bool keepAlive;
    };
    struct Done {
        uint64_t connId;
        std::string bytes;
        std::shared_ptr<HttpResponse::File> file;
        bool close;
    };

    void workerLoop();
    void loopRun(Loop& l);
    void acceptAll(Loop& l);
    void pauseListener(Loop& l, int64_t now);
    void adopt(Loop& l, int fd, const std::string& address);
    void takeIncoming(Loop& l);
    void onReadable(Connection& c);
    void onWritable(Connection& c);
    // Parses the next request of the buffer; false when more bytes are needed.
    bool parseNext(Connection& c);
    void refuse(Connection& c, int status, const char* reason);
    void startAnswer(Connection& c, std::string bytes, std::shared_ptr<HttpResponse::File> file, bool close);
    void updateEvents(Connection& c);
    void dispatch(Connection& c, HttpRequest&& request);
    void closeConnection(Loop& l, uint64_t id);
    void sweep(Loop& l, int64_t nowMs);
    void drainDone(Loop& l);
    void wake(Loop& l);
    void log(const std::string& line);
    size_t inputCap() const { return limits_.maxHeadBytes + limits_.maxBodyBytes + 4; }

    HttpLimits limits_;
    Handler handler_;
    Handler tooLarge_;
    std::function<void(const std::string&)> log_;
    int listenFd_ = -1;
    std::vector<std::unique_ptr<Loop>> loops_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> nextId_{1};
    size_t nextLoop_ = 0;

    // Both caps are counted here for every loop at once, so they stay exact.
    std::mutex countMutex_;
    std::unordered_map<std::string, int> perAddress_;
    std::atomic<int> open_{0};

    // Out of descriptors: the listener is not watched until one is freed (or a second passes).
    std::atomic<bool> listenerPaused_{false};
    std::atomic<bool> descriptorFreed_{false};
    int64_t pausedAt_ = 0;
    int64_t lastExhaustionLog_ = INT64_MIN / 2;

    std::mutex jobMutex_;
    std::condition_variable jobCv_;
    std::deque<Job> jobs_;
    bool jobsClosed_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vs
