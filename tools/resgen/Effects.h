#pragma once

#include <string>

#include <json/json.h>

#include "Pcm.h"

namespace resgen {

// Designed sound effects, 44.1 kHz mono, each starting and ending at silence:
// "pop" (a button), "coins" (a shower of coins), "clack" (a tile put down), "dice" (two dice
// rattled and rolled), "plane" (a small propeller plane passing). "seconds" stretches the coin
// shower, the dice and the plane; "seed" varies their pattern. Unknown kinds fail.
bool synthEffect(const std::string& kind, const Json::Value& desc, Pcm& out);

}  // namespace resgen
