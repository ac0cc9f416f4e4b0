#pragma once

#include <string>

#include "Recording.h"

namespace vesmora_player {

// Reads a whole recording. A file cut inside a chunk, a chunk that does not
// check, or a record that does not parse is refused with the byte offset where
// it goes wrong; a file that stops between chunks (a session that died) is read
// as far as it goes and marked incomplete.
class ReplayReader {
public:
    static bool read(const std::string& path, Recording& out, std::string& error);
    static bool parse(const std::string& bytes, Recording& out, std::string& error);
};

}  // namespace vesmora_player
