#pragma once

#include <string>

#include <json/json.h>

#include "Pcm.h"

namespace resgen {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Renders the tune `desc["abc"]` (ABC notation under `assetsDir`, turned into MIDI by abc2midi)
// with FluidSynth and the General MIDI soundfont, as 44.1 kHz stereo. With "loopSeconds" the
// ring-out past the loop's end is laid over its start, as if the tune had just played before:
// the last sample then runs on into the first.
bool renderMusic(const Json::Value& desc, const std::string& assetsDir, Pcm& out);

}  // namespace resgen
