#pragma once

#include <SDL.h>

#include <string>

#include <json/json.h>

namespace resgen {

// Vector art: SVG files under assets/, optionally templates, drawn through librsvg.
//
// A template is plain SVG with two additions, both filled from a description's "vars":
//   {{expr}}                      the value of an expression (a var's text, or arithmetic)
//   <!--{{if expr}}--> ... <!--{{else}}--> ... <!--{{end}}-->   kept or dropped blocks
//   <!--{{let name = expr}}-->    a named value for the rest of the file
// Expressions: numbers, var names, + - * / %, comparisons, && || !, a ? b : c, parentheses.
class Svg {
public:
    // Text on pictures comes from `fontFile` only: fontconfig is pointed at a private
    // configuration that knows that one font. Call before the first render.
    static bool init(const std::string& assetsDir, const std::string& fontFile);
    static void shutdown();

    static bool expand(const std::string& text, const Json::Value& vars, std::string& out, std::string& err);
    // Replaces the pixels of `area` in `dst` (RGBA32) with the SVG fitted to the area.
    static bool render(SDL_Surface* dst, const SDL_Rect& area, const std::string& svg, std::string& err);
    // desc["svg"]: file under the assets folder; desc["vars"]: template values.
    static bool draw(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc);
};

}  // namespace resgen
