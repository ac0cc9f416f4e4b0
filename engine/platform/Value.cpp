/*
 * Stores one dynamically typed value and converts it on reading. The type tag says which member is
 * meaningful, and containers live behind owning pointers that are set exactly when the tag is
 * VECTOR or MAP. Readers switch on the tag and fall back to zero, false or empty; strings go
 * through parseNumber, which yields a double and a saturated integer together. Copies are deep,
 * and moves leave the source null.
 */
#include "engine/platform/Value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace ve {

const Value Value::Null;

namespace {
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

int64_t doubleToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The literal is 2^63, one above the int64_t maximum, which a double cannot hold exactly.
    // Casting an out-of-range double is undefined, so both ends saturate before the cast.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Whole-string decimal parse, surrounding blanks allowed; nullopt-like via the flag.
bool parseNumber(const std::string& s, double& out, bool& isInteger, int64_t& iout) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    if (b == e) return false;
    const char* first = s.data() + b;
    const char* last = s.data() + e;
    // from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    int64_t iv = 0;
    auto ri = std::from_chars(first, last, iv);
    // Integers are tried first so that large ones keep all their digits. "1.5" stops at the dot
    // and "9223372036854775808" overflows, so both go on to the floating-point parse; the second
    // then saturates iout to the int64_t maximum.
    if (ri.ec == std::errc() && ri.ptr == last) {
        isInteger = true;
        iout = iv;
        out = static_cast<double>(iv);
        return true;
    }
    double dv = 0;
#ifdef __EMSCRIPTEN__
    // The browser toolchain's C++ library has no floating-point from_chars; its C locale is fixed.
    std::string text(first, last);
    char* end = nullptr;
    // strtod would take hex and skip leading blanks, which from_chars does not, so such text is
    // refused to keep both builds alike.
    bool hexOrSpace = text.find_first_of("xX \t\n\r\f\v") != std::string::npos;
    dv = hexOrSpace || text.empty() ? 0 : std::strtod(text.c_str(), &end);
    struct {
        std::errc ec;
        const char* ptr;
    } rd{hexOrSpace || !end || *end ? std::errc::invalid_argument : std::errc(), hexOrSpace ? first : last};
#else
    auto rd = std::from_chars(first, last, dv);
#endif
    if (rd.ec == std::errc() && rd.ptr == last) {
        isInteger = false;
        out = dv;
        // "1.5" gives out 1.5 and iout 1; "1e3" gives 1000 for both.
        iout = doubleToInt64(dv);
        return true;
    }
    return false;
}
}  // namespace

Value::Value(ValueVector v) : type_(Type::VECTOR), v_(std::make_unique<ValueVector>(std::move(v))) {}
Value::Value(ValueMap v) : type_(Type::MAP), m_(std::make_unique<ValueMap>(std::move(v))) {}

Value::Value(const Value& o) { copyFrom(o); }
Value::Value(Value&& o) noexcept { moveFrom(std::move(o)); }
Value& Value::operator=(const Value& o) {
    if (this != &o) {
        Value tmp(o);  // o may live inside this value's own containers
        clear();
        moveFrom(std::move(tmp));
    }
    return *this;
}
Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        // o may sit inside this value's own containers, which clear destroys, so its contents are
        // taken out first.
        Value tmp(std::move(o));
        clear();
        moveFrom(std::move(tmp));
    }
    return *this;
}
Value::~Value() = default;

void Value::clear() {
    type_ = Type::NONE;
    b_ = false;
    i_ = 0;
    d_ = 0;
    s_.clear();
    v_.reset();
    m_.reset();
}

// Expects a freshly constructed target: a container already held would stay when o has none.
// Nested values are copied recursively.
void Value::copyFrom(const Value& o) {
    type_ = o.type_;
    b_ = o.b_;
    i_ = o.i_;
    d_ = o.d_;
    s_ = o.s_;
    if (o.v_) v_ = std::make_unique<ValueVector>(*o.v_);
    if (o.m_) m_ = std::make_unique<ValueMap>(*o.m_);
}

void Value::moveFrom(Value&& o) noexcept {
    type_ = o.type_;
    b_ = o.b_;
    i_ = o.i_;
    d_ = o.d_;
    s_ = std::move(o.s_);
    v_ = std::move(o.v_);
    m_ = std::move(o.m_);
    // Resets the tag too; a source still tagged VECTOR with no vector behind it would make
    // operator== dereference null.
    o.clear();
}

int64_t Value::asInt64() const {
    switch (type_) {
        case Type::BOOLEAN: return b_ ? 1 : 0;
        case Type::INTEGER: return i_;
        case Type::DOUBLE: return doubleToInt64(d_);
        case Type::STRING: {
            double d;
            bool isInt;
            int64_t i;
            return parseNumber(s_, d, isInt, i) ? i : 0;
        }
        default: return 0;
    }
}

int Value::asInt() const {
    int64_t v = asInt64();
    // Clamped rather than wrapped: 3000000000 reads as 2147483647.
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

double Value::asDouble() const {
    switch (type_) {
        case Type::BOOLEAN: return b_ ? 1.0 : 0.0;
        case Type::INTEGER: return static_cast<double>(i_);
        case Type::DOUBLE: return d_;
        case Type::STRING: {
            double d;
            bool isInt;
            int64_t i;
            return parseNumber(s_, d, isInt, i) ? d : 0.0;
        }
        default: return 0.0;
    }
}

float Value::asFloat() const { return static_cast<float>(asDouble()); }

bool Value::asBool() const {
    switch (type_) {
        case Type::BOOLEAN: return b_;
        case Type::INTEGER: return i_ != 0;
        case Type::DOUBLE: return d_ != 0.0 && !std::isnan(d_);
        case Type::STRING: {
            // Other words fail the number parse and read as false, so "no" is false while "2" is
            // true.
            if (strcasecmp(s_.c_str(), "true") == 0 || strcasecmp(s_.c_str(), "yes") == 0) return true;
            double d;
            bool isInt;
            int64_t i;
            return parseNumber(s_, d, isInt, i) && d != 0.0;
        }
        default: return false;
    }
}

std::string Value::asString() const {
    switch (type_) {
        case Type::BOOLEAN: return b_ ? "true" : "false";
        case Type::INTEGER: return std::to_string(i_);
        case Type::DOUBLE: {
            char buf[64];
#ifdef __EMSCRIPTEN__
            // The shortest text that reads back as the same number (no floating to_chars there).
            for (int digits = 15; digits <= 17; ++digits) {
                // 17 significant digits are enough to restore any double, so the last pass always
                // matches for finite numbers; 0.1 already matches at 15.
                std::snprintf(buf, sizeof buf, "%.*g", digits, d_);
                if (std::strtod(buf, nullptr) == d_) break;
            }
            return buf;
#else
            // A whole double loses its point: 1.0 becomes "1", which parses back as an integer.
            auto r = std::to_chars(buf, buf + sizeof buf, d_);
            return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
#endif
        }
        case Type::STRING: return s_;
        default: return {};
    }
}

// The reference points into this value or to a shared empty container, so a caller must not keep
// it past a change to this value.
const ValueVector& Value::asValueVector() const { return v_ ? *v_ : kEmptyVector; }
const ValueMap& Value::asValueMap() const { return m_ ? *m_ : kEmptyMap; }

const Value& Value::operator[](const std::string& key) const {
    // Returning Null instead of inserting lets lookups be chained through absent keys.
    if (!m_) return Null;
    auto it = m_->find(key);
    return it == m_->end() ? Null : it->second;
}

bool Value::operator==(const Value& o) const {
    // No conversion takes place here: integer 1 differs from double 1.0 and from the string "1".
    if (type_ != o.type_) return false;
    switch (type_) {
        case Type::NONE: return true;
        case Type::BOOLEAN: return b_ == o.b_;
        case Type::INTEGER: return i_ == o.i_;
        case Type::DOUBLE: return d_ == o.d_;
        case Type::STRING: return s_ == o.s_;
        // Equal tags guarantee that both pointers are set; elements are then compared recursively.
        case Type::VECTOR: return *v_ == *o.v_;
        case Type::MAP: return *m_ == *o.m_;
    }
    return false;
}

}  // namespace ve
