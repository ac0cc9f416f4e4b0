#pragma once

#include <functional>
#include <string>

namespace ve {

// printf-style log: one line per call, to stderr and optionally a file.
// Never pass secrets (passwords, tokens, cookies) to it.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class Log {
public:
    // Also append every line to this file ("" closes it).
    static bool setFile(const std::string& path);
    static void setStderr(bool on);
    // Observers see every line (the QA runner's expect-log, tests). Returns an id for removal.
    static int addObserver(std::function<void(const std::string&)> fn);
    static void removeObserver(int id);
    static void write(const std::string& line);
};

}  // namespace ve
