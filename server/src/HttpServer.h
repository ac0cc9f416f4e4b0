#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vs {

// One parsed request. Header names are lower case; the path is percent-decoded.
struct HttpRequest {
    std::string method;
    std::string path;
    std::string query;
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::string remoteAddress;

    bool hasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
    std::string header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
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
};

// A small event-driven HTTP/1.1 server: one thread watches every socket (epoll) and a
// fixed pool runs the handlers, so idle or slow sockets hold no worker. Requests are
// framed strictly: only Content-Length bodies within the limit, and anything ambiguous
// (two lengths, a transfer or content encoding, NUL or bare CR, folded lines) is
// answered 400, 411, 413 or 415 and the connection closed.
class HttpServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    HttpServer(HttpLimits limits, Handler handler);
    ~HttpServer();

    // The answer to a request whose body is over the limit (413 when unset).
    void setTooLargeHandler(Handler h) { tooLarge_ = std::move(h); }

    // Binds and listens; the port when `port` is 0. Returns -1 on failure.
    int bind(const std::string& host, int port);
    // Serves until stop(); then finishes the requests in flight and returns.
    void run();
    // Stops taking requests at once: closes the listener and every idle connection.
    void stop();

    int openConnections() const { return open_.load(); }

private:
    struct Connection;
    struct Job {
        uint64_t connId;
        HttpRequest request;
        bool keepAlive;
    };
    struct Done {
        uint64_t connId;
        std::string bytes;
        bool close;
    };

    void workerLoop();
    void acceptAll();
    void onReadable(Connection& c);
    void onWritable(Connection& c);
    // Parses the next request of the buffer; false when more bytes are needed.
    bool parseNext(Connection& c);
    void refuse(Connection& c, int status, const char* reason);
    void updateEvents(Connection& c);
    void dispatch(Connection& c, HttpRequest&& request);
    void closeConnection(uint64_t id);
    void sweep(int64_t nowMs);
    void drainDone();
    void wake();
    size_t inputCap() const { return limits_.maxHeadBytes + limits_.maxBodyBytes + 4; }

    HttpLimits limits_;
    Handler handler_;
    Handler tooLarge_;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};

    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> conns_;
    std::unordered_map<std::string, int> perAddress_;

    std::mutex jobMutex_;
    std::condition_variable jobCv_;
    std::deque<Job> jobs_;
    bool jobsClosed_ = false;
    std::vector<std::thread> workers_;

    std::mutex doneMutex_;
    std::vector<Done> done_;
};

}  // namespace vs
