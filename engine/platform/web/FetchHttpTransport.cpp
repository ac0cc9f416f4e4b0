/*
 * Turns a transfer order into an asynchronous browser fetch and reports the outcome through the
 * done callback. start checks the URL, builds the request and hands a heap-allocated Transfer to
 * the fetch as userData; finish, registered for success and error alike, takes it back, copies the
 * answer out and calls done. The request points into the header strings and body held by the
 * Transfer, so that object has to live until finish.
 */
#include "engine/platform/web/FetchHttpTransport.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace ve {

namespace {

struct Transfer {
    HttpTransferOrder transfer;
    HttpTransport::Done done;
    std::vector<const char*> headerPointers;
    std::vector<std::string> headerParts;
};

std::vector<std::string> responseHeaders(emscripten_fetch_t* f) {
    std::vector<std::string> out;
    size_t n = emscripten_fetch_get_response_headers_length(f);
    if (n == 0) return out;
    // The extra byte leaves room for a terminator; the resize below drops it.
    std::string raw(n + 1, '\0');
    emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
    raw.resize(n);
    std::istringstream in(raw);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

void finish(emscripten_fetch_t* f) {
    std::unique_ptr<Transfer> t(static_cast<Transfer*>(f->userData));
    HttpTransferResult r;
    // Status 0: the request never got an answer (refused, offline, timed out, blocked).
    if (f->status == 0) {
        r.error = f->readyState == 4 ? "network error or time-out" : "transfer aborted";
    } else if (f->numBytes > t->transfer.maxResponseBytes) {
        r.error = "response larger than " + std::to_string(t->transfer.maxResponseBytes) + " bytes";
    } else {
        // An answer with an error status such as 404 arrives through onerror and still counts as
        // succeeded; callers have to look at code.
        r.succeed = true;
        r.code = f->status;
        if (f->data && f->numBytes > 0) r.body.assign(f->data, f->data + f->numBytes);
        r.headers = responseHeaders(f);
    }
    // Closing frees the fetch and its data, so body and headers are copied out before this.
    emscripten_fetch_close(f);
    t->done(std::move(r));
}

}  // namespace

void FetchHttpTransport::start(HttpTransferOrder transfer, Done done) {
    auto t = std::make_unique<Transfer>();
    t->transfer = std::move(transfer);
    t->done = std::move(done);
    const std::string& url = t->transfer.url;
    // rfind from position 0 tests only the start of the URL. A path such as /api/list passes too,
    // and the browser resolves it against the page. For a refused URL, done runs before start
    // returns.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0 && url.rfind("/", 0) != 0) {
        HttpTransferResult r;
        r.error = "only http and https URLs are fetched";
        t->done(std::move(r));
        return;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    const char* method = t->transfer.type == HttpRequest::Type::POST ? "POST" : "GET";
    std::strncpy(attr.requestMethod, method, sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // The browser has one limit for the whole transfer.
    double limit = t->transfer.totalTimeoutSeconds > 0 ? t->transfer.totalTimeoutSeconds
                                                        : t->transfer.connectTimeoutSeconds + t->transfer.readTimeoutSeconds;
    // Without a total, 10 s to connect and 20 s to read become 30000 ms; 0 sets no limit.
    attr.timeoutMSecs = limit > 0 ? static_cast<unsigned long>(limit * 1000) : 0;
    for (const std::string& h : t->transfer.headers) {
        size_t colon = h.find(':');
        if (colon == std::string::npos || colon == 0) continue;
        // "Accept: text/html" gives the parts "Accept" and "text/html"; a header with nothing
        // after the colon gets an empty value.
        size_t v = h.find_first_not_of(' ', colon + 1);
        t->headerParts.push_back(h.substr(0, colon));
        t->headerParts.push_back(v == std::string::npos ? std::string() : h.substr(v));
    }
    // Pointers are taken only once headerParts is complete, since its growth could move the
    // strings and leave earlier pointers dangling. The fetch reads name and value in turn up to
    // the null.
    for (const std::string& p : t->headerParts) t->headerPointers.push_back(p.c_str());
    t->headerPointers.push_back(nullptr);
    attr.requestHeaders = t->headerPointers.data();
    if (!t->transfer.body.empty()) {
        attr.requestData = t->transfer.body.data();
        attr.requestDataSize = t->transfer.body.size();
    }
    attr.onsuccess = finish;
    attr.onerror = finish;
    attr.userData = t.get();
    // Ownership passes to finish here, so raw is not touched again unless the call returns null.
    Transfer* raw = t.release();
    if (!emscripten_fetch(&attr, raw->transfer.url.c_str())) {
        std::unique_ptr<Transfer> back(raw);
        HttpTransferResult r;
        r.error = "the browser refused the request";
        back->done(std::move(r));
    }
}

}  // namespace ve
