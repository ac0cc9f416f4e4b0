#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// The engine's property list text for a JSON object: objects become dicts, arrays arrays, strings
// strings, integers integers, other numbers reals, booleans true/false, null an empty string.
std::string plistFromJson(const Json::Value& root);

}  // namespace resgen
