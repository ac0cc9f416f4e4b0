/*
 * Turns a request into a transfer order, hands it to a transport, and brings the answer back to
 * the main thread as a response. The transport is created on the first send that finds none, and
 * the mutex guards it together with the default limits. Success, transfer failure and early
 * rejection all pass through the same completion function, which balances the references and
 * pending-work count taken at the start of send.
 */
#include "engine/platform/HttpClient.h"

#include <algorithm>
#include <atomic>

#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web/FetchHttpTransport.h"
#else
#include "engine/platform/CurlHttpTransport.h"
#endif

namespace ve {

HttpClient* HttpClient::getInstance() {
    static HttpClient* instance = new HttpClient();  // workers may still post to it at exit
    return instance;
}

void HttpClient::send(HttpRequest* request) {
    if (!request) return;
    // This reference and the beginWork below are given back in the posted completion, so every
    // path after this point must call done.
    request->retain();
    MainThreadQueue::getInstance()->beginWork();

    HttpTransferOrder transfer;
    transfer.type = request->getRequestType();
    transfer.url = request->getUrl();
    transfer.body = request->getRequestData();
    transfer.headers = request->getHeaders();
    transfer.tag = request->getTag();
    std::shared_ptr<HttpTransport> transport;
    {
        std::lock_guard lock(mutex_);
        // A positive value on the request wins; with 0 there and a client default of 10, the order
        // carries 10. The values are copied, so later setter calls leave this transfer alone.
        transfer.connectTimeoutSeconds = request->getConnectTimeout() > 0 ? request->getConnectTimeout() : connectTimeout_;
        transfer.readTimeoutSeconds = request->getReadTimeout() > 0 ? request->getReadTimeout() : readTimeout_;
        transfer.totalTimeoutSeconds = std::max(0.0, request->getTotalTimeout());
        transfer.freshConnection = request->getFreshConnection();
        transfer.keepPartialBody = request->getKeepPartialBody();
        transfer.maxResponseBytes = maxResponseBytes_;
#ifdef __EMSCRIPTEN__
        if (!transport_) transport_ = std::make_shared<FetchHttpTransport>();
#else
        if (!transport_) transport_ = std::make_shared<CurlHttpTransport>();
#endif
        // The local copy keeps the transport alive through start, even if setTransport replaces it
        // meanwhile, and lets start run without the lock.
        transport = transport_;
    }

    // Held by shared pointer because copying a std::function copies its captures: all copies of
    // done must see one flag. It is atomic since the answer may come from another thread.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    HttpTransport::Done done = [this, request, delivered](HttpTransferResult result) {
        if (delivered->exchange(true)) return;  // a transport that answers twice is ignored
        // Mutable, so the body, headers and error can be moved into the response; the log line
        // reads the error before it is moved away.
        MainThreadQueue::getInstance()->post([this, request, result = std::move(result)]() mutable {
            if (!result.succeed)
                log("HttpClient: request \"%s\" to %s failed: %s", request->getTag().c_str(),
                    request->getUrl().c_str(), result.error.c_str());
            auto* response = new HttpResponse(request);
            response->setSucceed(result.succeed);
            response->setResponseCode(result.code);
            response->setResponseData(std::move(result.body));
            response->setResponseHeaders(std::move(result.headers));
            response->setErrorBuffer(std::move(result.error));
            request->deliver(this, response);
            response->release();
            request->release();
            // Comes last, so the pending-work count still covers the callback and the releases.
            MainThreadQueue::getInstance()->endWork();
        });
    };

    // A request whose type was never set is UNKNOWN and ends here. The failure is posted like any
    // other, so the callback does not run inside send.
    if (transfer.type != HttpRequest::Type::GET && transfer.type != HttpRequest::Type::POST) {
        done({false, 0, {}, {}, "request type is neither GET nor POST"});
        return;
    }
    if (transfer.url.empty()) {
        done({false, 0, {}, {}, "empty URL"});
        return;
    }
    transport->start(std::move(transfer), std::move(done));
}

void HttpClient::setTimeoutForConnect(double seconds) {
    std::lock_guard lock(mutex_);
    if (seconds > 0) connectTimeout_ = seconds;
}
double HttpClient::getTimeoutForConnect() const {
    std::lock_guard lock(mutex_);
    return connectTimeout_;
}
void HttpClient::setTimeoutForRead(double seconds) {
    std::lock_guard lock(mutex_);
    // Zero or negative values leave the current setting in place.
    if (seconds > 0) readTimeout_ = seconds;
}
double HttpClient::getTimeoutForRead() const {
    std::lock_guard lock(mutex_);
    return readTimeout_;
}
void HttpClient::setMaxResponseBytes(size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes > 0) maxResponseBytes_ = bytes;
}
size_t HttpClient::getMaxResponseBytes() const {
    std::lock_guard lock(mutex_);
    return maxResponseBytes_;
}

void HttpClient::setTransport(std::shared_ptr<HttpTransport> transport) {
    // Declared before the locked block so that it outlives the lock; destroying a curl transport
    // joins its worker thread, which would otherwise keep other callers waiting on mutex_.
    std::shared_ptr<HttpTransport> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(transport_);
        transport_ = std::move(transport);
    }
    // `old` may be destroyed here, outside the lock: it fails what it still carries.
}

// Null until a first send has created a transport or one was set.
std::shared_ptr<HttpTransport> HttpClient::getTransport() const {
    std::lock_guard lock(mutex_);
    return transport_;
}

}  // namespace ve
