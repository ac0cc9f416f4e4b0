/*
 * Looks up members and elements of a parsed answer and converts them to plain C++ values. Each get
 * function finds its member and hands it to the matching to function. A failed lookup yields one
 * shared null value instead of a null pointer, so lookups can be nested, and the converters turn
 * that null into zero or empty text. The type is checked before each JsonCpp accessor is called,
 * which is what keeps the accessors from throwing.
 */
#include "net/CJsonField.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include <json/reader.h>

namespace {

// Static, so that member and element can return a reference to it that outlives the call.
const Json::Value& nullValue() {
    static const Json::Value v;
    return v;
}

// Booleans and quoted numbers are left out: true and "5" both read as 0.
bool isNumber(const Json::Value& v) {
    Json::ValueType t = v.type();
    return t == Json::intValue || t == Json::uintValue || t == Json::realValue;
}

// Truncates a finite double into [lo, hi]; false when out of range.
bool fitDouble(double d, double lo, double hi, int64_t& out) {
    // The check must come before the cast, because casting NaN or an out-of-range double to an
    // integer is undefined behaviour.
    if (!std::isfinite(d) || d < lo || d > hi) return false;
    out = static_cast<int64_t>(d);
    return true;
}

}  // namespace

bool CJsonField::parse(const char* begin, const char* end, Json::Value& out) {
    // Building a reader costs more than a small answer; keep one.
    static const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder b;
        b["collectComments"] = false;
        b["allowTrailingCommas"] = false;
        b["skipBom"] = false;
        return std::unique_ptr<Json::CharReader>(b.newCharReader());
    }();
    static const char empty = '\0';
    if (!begin) begin = end = &empty;
    try {
        return reader->parse(begin, end, &out, nullptr);
    } catch (const std::exception&) {
        // Thrown past the nesting limit.
        return false;
    }
}

const Json::Value& CJsonField::member(const Json::Value& obj, const char* name) {
    if (obj.type() != Json::objectValue) return nullValue();
    // The result refers into obj, so it is valid only while obj lives and is not changed.
    const Json::Value* found = obj.find(name, name + std::char_traits<char>::length(name));
    return found ? *found : nullValue();
}

int64_t CJsonField::toInt64(const Json::Value& v) {
    switch (v.type()) {
    case Json::intValue:
        return v.asInt64();
    case Json::uintValue:
        // Values above the int64 maximum, such as 18446744073709551615, read as 0 instead of
        // wrapping to a negative number.
        return v.isInt64() ? v.asInt64() : 0;
    case Json::realValue: {
        int64_t out = 0;
        // 2^63 is not representable as int64; stay strictly below it.
        return fitDouble(v.asDouble(), -9223372036854775808.0, 9223372036854774784.0, out) ? out : 0;
    }
    default:
        return 0;
    }
}

int CJsonField::toInt(const Json::Value& v) {
    if (!isNumber(v)) return 0;
    if (v.type() == Json::realValue) {
        int64_t out = 0;
        // The fraction is dropped, so 3.9 gives 3 and -2.7 gives -2; 3000000000.0 is out of range
        // and gives 0.
        return fitDouble(v.asDouble(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), out)
                   ? static_cast<int>(out)
                   : 0;
    }
    return v.isInt() ? v.asInt() : 0;
}

double CJsonField::toDouble(const Json::Value& v) {
    return isNumber(v) ? v.asDouble() : 0.0;
}

int64_t CJsonField::toMoney64(const Json::Value& v) {
    if (v.type() != Json::realValue) return toInt64(v);
    int64_t out = 0;
    // Floor differs from truncation below zero: -2.5 gives -3 here but -2 in toInt64. The upper
    // bound is 2^63 - 1024, the largest double below 2^63.
    return fitDouble(std::floor(v.asDouble()), -9223372036854775808.0, 9223372036854774784.0, out) ? out : 0;
}

std::string CJsonField::toString(const Json::Value& v) {
    return v.type() == Json::stringValue ? v.asString() : std::string();
}

int CJsonField::getInt(const Json::Value& obj, const char* name) { return toInt(member(obj, name)); }
int64_t CJsonField::getInt64(const Json::Value& obj, const char* name) { return toInt64(member(obj, name)); }

unsigned CJsonField::getUInt(const Json::Value& obj, const char* name) {
    const Json::Value& v = member(obj, name);
    int64_t n = toInt64(v);
    // 4294967295 passes, while 4294967296 and -1 both give 0.
    return n >= 0 && n <= std::numeric_limits<unsigned>::max() ? static_cast<unsigned>(n) : 0u;
}

double CJsonField::getDouble(const Json::Value& obj, const char* name) { return toDouble(member(obj, name)); }
int64_t CJsonField::getMoney64(const Json::Value& obj, const char* name) { return toMoney64(member(obj, name)); }

int CJsonField::getMoney(const Json::Value& obj, const char* name) {
    int64_t n = toMoney64(member(obj, name));
    // Money that does not fit is not clamped: 3000000000 gives 0, so large sums need getMoney64.
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
}

std::string CJsonField::getString(const Json::Value& obj, const char* name) { return toString(member(obj, name)); }

Json::ArrayIndex CJsonField::arraySize(const Json::Value& arr) {
    return arr.type() == Json::arrayValue ? arr.size() : 0;
}

const Json::Value& CJsonField::element(const Json::Value& arr, Json::ArrayIndex i) {
    if (arr.type() != Json::arrayValue || i >= arr.size()) return nullValue();
    return arr[i];
}
