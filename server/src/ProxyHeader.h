#pragma once

#include <string>
#include <string_view>

namespace vs {

// The binary header a balancer sends first on each connection (version 2 of the PROXY
// protocol), naming the client's address. Only version 2 is read: it cannot be confused
// with a request line.
class ProxyHeader {
public:
    static constexpr size_t kMaxBytes = 16 + 512;

    // The header's length when whole (`address` then holds the client's address, empty for
    // the balancer's own LOCAL connections such as health checks), 0 when more bytes are
    // needed, -1 when it is no valid header.
    static long parse(std::string_view in, std::string& address);
};

}  // namespace vs
