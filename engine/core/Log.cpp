/*
 * Formats messages and sends each line to stderr, an optional file and the observers. log builds
 * the text and passes it to Log::write, where the output happens. g_mutex guards the settings, the
 * file handle and the observer map, so threads can log and reconfigure at once.
 */
#include "engine/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace ve {
namespace {
std::mutex g_mutex;
FILE* g_file = nullptr;
bool g_stderr = true;
int g_nextId = 1;
std::map<int, std::function<void(const std::string&)>>& observers() {
    // Never destroyed: worker threads may still log while the process exits.
    static auto* m = new std::map<int, std::function<void(const std::string&)>>();
    return *m;
}
}  // namespace

void log(const char* fmt, ...) {
    char stackBuf[1024];
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy.
    va_copy(ap2, ap);
    int n = vsnprintf(stackBuf, sizeof stackBuf, fmt, ap);
    va_end(ap);
    std::string line;
    if (n < 0) {
        line = fmt;
    } else if (static_cast<size_t>(n) < sizeof stackBuf) {
        line.assign(stackBuf, static_cast<size_t>(n));
    } else {
        // n leaves out the terminating null, so one extra byte is reserved for it and trimmed
        // afterwards. A 1023-character message still fits the stack buffer; 1024 takes this path.
        line.resize(static_cast<size_t>(n) + 1);
        vsnprintf(line.data(), line.size(), fmt, ap2);
        line.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    Log::write(line);
}

bool Log::setFile(const std::string& path) {
    std::lock_guard lock(g_mutex);
    // The old file is closed before the new one is opened, so a failed open leaves file logging
    // off.
    if (g_file) fclose(g_file);
    g_file = nullptr;
    if (path.empty()) return true;
    g_file = fopen(path.c_str(), "a");
    return g_file != nullptr;
}

void Log::setStderr(bool on) {
    std::lock_guard lock(g_mutex);
    g_stderr = on;
}

int Log::addObserver(std::function<void(const std::string&)> fn) {
    std::lock_guard lock(g_mutex);
    observers()[g_nextId] = std::move(fn);
    return g_nextId++;
}

void Log::removeObserver(int id) {
    std::lock_guard lock(g_mutex);
    observers().erase(id);
}

void Log::write(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::function<void(const std::string&)>> obs;
    {
        std::lock_guard lock(g_mutex);
        if (g_stderr) fprintf(stderr, "%s\n", line.c_str());
        if (g_file) {
            fprintf(g_file, "%s\n", line.c_str());
            // Flushed on each line so the file is up to date even if the process then dies.
            fflush(g_file);
        }
        // Copied under the lock and called after it is freed: an observer may log or remove itself
        // without deadlocking on g_mutex. One removed meanwhile by another thread can still
        // receive this line.
        for (auto& [id, fn] : observers()) obs.push_back(fn);
    }
    for (auto& fn : obs) fn(line);
}

}  // namespace ve
