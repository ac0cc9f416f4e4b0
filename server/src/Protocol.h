#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vs {

// The result of one message: a "MegBody" or a refusal key.
struct Outcome {
    bool ok = false;
    Json::Value body;
    const char* key = nullptr;

    static Outcome success(Json::Value b) {
        Outcome o;
        o.ok = true;
        o.body = std::move(b);
        return o;
    }
    static Outcome refuse(const char* k) {
        Outcome o;
        o.key = k;
        return o;
    }
};

// The wire answer: {"MegSte": 10000, "MegBody": ...} or {"MegSte": n, "ReturnKey": key}.
std::string answerText(const Outcome& o);
// Appends `v` as JsonCpp's compact writer (no indentation, UTF-8 as is) would write it.
void appendJson(std::string& out, const Json::Value& v);
int statusOf(const char* key);

// Splits the POST body into the request's "key" and "value"; false for any malformed body.
bool parseEnvelope(const std::string& body, std::string& key, Json::Value& value);
std::string percentDecode(const std::string& s);

// Typed access to the request's "value" object. The first failure sticks and
// makes every later read return a neutral value; check `ok()` before acting.
class Fields {
public:
    explicit Fields(const Json::Value& v) : v_(v) {}

    bool ok() const { return ok_; }
    bool has(const char* name) const { return v_.isObject() && v_.isMember(name); }
    std::string text(const char* name, size_t minLen, size_t maxLen);
    int64_t integer(const char* name, int64_t lo, int64_t hi);
    // A number written as decimal text ("12").
    int64_t decimal(const char* name, int64_t lo, int64_t hi);

private:
    const Json::Value* get(const char* name);
    const Json::Value& v_;
    bool ok_ = true;
};

bool parseDecimal(const std::string& s, int64_t& out);
// Number of code points, or -1 when `s` is not valid UTF-8 or holds control characters.
int printableLength(const std::string& s);

}  // namespace vs
