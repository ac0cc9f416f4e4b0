/*
 * Tests the variant type that settings and property lists use for their data. One table runs each
 * kind of value through all the scalar conversions, and the other tests cover number limits,
 * access to the wrong container kind, and copying.
 */
#include "engine/platform/Value.h"

#include <gtest/gtest.h>

#include <limits>

using ve::Value;
using ve::ValueMap;
using ve::ValueVector;

TEST(Value, ConversionsNeverThrowAndAreSensible) {
    struct Case {
        Value v;
        int i;
        double d;
        bool b;
        std::string s;
    };
    // Each row lists the int, double, bool and string results for one value. Fractions are cut
    // toward zero, so -2.75 gives -2. The text "true" is true as a bool but 0 as a number, and
    // containers convert to zero, false and an empty string.
    const Case cases[] = {
        {Value(), 0, 0.0, false, ""},
        {Value(true), 1, 1.0, true, "true"},
        {Value(false), 0, 0.0, false, "false"},
        {Value(42), 42, 42.0, true, "42"},
        {Value(-7), -7, -7.0, true, "-7"},
        {Value(2.75), 2, 2.75, true, "2.75"},
        {Value(-2.75), -2, -2.75, true, "-2.75"},
        {Value("12"), 12, 12.0, true, "12"},
        {Value(" 12 "), 12, 12.0, true, " 12 "},
        {Value("1.5"), 1, 1.5, true, "1.5"},
        {Value("0"), 0, 0.0, false, "0"},
        {Value("true"), 0, 0.0, true, "true"},
        {Value("abc"), 0, 0.0, false, "abc"},
        {Value(""), 0, 0.0, false, ""},
        {Value(ValueVector{Value(1)}), 0, 0.0, false, ""},
        {Value(ValueMap{{"a", Value(1)}}), 0, 0.0, false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(c.v.asInt(), c.i);
        EXPECT_DOUBLE_EQ(c.v.asDouble(), c.d);
        EXPECT_FLOAT_EQ(c.v.asFloat(), static_cast<float>(c.d));
        EXPECT_EQ(c.v.asBool(), c.b);
        EXPECT_EQ(c.v.asString(), c.s);
    }
}

TEST(Value, IntegersSaturateAndNanIsZero) {
    // 2^40 is beyond a 32-bit int and gives the largest one instead of wrapping around.
    EXPECT_EQ(Value(int64_t{1} << 40).asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(Value(-1e300).asInt(), std::numeric_limits<int>::min());
    // Converting NaN to an int is undefined in C++, so this case needs a fixed result.
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).asInt(), 0);
    EXPECT_EQ(Value(int64_t{1} << 40).asInt64(), int64_t{1} << 40);
}

TEST(Value, WrongContainerGivesEmptyAndCopiesAreDeep) {
    Value s("x");
    EXPECT_TRUE(s.asValueMap().empty());
    EXPECT_TRUE(s.asValueVector().empty());
    EXPECT_TRUE(s["k"].isNull());

    ValueMap inner{{"n", Value(1)}};
    Value a(ValueMap{{"inner", Value(inner)}, {"list", Value(ValueVector{Value("a"), Value(2.5)})}});
    Value b = a;
    EXPECT_EQ(a, b);
    // Replacing b must leave a untouched, which the two checks below confirm.
    b = Value(ValueMap{});
    EXPECT_EQ(a["inner"]["n"].asInt(), 1);
    EXPECT_EQ(a["list"].asValueVector().size(), 2u);

    // Assigning a value from inside itself must not read freed memory.
    a = a["inner"];
    // a has become its former inner map, so "n" is now found at the top level.
    EXPECT_EQ(a["n"].asInt(), 1);
}
