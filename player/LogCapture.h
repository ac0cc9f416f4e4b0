#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesmora_player {

// Keeps every log line written while it lives (expect-log). Lines may come from
// worker threads.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const;

private:
    struct Lines {
        mutable std::mutex mutex;
        std::vector<std::string> lines;
    };
    // Shared with the observer, which the log may still call after we are gone.
    std::shared_ptr<Lines> lines_ = std::make_shared<Lines>();
    int observer_ = -1;
};

}  // namespace vesmora_player
