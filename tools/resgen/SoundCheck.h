#pragma once

#include <string>
#include <vector>

#include <json/json.h>

namespace resgen {

// Measures every sound file under `resources`/GameSound against the "sounds" lists of the
// descriptions: each must be described (and each described one be there), sit at its loudness within 1 LU, peak at most -1 dBTP;
// a spoken call lasts under 0.8 s; a music loop lasts its "loopSeconds", joins its end to its
// start without a jump and weighs at most 1.5 MB. Prints one line per file; 0 when all pass.
int checkSounds(const std::vector<Json::Value>& descriptions, const std::string& resources);

}  // namespace resgen
