#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "Recording.h"

namespace vesmora_player {

// Writes a recording as it happens. Records collect in memory and go to the
// file as one compressed chunk about once a second of frames, each written and
// flushed whole, so a session that dies leaves every chunk before its last second.
class ReplayWriter {
public:
    ReplayWriter() = default;
    ~ReplayWriter();
    ReplayWriter(const ReplayWriter&) = delete;
    ReplayWriter& operator=(const ReplayWriter&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    size_t bytesWritten() const { return written_; }

    void header(const Recording::Header& h);
    void step(const Recording::Step& s);
    void input(const Recording::InputEvent& e);
    void request(const Recording::Request& r);
    void answer(const Recording::Answer& a);
    void screenshot(const Recording::Screenshot& s);
    void sceneStart(const Recording::SceneStart& s);
    // Writes the pending records as a chunk when a second of frames has passed since the last one.
    void flushIfDue(uint64_t frame);
    void flush();
    // The end record, the last chunk, and the file closed.
    void close(uint64_t endFrame);

    // The records of a whole Recording, as they would be written (bug reports, tests).
    static bool write(const std::string& path, const Recording& r);

private:
    std::FILE* file_ = nullptr;
    std::string pending_;
    uint64_t lastFlushFrame_ = 0;
    size_t written_ = 0;
};

}  // namespace vesmora_player
