/*
 * Helpers shared by the platform tests: a temporary folder, whole-file reading and writing, and a
 * recorder for log lines. The folder and the recorder do their work in constructor and destructor,
 * so their scope decides how long they are active.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace vetest {

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string of its
        // own.
        std::string tmpl = (std::filesystem::temp_directory_path() / "vesmora-platform-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken rights away from the folder; without them the removal could fail.
        // The error_code forms keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        // The observer holds this, so the destructor must remove it.
        id_ = ve::Log::addObserver([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { ve::Log::removeObserver(id_); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    size_t count(const std::string& needle) {
        size_t n = 0;
        // lines() locks and returns a copy; holding the mutex here as well would deadlock.
        for (auto& l : lines())
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    bool contains(const std::string& needle) { return count(needle) > 0; }

private:
    int id_ = 0;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace vetest
