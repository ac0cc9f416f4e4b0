#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

// Readers of answer members that never throw: JsonCpp's typed accessors throw
// on a member of another type, and an answer is outside input. A missing
// member, a member of the wrong type, or a number out of the field's range
// reads as 0 / empty text; a container that is not an object reads as an empty
// object and one that is not an array as an empty array.
class CJsonField {
public:
    // Parses a whole answer as the request channel accepts it (comments
    // allowed, no trailing commas, no byte-order mark). False on malformed
    // text or on nesting past the reader's limit; never throws. Main thread
    // only: the reader is kept between calls.
    static bool parse(const char* begin, const char* end, Json::Value& out);
    static bool parse(const std::string& text, Json::Value& out) {
        return parse(text.data(), text.data() + text.size(), out);
    }

    static const Json::Value& member(const Json::Value& obj, const char* name);
    static bool isObject(const Json::Value& v) { return v.type() == Json::objectValue; }

    static int getInt(const Json::Value& obj, const char* name);
    static int64_t getInt64(const Json::Value& obj, const char* name);
    static unsigned getUInt(const Json::Value& obj, const char* name);
    static double getDouble(const Json::Value& obj, const char* name);
    // Money: any number, rounded down.
    static int64_t getMoney64(const Json::Value& obj, const char* name);
    static int getMoney(const Json::Value& obj, const char* name);
    static std::string getString(const Json::Value& obj, const char* name);

    // Elements of an array member ("list", "dayList") or of a whole body.
    static Json::ArrayIndex arraySize(const Json::Value& arr);
    static const Json::Value& element(const Json::Value& arr, Json::ArrayIndex i);

    static int toInt(const Json::Value& v);
    static int64_t toInt64(const Json::Value& v);
    static double toDouble(const Json::Value& v);
    static int64_t toMoney64(const Json::Value& v);
    static std::string toString(const Json::Value& v);
};
