/*
 * Turns the bytes received so far into an HttpRequest head, or into a refusal with an HTTP status
 * and reason. parse keeps nothing between calls, so each call scans from the first byte. It finds
 * the blank line, splits the request line and headers, then checks Host, body framing and method
 * before it reports 200. The body is not read here: headBytes tells where it starts and
 * contentLength how long it is.
 */
#include "HttpRequestParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace vs {

namespace {

// strchr also matches the terminating zero, so a NUL would count as a token character; parse has
// refused NUL bytes before it gets here.
bool isTokenChar(unsigned char ch) {
    return std::isalnum(ch) || std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Decodes once only: "%41" gives 4 * 16 + 1 = 65, 'A', while "%2541" gives "%41". A cut-off or
// non-hex escape fails, as does "%00"; on failure `out` holds the part decoded so far.
bool decodePath(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        char ch = static_cast<char>(hi * 16 + lo);
        if (ch == '\0') return false;
        out += ch;
        i += 2;
    }
    return true;
}

HttpRequestParser::Result refusal(int status, const char* reason) {
    HttpRequestParser::Result r;
    r.status = status;
    r.reason = reason;
    return r;
}

}  // namespace

HttpRequestParser::Result HttpRequestParser::parse(std::string_view in, size_t maxHeadBytes, size_t maxHeaderCount,
                                                   HttpRequest& r) {
    // Judged as the bytes come, so a bad line end is refused at once rather than at the deadline.
    size_t end = std::string_view::npos;
    const size_t scan = std::min(in.size(), maxHeadBytes);
    for (size_t i = 0; i < scan; ++i) {
        const char ch = in[i];
        if (ch == '\0') return refusal(400, "malformed request head");
        // A CR that is the last byte so far passes, since its LF may still be on the way.
        if (ch == '\r' && i + 1 < in.size() && in[i + 1] != '\n') return refusal(400, "malformed request head");
        if (ch == '\n') {
            if (i == 0 || in[i - 1] != '\r') return refusal(400, "malformed request head");
            // The earlier LF already proved to follow a CR, so this is CRLF CRLF. For "GET /
            // HTTP/1.1", "Host: a" and the blank line, i is 26, end 23 and headBytes 27.
            if (i >= 3 && in[i - 2] == '\n') {
                end = i - 3;
                break;
            }
        }
    }
    if (end == std::string_view::npos) {
        // A complete head of exactly maxHeadBytes was found above and is accepted. Below the
        // limit, `r` stays untouched.
        if (in.size() >= maxHeadBytes) return refusal(431, "request head too large");
        return Result{};
    }
    const std::string_view head = in.substr(0, end + 2);  // every line ends in CRLF
    Result res;
    res.headBytes = end + 4;
    // Drops whatever a reused request held, remoteAddress and body included, so those must be set
    // after parsing.
    r = HttpRequest{};
    size_t pos = head.find("\r\n");
    const std::string_view line = head.substr(0, pos);
    // Splitting at the first and last space leaves any extra space in the target or an empty
    // version, and both are refused below.
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string_view::npos || s1 == s2) return refusal(400, "malformed request line");
    r.method = line.substr(0, s1);
    const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
    const std::string_view version = line.substr(s2 + 1);
    if (r.method.empty() ||
        !std::all_of(r.method.begin(), r.method.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; }) ||
        target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos ||
        (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return refusal(400, "malformed request line");
    const size_t q = target.find('?');
    // The query is cut off before decoding, so "%3F" stays part of the path; the query itself is
    // kept undecoded.
    if (!decodePath(target.substr(0, q), r.path)) return refusal(400, "malformed path");
    if (q != std::string_view::npos) r.query = target.substr(q + 1);
    pos += 2;
    while (pos < head.size()) {
        const size_t eol = head.find("\r\n", pos);
        const std::string_view h = head.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = h.find(':');
        if (colon == 0 || colon == std::string_view::npos ||
            !std::all_of(h.begin(), h.begin() + static_cast<long>(colon),
                         [](char ch) { return isTokenChar(static_cast<unsigned char>(ch)); }))
            return refusal(400, "malformed header");  // also folded lines, which start with a space
        // Repeated names count separately, as the multimap keeps each one.
        if (r.headers.size() >= maxHeaderCount) return refusal(431, "too many headers");
        const size_t vb = h.find_first_not_of(" \t", colon + 1), ve = h.find_last_not_of(" \t");
        std::string value = vb == std::string_view::npos ? std::string() : std::string(h.substr(vb, ve - vb + 1));
        r.headers.emplace(lower(h.substr(0, colon)), std::move(value));
    }

    // One Host names the target; without it (or with two) a proxy and this server may disagree.
    const size_t hosts = r.headers.count("host");
    if (hosts > 1 || (hosts == 0 && version == "HTTP/1.1")) return refusal(400, "one Host header is required");
    // Framing: one Content-Length, nothing else, so no two readers can disagree on it.
    const size_t te = r.headers.count("transfer-encoding"), cl = r.headers.count("content-length");
    if (te > 0) {
        // Chunked alone gets 411, asking for a length instead; any other transfer encoding gets
        // 400.
        if (cl > 0 || te > 1 || lower(r.header("transfer-encoding")) != "chunked")
            return refusal(400, "ambiguous framing");
        return refusal(411, "send a Content-Length");
    }
    if (cl > 1) return refusal(400, "ambiguous framing");
    if (r.hasHeader("content-encoding") && lower(r.header("content-encoding")) != "identity")
        return refusal(415, "compressed bodies are not accepted");
    if (cl == 1) {
        const std::string v = r.header("content-length");
        // Fifteen digits always fit an unsigned long long, so stoull cannot throw; the digit test
        // bars the signs and spaces it would accept.
        if (v.empty() || v.size() > 15 || !std::all_of(v.begin(), v.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return refusal(400, "bad Content-Length");
        res.contentLength = static_cast<size_t>(std::stoull(v));
    } else if (r.method == "POST") {
        return refusal(411, "send a Content-Length");
    }
    // Checked late, so an unknown method with a malformed header gets 400, not 405.
    if (r.method != "GET" && r.method != "HEAD" && r.method != "POST") return refusal(405, "method not allowed");
    const std::string conn = lower(r.header("connection"));
    // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
    res.keepAlive = version == "HTTP/1.1" ? conn.find("close") == std::string::npos
                                          : conn.find("keep-alive") != std::string::npos;
    res.expectContinue = lower(r.header("expect")) == "100-continue";
    res.status = 200;
    return res;
}

}  // namespace vs
