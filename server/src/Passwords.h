#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace vs {

// Password hashing and random secrets (libsodium).
class Passwords {
public:
    Passwords(unsigned long long opsLimit, size_t memLimit) : ops_(opsLimit), mem_(memLimit) {}

    static bool init();
    // A crypto_pwhash_str hash, or "" when hashing failed (out of memory).
    std::string hash(const std::string& password) const;
    static bool verify(const std::string& hash, const std::string& password);
    // A hash of a random password made with this instance's costs, to check a password
    // against when the name belongs to nobody: a wrong name then costs what a wrong password does.
    const std::string& dummyHash() const;

    // Random text of `n` characters from an unambiguous alphabet.
    static std::string randomText(size_t n);
    static std::string randomHex(size_t bytes);
    static uint32_t randomBelow(uint32_t bound);
    // Fixed-size digest of a session token, so the store never holds the token itself.
    static std::string tokenDigest(const std::string& token);

private:
    unsigned long long ops_;
    size_t mem_;
    mutable std::once_flag dummyOnce_;
    mutable std::string dummy_;
};

}  // namespace vs
