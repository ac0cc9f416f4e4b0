#pragma once

#include <string>

#include <json/value.h>

// The body of a request: "jsonstr=" + the compact JSON (members in byte
// order, one trailing newline). The server reads it as a form field, so the
// three characters a form parser would misread ('%', '&', '+') are escaped;
// all other bytes go out as written.
class CRequestBody {
public:
    static std::string build(const Json::Value& request);
    static std::string formSafe(const std::string& text);
};
