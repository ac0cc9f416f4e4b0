#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// Synthesises a short sound and writes it as .wav, or as .ogg / .mp3 through
// the oggenc / lame command-line encoders (Debian: vorbis-tools, lame).
bool generateSound(const Json::Value& desc, const std::string& outDir);

}  // namespace resgen
