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
    int workers = 16;                    // the pool: handlers the loops' own threads had no room for
    int ioThreads = 0;                   // socket loops; 0: one per core the process may use
    int threadsPerLoop = 0;              // 0: one more than the loop's share of the cores, at least 3
    // Every connection starts with a PROXY protocol (version 2) header naming the client,
    // and only `proxyPeers` may open one (the balancer).
    bool proxyProtocol = false;
    std::vector<std::string> proxyPeers;
};

// A small event-driven HTTP/1.1 server: each socket loop (epoll) is watched by a few threads,
// and the thread that reads a request runs its handler and writes the answer, so a request
// crosses no thread. A loop always keeps one thread out of handlers: when the others are all
// in one (a slow database), its requests go to a shared pool, so a blocked handler never
// stalls the loop's other connections. One loop accepts and deals connections round robin.
// Requests are framed strictly (HttpRequestParser) and anything refused is answered and the
// connection closed.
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
    // Threads watching each loop; all but one of them may be running handlers at a time.
    int threadsPerLoop() const { return threadsPerLoop_; }
    // Requests the loops gave to the shared pool because no thread of theirs was free.
    int64_t pooledRequests() const { return pooled_.load(); }

private:
    struct Connection;
    struct Loop;
    using ConnectionPtr = std::shared_ptr<Connection>;

    void workerLoop();
    void loopRun(Loop& l);
    void beginClosing(Loop& l);
    void acceptAll(Loop& l);
    void pauseListener(int64_t now);
    void adopt(Loop& l, int fd, const std::string& address);
    ConnectionPtr find(Loop& l, uint64_t id);
    void onEvent(Loop& l, uint64_t id, uint32_t events);
    void drainBacklog(Loop& l);
    void poolStale(Loop& l, int64_t now);
    void onReadable(Connection& c);
    void onWritable(Connection& c);
    // Runs the parsed requests of `c` (and the pipelined ones after them) here; a loop thread
    // hands them to the pool instead when it is its loop's last free thread.
    void serve(Connection& c, const ConnectionPtr& self, bool loopThread);
    // Watches `c` again (or closes it) once the thread holding it is done.
    void release(Connection& c);
    // Parses the next request of the buffer; false when more bytes are needed.
    bool parseNext(Connection& c);
    void refuse(Connection& c, int status, const char* reason);
    void startAnswer(Connection& c, std::string bytes, std::shared_ptr<HttpResponse::File> file, bool close);
    void closeConnection(Connection& c);
    void sweep(Loop& l, int64_t nowMs);
    void wake(Loop& l, uint64_t count);
    void log(const std::string& line);
    size_t inputCap() const { return limits_.maxHeadBytes + limits_.maxBodyBytes + 4; }

    HttpLimits limits_;
    Handler handler_;
    Handler tooLarge_;
    std::function<void(const std::string&)> log_;
    int listenFd_ = -1;
    std::mutex listenerMutex_;  // accepting, resting and closing the listener
    std::vector<std::unique_ptr<Loop>> loops_;
    int threadsPerLoop_ = 2;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> nextId_{1};
    std::atomic<size_t> nextLoop_{0};
    std::atomic<int64_t> pooled_{0};

    // Both caps are counted here for every loop at once, so they stay exact.
    std::mutex countMutex_;
    std::unordered_map<std::string, int> perAddress_;
    std::atomic<int> open_{0};

    // Out of descriptors: the listener is not watched until one is freed (or a second passes).
    std::atomic<bool> listenerPaused_{false};
    std::atomic<bool> descriptorFreed_{false};
    std::atomic<int64_t> pausedAt_{0};
    int64_t lastExhaustionLog_ = INT64_MIN / 2;

    std::mutex jobMutex_;
    std::condition_variable jobCv_;
    std::deque<ConnectionPtr> jobs_;
    bool jobsClosed_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vs
