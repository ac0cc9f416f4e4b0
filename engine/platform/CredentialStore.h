#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ve {

// Where protected values live. The desktop keeps them in an encrypted file; a
// platform keystore (e.g. Android's) plugs in by implementing this.
class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    // Everything stored so far; an unreadable store gives false and an empty map.
    virtual bool load(std::map<std::string, std::string>& out) = 0;
    // Replaces the stored contents as one unit.
    virtual bool save(const std::map<std::string, std::string>& values) = 0;
};

// Encrypted at rest with a secretbox key kept in its own file. Both files are
// owner-only (0600) and written atomically.
class FileCredentialBackend : public CredentialBackend {
public:
    // "" for either path picks "credentials.dat" / "credentials.key" in the writable folder.
    explicit FileCredentialBackend(std::string dataPath = "", std::string keyPath = "");
    bool load(std::map<std::string, std::string>& out) override;
    bool save(const std::map<std::string, std::string>& values) override;

    std::string dataPath() const;
    std::string keyPath() const;

private:
    bool loadKey(unsigned char* key, bool create);
    std::string dataPath_;
    std::string keyPath_;
};

// The saved login and other secrets: named strings, set then commit. Values are
// never logged. Main thread.
class CredentialStore {
public:
    static CredentialStore* getInstance();

    void setString(const std::string& key, const std::string& value);
    // "" when missing.
    std::string getString(const std::string& key);
    void remove(const std::string& key);
    // Writes the values set so far; false (with a log line, no value in it) on failure.
    bool commit();

    // Replaces the backend (default: FileCredentialBackend in the writable folder);
    // the values are read from it again on next access.
    void setBackend(std::unique_ptr<CredentialBackend> backend);
    // Drops unsaved values; the backend is read again on next access.
    void reload();

private:
    CredentialStore() = default;
    void ensureLoaded();

    std::mutex mutex_;
    std::unique_ptr<CredentialBackend> backend_;
    std::map<std::string, std::string> values_;
    bool loaded_ = false;
};

}  // namespace ve
