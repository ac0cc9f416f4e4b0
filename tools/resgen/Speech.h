#pragma once

#include <json/json.h>

#include "Pcm.h"

namespace resgen {

// Says `desc["text"]` with espeak-ng's Mandarin voice, shaped by sox into a lighter, warmer voice:
// "pitch" (espeak's 0-99) and "shift" (cents) set how high it sits, "tempo" how quick; the result
// is trimmed of silence and kept to 0.7 s (under 0.8 s once decoded). 22.05 kHz mono.
bool speak(const Json::Value& desc, Pcm& out);

}  // namespace resgen
