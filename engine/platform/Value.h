#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ve {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

// A dynamically typed value: the dictionary type of property lists and settings.
// Readers never throw: a value read as another type converts where that makes
// sense (the string "12" reads as 12, 0 as false) and gives zero/empty otherwise.
class Value {
public:
    enum class Type { NONE, BOOLEAN, INTEGER, DOUBLE, STRING, VECTOR, MAP };

    Value() = default;
    Value(bool v) : type_(Type::BOOLEAN), b_(v) {}  // NOLINT(google-explicit-constructor)
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T v) : type_(Type::INTEGER), i_(static_cast<int64_t>(v)) {}  // NOLINT
    Value(double v) : type_(Type::DOUBLE), d_(v) {}                     // NOLINT
    Value(float v) : type_(Type::DOUBLE), d_(v) {}                      // NOLINT
    Value(const char* v) : type_(Type::STRING), s_(v ? v : "") {}       // NOLINT
    Value(std::string v) : type_(Type::STRING), s_(std::move(v)) {}     // NOLINT
    Value(ValueVector v);                                               // NOLINT
    Value(ValueMap v);                                                  // NOLINT

    Value(const Value& o);
    Value(Value&& o) noexcept;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value();

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::NONE; }
    bool isBool() const { return type_ == Type::BOOLEAN; }
    bool isInt() const { return type_ == Type::INTEGER; }
    bool isDouble() const { return type_ == Type::DOUBLE; }
    bool isNumber() const { return type_ == Type::INTEGER || type_ == Type::DOUBLE; }
    bool isString() const { return type_ == Type::STRING; }
    bool isVector() const { return type_ == Type::VECTOR; }
    bool isMap() const { return type_ == Type::MAP; }

    // Integers saturate at the int range; doubles truncate toward zero; strings
    // are parsed as decimal numbers ("12", "-3", "1.5"); anything else is 0.
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    // Non-zero numbers are true; strings "true"/"yes" (any case) and non-zero numbers are true.
    bool asBool() const;
    // Numbers in decimal (shortest round-trip form for doubles), bools as "true"/"false";
    // null, vectors and maps give "".
    std::string asString() const;
    // The contents, or an empty container when this is not one.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;

    // The member of a map, or a null value when absent or when this is not a map.
    const Value& operator[](const std::string& key) const;

    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    static const Value Null;

private:
    void clear();
    void copyFrom(const Value& o);
    void moveFrom(Value&& o) noexcept;

    Type type_ = Type::NONE;
    bool b_ = false;
    int64_t i_ = 0;
    double d_ = 0;
    std::string s_;
    std::unique_ptr<ValueVector> v_;
    std::unique_ptr<ValueMap> m_;
};

}  // namespace ve
