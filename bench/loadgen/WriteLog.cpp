#include "WriteLog.h"

WriteLog::~WriteLog() {
    if (file_) std::fclose(file_);
}

bool WriteLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void WriteLog::add(double seconds, bool acknowledged, int userId, const std::string& requestJson,
                   const std::string& answerJson) {
    if (!file_) return;
    std::fprintf(file_, "%.0f %s %d %s %s\n", seconds * 1000.0, acknowledged ? "ack" : "fail", userId,
                 requestJson.c_str(), answerJson.c_str());
    // Kept whole through a kill of the simulator: the checker reads what was acknowledged.
    std::fflush(file_);
}
