#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// XML property list text for a JSON value: objects become dicts, arrays arrays,
// strings strings, integers integers, other numbers reals, booleans true/false.
std::string plistFromJson(const Json::Value& root);
bool writeText(const std::string& path, const std::string& text);

}  // namespace resgen
