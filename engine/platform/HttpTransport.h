#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/HttpRequest.h"

namespace ve {

// A copy of what a transport needs from a request, so workers never touch Ref objects.
struct HttpTransferOrder {
    HttpRequest::Type type = HttpRequest::Type::GET;
    std::string url;
    std::vector<char> body;
    std::vector<std::string> headers;
    std::string tag;
    double connectTimeoutSeconds = 10;
    // Longest stretch without receiving a byte.
    double readTimeoutSeconds = 30;
    // Longest whole transfer, connecting included; 0: no limit.
    double totalTimeoutSeconds = 0;
    // Never over a pooled connection (one that may have died unseen while idle).
    bool freshConnection = false;
    // A failed transfer still hands back the bytes of the body that arrived (a download resumes from them).
    bool keepPartialBody = false;
    size_t maxResponseBytes = 64u << 20;
};

struct HttpTransferResult {
    bool succeed = false;
    long code = 0;
    // On failure empty, unless the order kept the partial body.
    std::vector<char> body;
    std::vector<std::string> headers;
    std::string error;
};

// Moves bytes for HttpClient. `start` returns at once; `done` is called exactly
// once per transfer, from any thread (the client hands it to the main thread).
class HttpTransport {
public:
    using Done = std::function<void(HttpTransferResult)>;
    virtual ~HttpTransport() = default;
    virtual void start(HttpTransferOrder transfer, Done done) = 0;
};

}  // namespace ve
