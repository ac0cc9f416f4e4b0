#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What a fault run's checker compares with the database: one line per answered or
// failed write, and per failed request of any kind (the player saw an error box).
//   <ms since start> ack|fail <user id> <request JSON> <answer body JSON or null>
// A write that failed may or may not have been carried out; one acknowledged must be.
class WriteLog {
public:
    WriteLog() = default;
    ~WriteLog();
    WriteLog(const WriteLog&) = delete;
    WriteLog& operator=(const WriteLog&) = delete;

    bool open(const std::string& path);
    bool enabled() const { return file_ != nullptr; }
    void add(double seconds, bool acknowledged, int userId, const std::string& requestJson, const std::string& answerJson);

private:
    std::FILE* file_ = nullptr;
};
