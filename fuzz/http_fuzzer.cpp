// Arbitrary bytes as what a client sends first: the balancer's PROXY header, then request
// heads one after another, as a connection reads them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "HttpRequestParser.h"
#include "ProxyHeader.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    constexpr size_t kMaxHead = 8192;
    std::string client;
    const long proxy = vs::ProxyHeader::parse(in, client);
    check(proxy <= static_cast<long>(in.size()) && proxy <= static_cast<long>(vs::ProxyHeader::kMaxBytes));
    if (proxy > 0) in.remove_prefix(static_cast<size_t>(proxy));
    for (int i = 0; i < 64 && !in.empty(); ++i) {
        vs::HttpRequest r;
        const auto res = vs::HttpRequestParser::parse(in, kMaxHead, 64, r);
        if (res.status == 0) {
            check(in.size() < kMaxHead);
            break;
        }
        if (res.status != 200) {
            check(res.status >= 400 && res.status < 500 && res.reason && *res.reason);
            break;
        }
        // A head that was read is whole and plain: one line end each, no NUL, a path, one Host at most.
        check(res.headBytes >= 4 && res.headBytes <= in.size() && res.headBytes <= kMaxHead);
        check(in.substr(res.headBytes - 4, 4) == "\r\n\r\n");
        check(!r.path.empty() && r.path.front() == '/' && r.path.find('\0') == std::string::npos);
        check(r.headers.count("host") <= 1 && r.headers.count("content-length") <= 1 &&
              r.headers.count("transfer-encoding") == 0);
        check(r.method == "GET" || r.method == "HEAD" || r.method == "POST");
        for (const auto& [name, value] : r.headers) check(value.find_first_of("\r\n") == std::string::npos);
        in.remove_prefix(res.headBytes);
        in.remove_prefix(std::min(in.size(), res.contentLength));
    }
    return 0;
}
