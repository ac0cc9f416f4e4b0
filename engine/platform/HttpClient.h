#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpResponse.h"
#include "engine/platform/HttpTransport.h"

namespace ve {

// Asynchronous GET/POST. Transfers run on the transport's worker thread;
// completions come back through MainThreadQueue, so the callback runs on the
// main thread at the start of a frame. Each sent request is delivered exactly
// once, and MainThreadQueue's pending-work count covers it until then.
class HttpClient {
public:
    static HttpClient* getInstance();

    // Retains the request until its completion has run. A request without a
    // usable URL or type completes (next frame) as a network failure.
    void send(HttpRequest* request);

    // Seconds. Defaults 10 (connect) and 30 (read: longest silence while receiving); a request's
    // own HttpRequest::setTimeouts come first.
    void setTimeoutForConnect(double seconds);
    double getTimeoutForConnect() const;
    void setTimeoutForRead(double seconds);
    double getTimeoutForRead() const;
    // Larger answers fail with an error text; default 64 MB.
    void setMaxResponseBytes(size_t bytes);
    size_t getMaxResponseBytes() const;

    // nullptr restores the libcurl transport.
    void setTransport(std::shared_ptr<HttpTransport> transport);
    std::shared_ptr<HttpTransport> getTransport() const;

private:
    HttpClient() = default;

    mutable std::mutex mutex_;
    std::shared_ptr<HttpTransport> transport_;
    double connectTimeout_ = 10;
    double readTimeout_ = 30;
    size_t maxResponseBytes_ = 64u << 20;
};

}  // namespace ve
