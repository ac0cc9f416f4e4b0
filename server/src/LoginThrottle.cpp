#include "LoginThrottle.h"

#include "ErrorKeys.h"

#include <arpa/inet.h>

#include <cstring>

namespace vs {

std::string LoginThrottle::addressKey(const std::string& address) {
    unsigned char a[16];
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), a) != 1) return address;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN];
    if (std::memcmp(a, mapped, sizeof mapped) == 0) {
        inet_ntop(AF_INET, a + 12, text, sizeof text);
        return text;
    }
    std::memset(a + 8, 0, 8);
    inet_ntop(AF_INET6, a, text, sizeof text);
    return std::string(text) + "/64";
}

const char* LoginThrottle::beforeRegister(const std::string& address, int64_t now) {
    if (!store_.take("r:" + addressKey(address), config_.registerPerAddress, now)) return err::kTooManyAttempts;
    return nullptr;
}

const char* LoginThrottle::beforeLogin(const std::string& address, const std::string& account, int64_t now) {
    if (!store_.take("l:" + addressKey(address), config_.loginPerAddress, now)) return err::kTooManyAttempts;
    if (account.empty()) return nullptr;  // a request without a name is refused unhashed
    if (!store_.take("a:" + account, config_.loginPerAccount, now)) return err::kTooManyAttempts;
    // A locked account is refused before any hashing, with the right password too:
    // otherwise the lock would only slow the guessing down.
    if (!store_.take("w:" + account, config_.wrongPasswordsPerAccount, now)) return err::kAccountLocked;
    return nullptr;
}

void LoginThrottle::afterLogin(const std::string& account, bool passwordRight) {
    if (passwordRight && !account.empty()) store_.forget("w:" + account);
}

}  // namespace vs
