#pragma once

#include <string>

#include "engine/platform/Value.h"

namespace ve {

// XML property lists (dict, array, string, integer, real, true, false; date and
// data read as their text) to and from a ValueMap. The root must be a dict.
class PropertyList {
public:
    // `path` is absolute or a resource name found through FileUtils. A missing,
    // malformed or non-dict file gives false, an empty `out` and one log line.
    static bool readFile(const std::string& path, ValueMap& out);
    static bool readString(const std::string& xml, ValueMap& out);
    // Same, but the reason goes to `error` instead of the log.
    static bool readFile(const std::string& path, ValueMap& out, std::string* error);
    static bool readString(const std::string& xml, ValueMap& out, std::string* error);

    // Written atomically; a relative path lands in the writable folder. Null
    // values are written as empty strings.
    static bool writeFile(const std::string& path, const ValueMap& dict);
    static std::string writeString(const ValueMap& dict);
};

}  // namespace ve
