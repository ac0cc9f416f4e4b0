/*
 * Collects log lines through a log observer and searches them by substring, with one mutex
 * guarding both writing and reading.
 */
#include "LogCapture.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace vesmora_player {

LogCapture::LogCapture() {
    observer_ = ve::Log::addObserver([lines = lines_](const std::string& line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.push_back(line);
    });
}

LogCapture::~LogCapture() {
    ve::Log::removeObserver(observer_);
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(lines_->mutex);
    // Lines are tested one by one, so a text spread over two of them is not found.
    return std::any_of(lines_->lines.begin(), lines_->lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace vesmora_player
