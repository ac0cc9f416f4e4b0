/*
 * Wraps libsodium for password hashes, random strings and token digests; init must succeed before
 * the rest is used. hash works with the instance's two cost limits and records them in its output,
 * so verify needs no instance. dummyHash passes a random text through hash once and keeps the
 * result.
 */
#include "Passwords.h"

#include <sodium.h>

#include <cstdint>

namespace vs {

bool Passwords::init() {
    return sodium_init() >= 0;
}

std::string Passwords::hash(const std::string& password) const {
    char out[crypto_pwhash_STRBYTES];
    // A fresh salt goes into each result, so hashing one password twice gives different strings;
    // only verify can compare them.
    if (crypto_pwhash_str(out, password.data(), password.size(), ops_, mem_) != 0) return {};
    return out;
}

const std::string& Passwords::dummyHash() const {
    // Concurrent first callers wait here for the one costly hash.
    std::call_once(dummyOnce_, [this] { dummy_ = hash(randomText(16)); });
    return dummy_;
}

bool Passwords::verify(const std::string& hash, const std::string& password) {
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string Passwords::randomText(size_t n) {
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr unsigned kSize = sizeof(alphabet) - 1;
    // With 56 letters the limit is 224: byte 223 maps to index 55, and 224 to 255 are dropped.
    constexpr unsigned kLimit = 256 / kSize * kSize;  // bytes at or over it would favour the first letters
    // One draw for the whole text: each draw is a system call, and this runs for every request.
    std::string s;
    s.reserve(n);
    unsigned char raw[64];
    while (s.size() < n) {
        randombytes_buf(raw, sizeof raw);
        for (unsigned char b : raw) {
            if (b >= kLimit) continue;
            s += alphabet[b % kSize];
            if (s.size() == n) break;
        }
    }
    return s;
}

std::string Passwords::randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // The extra byte holds the NUL that sodium_bin2hex writes; pop_back drops it.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

uint32_t Passwords::randomBelow(uint32_t bound) {
    return bound == 0 ? 0 : randombytes_uniform(bound);
}

std::string Passwords::tokenDigest(const std::string& token) {
    unsigned char d[crypto_generichash_BYTES];
    // Without key or salt, equal tokens give equal digests, so a digest can serve as a lookup key.
    crypto_generichash(d, sizeof d, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    char hex[sizeof d * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, d, sizeof d);
    return hex;
}

}  // namespace vs
