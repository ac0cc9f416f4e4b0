#pragma once

#include "GameConfig.h"
#include "ThrottleStore.h"

#include <cstdint>
#include <string>

namespace vs {

// Registration and login floods: token buckets per address and per account, and a
// temporary lock of an account after repeated wrong passwords. Every login takes a
// token of its account's wrong-password bucket before the hashing and a right
// password gives the bucket back, so logins racing in parallel cannot all slip past
// a lock. Names that belong to no player are counted like any other, so a lock tells
// nothing about who exists.
class LoginThrottle {
public:
    LoginThrottle(const GameConfig& config, ThrottleStore& store) : config_(config), store_(store) {}

    // Null when the request may go on to the password hashing, else its refusal key.
    const char* beforeRegister(const std::string& address, int64_t now);
    const char* beforeLogin(const std::string& address, const std::string& account, int64_t now);
    // After the password was checked: a right one clears the wrong-password count.
    void afterLogin(const std::string& account, bool passwordRight);

    // The key of a client address: the addresses of one IPv6 /64 network (one
    // subscriber's) count as one; an IPv4-mapped address as its IPv4 form.
    static std::string addressKey(const std::string& address);

private:
    const GameConfig& config_;
    ThrottleStore& store_;
};

}  // namespace vs
