/*
 * Keeps named secrets in memory and, through a backend, in an encrypted file. CredentialStore
 * reads the backend on first access, changes only its map after that, and writes the whole map
 * back on commit. FileCredentialBackend turns the map into length-prefixed records and seals them
 * with libsodium's secretbox, using a key from a second file. Buffers that hold the key or the
 * plain records are wiped after use.
 */
#include "engine/platform/CredentialStore.h"

#include <cstring>
#include <sodium.h>
#include <sys/stat.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace ve {
namespace {

// File layout: magic, nonce, secretbox(records). A record is a little-endian
// u32 length + bytes for the key, then the same for the value.
constexpr char kMagic[8] = {'V', 'E', 'C', 'R', 'E', 'D', '0', '1'};

bool sodiumReady() {
    // sodium_init gives 0 on success, 1 when it had already run and -1 on failure. The static
    // makes the first answer final for the process.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Lowest byte first whatever the machine's byte order: 300 (0x12C) is stored as 2C 01 00 00.
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool getU32(const std::string& in, size_t& pos, uint32_t& v) {
    // pos must never pass in.size(), or this unsigned subtraction would wrap to a huge number.
    // Both readers move pos only after checking what is left.
    if (in.size() - pos < 4) return false;
    v = 0;
    // Going through unsigned char stops a byte such as 0x80 from being sign-extended over the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

bool getBytes(const std::string& in, size_t& pos, std::string& out) {
    uint32_t n;
    // The length comes from the data, so it is compared with the bytes left before it is used.
    // With 10 bytes left, a length of 11 fails.
    if (!getU32(in, pos, n) || in.size() - pos < n) return false;
    out.assign(in, pos, n);
    pos += n;
    return true;
}

// Scrubs a string's bytes before it is freed.
struct Wiped {
    std::string s;
    ~Wiped() {
        // A plain memset just before the memory is freed could be optimized away; sodium_memzero
        // is not.
        if (!s.empty()) sodium_memzero(s.data(), s.size());
    }
};

}  // namespace

FileCredentialBackend::FileCredentialBackend(std::string dataPath, std::string keyPath)
    : dataPath_(std::move(dataPath)), keyPath_(std::move(keyPath)) {}

// The default is worked out at each call, so the writable folder is not needed until the store is
// used.
std::string FileCredentialBackend::dataPath() const {
    return dataPath_.empty() ? FileUtils::getInstance()->getWritablePath() + "credentials.dat" : dataPath_;
}

std::string FileCredentialBackend::keyPath() const {
    return keyPath_.empty() ? FileUtils::getInstance()->getWritablePath() + "credentials.key" : keyPath_;
}

// Fills key, which must have room for crypto_secretbox_KEYBYTES bytes. load passes create as
// false, because a newly made key could not open an existing file. save passes true, and then a
// missing or unusable key file is replaced by a fresh random key; the result is false if that key
// cannot be written.
bool FileCredentialBackend::loadKey(unsigned char* key, bool create) {
    auto* fu = FileUtils::getInstance();
    std::string path = keyPath();
    Wiped raw;
    if (fu->isFileExist(path)) {
        if (fu->getFileData(path, raw.s) && raw.s.size() == crypto_secretbox_KEYBYTES) {
            std::memcpy(key, raw.s.data(), crypto_secretbox_KEYBYTES);
            return true;
        }
        log("CredentialStore: key file %s is damaged", path.c_str());
        if (!create) return false;
    } else if (!create) {
        return false;
    }
    crypto_secretbox_keygen(key);
    raw.s.assign(reinterpret_cast<const char*>(key), crypto_secretbox_KEYBYTES);
    return fu->writeFileAtomic(path, raw.s, 0600);
}

bool FileCredentialBackend::load(std::map<std::string, std::string>& out) {
    out.clear();
    if (!sodiumReady()) {
        log("CredentialStore: libsodium failed to start");
        return false;
    }
    auto* fu = FileUtils::getInstance();
    std::string path = dataPath();
    if (!fu->isFileExist(path)) return true;  // nothing saved yet
    std::string blob;
    if (!fu->getFileData(path, blob)) return false;
    const size_t header = sizeof kMagic + crypto_secretbox_NONCEBYTES;
    // The smallest valid file is 8 magic + 24 nonce + 16 MAC = 48 bytes, which holds an empty map.
    // The size test also keeps the subtraction that sizes the plain text from going below zero.
    if (blob.size() < header + crypto_secretbox_MACBYTES || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) {
        log("CredentialStore: %s is not a credential file; ignoring it", path.c_str());
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, false)) {
        log("CredentialStore: no usable key for %s; ignoring it", path.c_str());
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.data() + sizeof kMagic);
    const auto* cipher = reinterpret_cast<const unsigned char*>(blob.data() + header);
    size_t cipherLen = blob.size() - header;
    Wiped plain;
    plain.s.resize(cipherLen - crypto_secretbox_MACBYTES);
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.s.data()), cipher, cipherLen, nonce, key);
    // Wiped before rc is looked at, so the key is cleared on both outcomes.
    sodium_memzero(key, sizeof key);
    if (rc != 0) {
        log("CredentialStore: %s does not decrypt (tampered or wrong key); ignoring it", path.c_str());
        return false;
    }
    size_t pos = 0;
    while (pos < plain.s.size()) {
        Wiped k, v;
        if (!getBytes(plain.s, pos, k.s) || !getBytes(plain.s, pos, v.s)) {
            log("CredentialStore: %s has damaged records; ignoring it", path.c_str());
            // Records read before the damaged one are dropped too, so a failed load always leaves
            // an empty map.
            out.clear();
            return false;
        }
        out[k.s] = v.s;
    }
    return true;
}

// Seals the whole map under the stored key and replaces the data file. The key is on disk before
// anything is encrypted, so the data file is never sealed with a key that could not be saved.
bool FileCredentialBackend::save(const std::map<std::string, std::string>& values) {
    if (!sodiumReady()) {
        log("CredentialStore: libsodium failed to start");
        return false;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true)) {
        sodium_memzero(key, sizeof key);
        log("CredentialStore: cannot create the key file %s", keyPath().c_str());
        return false;
    }
    Wiped plain;
    for (auto& [k, v] : values) {
        putU32(plain.s, static_cast<uint32_t>(k.size()));
        plain.s += k;
        putU32(plain.s, static_cast<uint32_t>(v.size()));
        plain.s += v;
    }
    std::string blob(kMagic, sizeof kMagic);
    unsigned char nonce[crypto_secretbox_NONCEBYTES];
    // Secretbox must not use a nonce twice with one key, so each save draws a new random one. It
    // is no secret and goes into the file in the clear, since load needs it.
    randombytes_buf(nonce, sizeof nonce);
    blob.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    size_t header = blob.size();
    // Room for the MAC and the cipher text. One record "a" = "xyz" is 4+1+4+3 = 12 plain bytes, so
    // the file comes to 8+24+16+12 = 60.
    blob.resize(header + crypto_secretbox_MACBYTES + plain.s.size());
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(blob.data() + header),
                          reinterpret_cast<const unsigned char*>(plain.s.data()), plain.s.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return FileUtils::getInstance()->writeFileAtomic(dataPath(), blob, 0600);
}

CredentialStore* CredentialStore::getInstance() {
    static CredentialStore* instance = new CredentialStore();
    return instance;
}

// Callers hold mutex_, which is not recursive, so this must not lock it. The flag is set whatever
// load returns: a failed read is not tried again until reload or setBackend clears it.
void CredentialStore::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    if (!backend_) backend_ = std::make_unique<FileCredentialBackend>();
    backend_->load(values_);
}

void CredentialStore::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_[key] = value;
}

std::string CredentialStore::getString(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void CredentialStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    values_.erase(key);
}

bool CredentialStore::commit() {
    std::lock_guard lock(mutex_);
    // Without this, a commit before any other access would save an empty map over the stored
    // values.
    ensureLoaded();
    if (backend_->save(values_)) return true;
    log("CredentialStore: commit failed; the saved values are unchanged");
    return false;
}

void CredentialStore::setBackend(std::unique_ptr<CredentialBackend> backend) {
    std::lock_guard lock(mutex_);
    // A null backend is allowed: ensureLoaded then creates the default file backend on next
    // access.
    backend_ = std::move(backend);
    values_.clear();
    loaded_ = false;
}

void CredentialStore::reload() {
    std::lock_guard lock(mutex_);
    values_.clear();
    loaded_ = false;
}

}  // namespace ve
