#pragma once

#include <string>

#include <json/json.h>

namespace resgen {

// Each returns false after printing what went wrong.
bool generateSheet(const Json::Value& desc, const std::string& outDir);
bool generateImage(const Json::Value& desc, const std::string& outDir);
bool generateTiles(const Json::Value& desc, const std::string& outDir);
bool generateBitmapFont(const Json::Value& desc, const std::string& outDir);

// "%d" or "%0Nd" in `pattern` replaced by n.
std::string expandPattern(const std::string& pattern, int n);

}  // namespace resgen
