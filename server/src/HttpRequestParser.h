#pragma once

#include "HttpRequest.h"

#include <cstddef>
#include <string_view>

namespace vs {

// Reads the request head at the front of a connection's buffer. Framing is strict: only
// Content-Length bodies, and anything two readers could disagree on (two lengths, a
// transfer or content encoding, NUL, a bare CR or LF, folded lines, no or two Host on
// HTTP/1.1) is refused, so nothing behind a balancer can read it another way.
class HttpRequestParser {
public:
    struct Result {
        int status = 0;           // 0: the head is not whole yet; 200: `out` holds it; else the refusal
        const char* reason = "";  // the refusal's body
        size_t headBytes = 0;     // the head with its blank line
        size_t contentLength = 0;
        bool keepAlive = true;
        bool expectContinue = false;
    };

    static Result parse(std::string_view in, size_t maxHeadBytes, size_t maxHeaderCount, HttpRequest& out);
};

}  // namespace vs
