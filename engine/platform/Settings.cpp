/*
 * Keeps one process-wide map of typed values behind a recursive mutex, backed by a property list
 * file. The public calls take the lock and reach the map through ensureLoaded, so the file is read
 * on first use and again after setFilePath or reload clears loaded_. Changes only touch memory and
 * raise dirty_; flush is what puts them on disk.
 */
#include "engine/platform/Settings.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"

namespace ve {

// Built once on first call and never deleted, so code running at process exit can still use it.
Settings* Settings::getInstance() {
    static Settings* instance = new Settings();
    return instance;
}

// Callers hold mutex_. loaded_ is raised before the file is tried, so a missing or unreadable file
// is reported once, not on every access. Clearing dirty_ here is what drops unflushed changes
// after a reload.
void Settings::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    dirty_ = false;
    values_.clear();
    path_ = explicitPath_.empty() ? FileUtils::getInstance()->getWritablePath() + "settings.plist" : explicitPath_;
    if (!FileUtils::getInstance()->isFileExist(path_)) {
        log("Settings: no settings file at %s yet; starting empty", path_.c_str());
        return;
    }
    std::string error;
    if (!PropertyList::readFile(path_, values_, &error)) {
        values_.clear();
        log("Settings: ignoring unreadable settings (%s); starting empty", error.c_str());
    }
}

// Call with mutex_ held and use the pointer before releasing it: a later removal or reload
// destroys the value it points to.
const Value* Settings::find(const std::string& key) {
    ensureLoaded();
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// An equal value leaves dirty_ alone, so repeating a setting costs no write. Equality includes the
// type: integer 1 over a stored double 1.0 counts as a change.
void Settings::set(const std::string& key, Value v) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    auto it = values_.find(key);
    if (it != values_.end() && it->second == v) return;
    values_[key] = std::move(v);
    dirty_ = true;
}

// The default stands in only for an absent key. A stored value of another type is converted
// instead, so getInt on the string "abc" gives 0, not d. The other getters work the same way.
bool Settings::getBool(const std::string& key, bool d) {
    std::lock_guard lock(mutex_);
    const Value* v = find(key);
    return v ? v->asBool() : d;
}
int Settings::getInt(const std::string& key, int d) {
    std::lock_guard lock(mutex_);
    const Value* v = find(key);
    return v ? v->asInt() : d;
}
float Settings::getFloat(const std::string& key, float d) {
    std::lock_guard lock(mutex_);
    const Value* v = find(key);
    return v ? v->asFloat() : d;
}
double Settings::getDouble(const std::string& key, double d) {
    std::lock_guard lock(mutex_);
    const Value* v = find(key);
    return v ? v->asDouble() : d;
}
std::string Settings::getString(const std::string& key, const std::string& d) {
    std::lock_guard lock(mutex_);
    const Value* v = find(key);
    return v ? v->asString() : d;
}

void Settings::setBool(const std::string& key, bool value) { set(key, Value(value)); }
void Settings::setInt(const std::string& key, int value) { set(key, Value(value)); }
void Settings::setFloat(const std::string& key, float value) { set(key, Value(value)); }
void Settings::setDouble(const std::string& key, double value) { set(key, Value(value)); }
void Settings::setString(const std::string& key, const std::string& value) { set(key, Value(value)); }

bool Settings::hasKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    return find(key) != nullptr;
}

void Settings::removeKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (values_.erase(key)) dirty_ = true;
}

// dirty_ drops only after a successful write, so a failed flush is tried again by the next one.
// Mode 0600 limits the file to its owner.
bool Settings::flush() {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    if (!dirty_) return true;
    // writeFileAtomic logs the reason; the values stay in memory for the next try.
    if (!FileUtils::getInstance()->writeFileAtomic(path_, PropertyList::writeString(values_), 0600)) return false;
    dirty_ = false;
    return true;
}

void Settings::setFilePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    explicitPath_ = path;
    loaded_ = false;
}

std::string Settings::getFilePath() {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return path_;
}

// The old map stays in place until the next access, when ensureLoaded replaces it.
void Settings::reload() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
}

}  // namespace ve
