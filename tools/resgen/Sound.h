#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// Makes one sound of the "sounds" list: a rendered tune ("music"), a spoken word ("speech") or a
// designed effect (Effects.h); brings it to its loudness (music loops -18 LUFS, the rest -14,
// true peak at most -1 dBTP) and writes it as .wav, or as .ogg / .mp3 through the oggenc / lame
// encoders (Debian: vorbis-tools, lame).
bool generateSound(const Json::Value& desc, const std::string& assetsDir, const std::string& outDir);

// Whether a description is a music loop, measured against the music level.
bool isMusicLoop(const Json::Value& desc);

}  // namespace resgen
