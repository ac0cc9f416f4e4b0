/*
 * Decides whether the first bytes of a connection form a whole binary PROXY header, still need
 * more, or cannot be one, and turns the raw address inside it into text.
 */
#include "ProxyHeader.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace vs {

long ProxyHeader::parse(std::string_view in, std::string& address) {
    static const char sig[12] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};
    // Compares only the bytes that have arrived, so a wrong start is refused before all 16 are in.
    const size_t known = std::min(in.size(), sizeof sig);
    if (std::memcmp(in.data(), sig, known) != 0) return -1;
    if (in.size() < 16) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
    const unsigned verCmd = byte(12), family = byte(13);
    // Big-endian: bytes 0x00 0x0C give 12, so 28 in all.
    const size_t length = (static_cast<size_t>(byte(14)) << 8) | byte(15);
    if ((verCmd >> 4) != 2 || (verCmd & 0xF) > 1 || 16 + length > kMaxBytes) return -1;
    if (in.size() < 16 + length) return 0;
    address.clear();
    if ((verCmd & 0xF) == 0) return static_cast<long>(16 + length);  // LOCAL: the balancer itself
    char text[INET6_ADDRSTRLEN] = "";
    if (family == 0x11 && length >= 12) {  // TCP over IPv4
        inet_ntop(AF_INET, in.data() + 16, text, sizeof text);
    } else if (family == 0x21 && length >= 36) {  // TCP over IPv6
        inet_ntop(AF_INET6, in.data() + 16, text, sizeof text);
    } else {
        return -1;
    }
    address = text;
    return static_cast<long>(16 + length);
}

}  // namespace vs
