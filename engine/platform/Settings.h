#pragma once

#include <mutex>
#include <string>

#include "engine/platform/Value.h"

namespace ve {

// The device's key-value settings: sound switches, guide progress, positions.
// Loaded lazily from "settings.plist" in the writable folder; a missing or
// corrupt file reads as empty with one log line. Main thread.
class Settings {
public:
    static Settings* getInstance();

    bool getBool(const std::string& key, bool defaultValue = false);
    int getInt(const std::string& key, int defaultValue = 0);
    float getFloat(const std::string& key, float defaultValue = 0.0f);
    double getDouble(const std::string& key, double defaultValue = 0.0);
    std::string getString(const std::string& key, const std::string& defaultValue = "");

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    bool hasKey(const std::string& key);
    void removeKey(const std::string& key);

    // Writes every value atomically (temporary file + rename); on failure the
    // previous file survives and false is returned. Nothing is written when no
    // value changed since the last flush.
    bool flush();

    // The file in use; "" picks "settings.plist" in the writable folder. Setting
    // it drops unflushed values and reloads on next access.
    void setFilePath(const std::string& path);
    std::string getFilePath();
    // Forget the in-memory values; the file is read again on next access.
    void reload();

private:
    Settings() = default;
    void ensureLoaded();
    const Value* find(const std::string& key);
    void set(const std::string& key, Value v);

    std::recursive_mutex mutex_;
    std::string explicitPath_;
    std::string path_;
    bool loaded_ = false;
    bool dirty_ = false;
    ValueMap values_;
};

}  // namespace ve
