#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/MainThreadQueue.h"

namespace vetest {

// A cpp-httplib server on a loopback address and a free port, run on its own thread.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string host = "127.0.0.1") : host_(std::move(host)) {}
    ~LoopbackServer() { stop(); }
    httplib::Server& server() { return server_; }
    bool start() {
        port_ = server_.bind_to_any_port(host_);
        if (port_ <= 0) return false;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 100000 && !server_.is_running(); ++i) std::this_thread::yield();
        return server_.is_running();
    }
    void stop() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path) const { return "http://" + host_ + ":" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    std::string host_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// Drains the main-thread queue until `done` holds or `seconds` of real time
// pass, then ends the "frame" by draining the autorelease pool.
inline bool drainUntil(const std::function<bool()>& done, double seconds = 15) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ok = false;
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        ve::MainThreadQueue::getInstance()->drain();
        ok = done();
        if (!ok) std::this_thread::yield();
    }
    if (!ok) {
        ve::MainThreadQueue::getInstance()->drain();
        ok = done();
    }
    ve::AutoreleasePool::getInstance()->drain();
    return ok;
}

}  // namespace vetest
