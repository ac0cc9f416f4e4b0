#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include <json/json.h>

namespace resgen {

// Each returns false after printing what went wrong.
bool generateSheet(const Json::Value& desc, const std::string& outDir);
bool generateImage(const Json::Value& desc, const std::string& outDir);
bool generateTiles(const Json::Value& desc, const std::string& outDir);
bool generateBitmapFont(const Json::Value& desc, const std::string& outDir);

// One picture: the SVG the description names, else a placeholder shape.
bool drawEntry(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc);
// Placeholder pictures whose caption is still drawn: "where: caption" per entry.
std::vector<std::string> placeholderCaptions(const Json::Value& doc);

// "%d" or "%0Nd" in `pattern` replaced by n.
std::string expandPattern(const std::string& pattern, int n);

}  // namespace resgen
