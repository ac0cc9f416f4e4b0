/*
 * Checks the parts beneath the server by calling them directly, with no listener or database:
 * reading a request body into key and value, typed field reads, text length, writing answers,
 * loading configuration, and password hashing. The tests share no variables, so each can run
 * alone. Several walk a table of inputs and print the failing one. The answer writer is instead
 * compared with JsonCpp's output, so a change to its format shows up as a difference from that
 * reference.
 */
#include "GameConfig.h"
#include "Passwords.h"
#include "Protocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>

namespace {

TEST(Envelope, AcceptsTheGameBodyAndFormEncodedVariants) {
    struct Case {
        const char* body;
        bool ok;
    };
    // The first row ends in a newline and passes, while the one ending in a word fails: white
    // space may follow the JSON, other text may not. A key that is not a string, or a value that
    // is missing or not an object, is refused as a whole.
    const Case cases[] = {
        {"jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"5\"}}\n", true},
        {"jsonstr=%7B%22key%22%3A%22KRV_00001103%22%2C%22value%22%3A%7B%22Krvos%22%3A%225%22%7D%7D", true},
        {"{\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"5\"}}", true},
        {"other=1&jsonstr=%7B%22key%22%3A%22KRV_00001103%22%2C%22value%22%3A%7B%7D%7D", true},
        {"jsonstr=", false},
        {"jsonstr=not json", false},
        {"jsonstr=[1,2]", false},
        {"jsonstr={\"key\":3,\"value\":{}}", false},
        {"jsonstr={\"key\":\"KRV_00001103\",\"value\":5}", false},
        {"jsonstr={\"key\":\"KRV_00001103\"}", false},
        {"jsonstr={\"key\":\"KRV_00001103\",\"value\":{}} trailing", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string key;
        Json::Value value;
        EXPECT_EQ(vs::parseEnvelope(c.body, key, value), c.ok) << c.body;
        // The key is compared only for accepted bodies; after a refusal nothing is expected of key
        // or value.
        if (c.ok) {
            EXPECT_EQ(key, "KRV_00001103");
        }
    }
}

// Form decoding would turn "a+b" into "a b" and take the percent sign for the start of an escape,
// so a body that holds plain JSON must be left undecoded.
TEST(Envelope, RawJsonKeepsPlusAndPercentSigns) {
    std::string key;
    Json::Value value;
    ASSERT_TRUE(vs::parseEnvelope("jsonstr={\"key\":\"K\",\"value\":{\"NKNM\":\"a+b 100%\"}}", key, value));
    EXPECT_EQ(value["NKNM"].asString(), "a+b 100%");
}

TEST(Envelope, DeepNestingIsRefused) {
    // The 200 brackets are balanced, so depth is the only reason to refuse this body.
    std::string deep = "jsonstr={\"key\":\"K\",\"value\":{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}}";
    std::string key;
    Json::Value value;
    EXPECT_FALSE(vs::parseEnvelope(deep, key, value));
}

TEST(Fields, TypedReadersRefuseWrongTypesAndRanges) {
    Json::Value v(Json::objectValue);
    v["I"] = 7;
    v["S"] = "12";
    v["B"] = true;
    v["D"] = 1.5;
    v["N"] = "-3";
    v["X"] = "12a";
    struct Case {
        const char* name;
        bool asDecimal;
        bool ok;
        int64_t expect;
    };
    // integer() takes JSON numbers and decimal() takes strings of digits, and neither reads the
    // other's kind: 7 passes the first and fails the second, "12" the reverse. true and 1.5 must
    // fail although JsonCpp would convert them to an integer, and "12a" must not be read as 12.
    const Case cases[] = {{"I", false, true, 7}, {"S", true, true, 12}, {"S", false, false, 0}, {"I", true, false, 0},
                          {"B", false, false, 0}, {"D", false, false, 0}, {"N", true, false, 0}, {"X", true, false, 0},
                          {"missing", false, false, 0}};
    for (const auto& c : cases) {
        // A new reader for each row, so one row's failure cannot show in the next row's ok().
        vs::Fields f(v);
        int64_t got = c.asDecimal ? f.decimal(c.name, 0, 100) : f.integer(c.name, 0, 100);
        EXPECT_EQ(f.ok(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(got, c.expect);
        }
    }
}

TEST(Text, PrintableLengthCountsCodePointsAndRejectsControls) {
    EXPECT_EQ(vs::printableLength("Mira"), 4);
    // Six bytes but two characters of three bytes each, so a byte count would give 6.
    EXPECT_EQ(vs::printableLength("\xE5\xB0\x8F\xE7\xBE\x8E"), 2);
    EXPECT_EQ(vs::printableLength("a\nb"), -1);
    EXPECT_EQ(vs::printableLength("\xC0\xAF"), -1);  // overlong
    EXPECT_EQ(vs::printableLength("\xE5\xB0"), -1);  // cut short
    // Empty text has length 0 and not -1, so a caller that needs some text must check for 0 as
    // well.
    EXPECT_EQ(vs::printableLength(""), 0);
}

TEST(Answer, SuccessAndRefusalEnvelopes) {
    Json::Value body(Json::objectValue);
    body["Krvos"] = 3;
    EXPECT_EQ(vs::answerText(vs::Outcome::success(body)), "{\"MegBody\":{\"Krvos\":3},\"MegSte\":10000}");
    // The status is the number at the end of the refusal key: KRV_ERROR_2803 gives 2803.
    EXPECT_EQ(vs::answerText(vs::Outcome::refuse("KRV_ERROR_2803")), "{\"MegSte\":2803,\"ReturnKey\":\"KRV_ERROR_2803\"}");
}

// The answers' writer against JsonCpp's own compact writer, over every kind of value.
TEST(Answer, WriterMatchesJsonCppByteForByte) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::string allBytes;
    // The counter is an int because a char could never reach 256. The string then holds the zero
    // byte, the quote, the backslash, the control characters and bytes that are not valid UTF-8.
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    Json::Value nested(Json::objectValue);
    nested["b"] = Json::Value(Json::arrayValue);
    nested["a"]["z"] = Json::Value(Json::objectValue);
    nested["a"]["y"].append(1);
    nested["a"]["y"].append(Json::Value());
    nested["a"]["y"].append("t");
    nested["a"]["y"].append(Json::Value(Json::arrayValue));
    // The length is given because the text has a zero byte after its first letter, where a plain C
    // string would end. The 8 counts k, the zero, e, y, the quote, the newline and the two bytes
    // of the last letter.
    nested[std::string("k\0ey\"\n\xc3\xa9", 8)] = false;
    // Three keys that differ by case or length check the order of members: by bytes it is A, AB,
    // Ab.
    nested["Ab"] = 1;
    nested["AB"] = 2;
    nested["A"] = 3;
    nested[allBytes] = allBytes;
    // Covers the ends of the integer ranges, with UINT64_MAX too large for a signed type, and
    // doubles that are easy to print differently, such as -0.0, 3.0 and 1.0 / 3. NaN and the
    // infinities have no JSON form, so only agreement with JsonCpp counts.
    const Json::Value values[] = {
        Json::Value(),
        Json::Value(true),
        Json::Value(false),
        Json::Value(0),
        Json::Value(-1),
        Json::Value(static_cast<Json::Int64>(INT64_MIN)),
        Json::Value(static_cast<Json::Int64>(INT64_MAX)),
        Json::Value(static_cast<Json::UInt64>(UINT64_MAX)),
        Json::Value(0.1),
        Json::Value(-0.0),
        Json::Value(3.0),
        Json::Value(1.0 / 3),
        Json::Value(1e300),
        Json::Value(-2.5e-300),
        Json::Value(std::numeric_limits<double>::quiet_NaN()),
        Json::Value(std::numeric_limits<double>::infinity()),
        Json::Value(-std::numeric_limits<double>::infinity()),
        Json::Value(""),
        Json::Value("plain"),
        Json::Value(allBytes),
        Json::Value(std::string("\xe4\xb8\xad\xf0\x9f\x98\x80 \xff\xfe bad \x7f", 17)),
        Json::Value(Json::arrayValue),
        Json::Value(Json::objectValue),
        nested,
    };
    // Every value is checked twice, alone through appendJson and again as the body of a success
    // answer.
    for (const Json::Value& v : values) {
        std::string mine;
        vs::appendJson(mine, v);
        EXPECT_EQ(mine, Json::writeString(builder, v)) << Json::writeString(builder, v);
        Json::Value root(Json::objectValue);
        root["MegSte"] = 10000;
        root["MegBody"] = v;
        EXPECT_EQ(vs::answerText(vs::Outcome::success(v)), Json::writeString(builder, root));
    }
    // The expected number comes from statusOf itself, so these rows check layout and escaping, not
    // the number, including for a key with a quote and a backslash.
    for (const char* key : {"KRV_ERROR_2803", "", "KRV_ERROR_x\"\\", "KRV_ERROR_0"}) {
        Json::Value root(Json::objectValue);
        root["MegSte"] = vs::statusOf(key);
        root["ReturnKey"] = key;
        EXPECT_EQ(vs::answerText(vs::Outcome::refuse(key)), Json::writeString(builder, root)) << key;
    }
}

TEST(Config, ShippedConfigurationLoads) {
    vs::GameConfig c;
    std::string error;
    ASSERT_TRUE(vs::GameConfig::loadDefaults(c, error)) << error;
    for (int id : {1, 2, 3, 4, 10, 11, 12, 13, 14}) EXPECT_EQ(c.values.count(id), 1u) << id;
    EXPECT_EQ(c.maxLevel(), 10);
    for (int id : {1, 2, 4, 5}) {
        // anchor() returns a pointer that may be null, so this must stop the test before the next
        // line uses it.
        ASSERT_NE(c.anchor(id), nullptr) << id;
        EXPECT_FALSE(c.anchor(id)->videos.empty());
    }
}

TEST(Config, MergedFileOverridesAndBadValuesAreReported) {
    vs::GameConfig c;
    std::string error;
    ASSERT_TRUE(vs::GameConfig::loadMerged(R"({"game_config":{"2":120},"power":{"regen_seconds":60}})", c, error)) << error;
    // Entry "2" of game_config is what profitInterval() returns. The bet unit below is not named
    // in the text and keeps its default of 100.
    EXPECT_EQ(c.profitInterval(), 120);
    EXPECT_EQ(c.powerRegenSeconds, 60);
    EXPECT_EQ(c.betUnit(), 100);

    const char* bad[] = {R"({"game_config":{"2":"x"}})", R"({"houses":{"slot_prices":[1,2]}})",
                         R"({"accounts":{"start_plane":99}})", "[1]", "not json", R"({"sign":{"utc_offset_minutes":"UTC"}})"};
    for (const char* text : bad) {
        // Cleared for every row, so a message left by the row before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(vs::GameConfig::loadMerged(text, c, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Passwords, HashVerifiesOnlyTheRightPassword) {
    ASSERT_TRUE(vs::Passwords::init());
    vs::Passwords p(1, 8192);
    std::string h = p.hash("secret-1");
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.find("secret-1"), std::string::npos);
    // verify is called without p, so the stored text itself must carry whatever is needed to check
    // a password.
    EXPECT_TRUE(vs::Passwords::verify(h, "secret-1"));
    EXPECT_FALSE(vs::Passwords::verify(h, "secret-2"));
    // A stored value that is not a hash must simply match no password.
    EXPECT_FALSE(vs::Passwords::verify("!", "secret-1"));
    EXPECT_NE(vs::Passwords::tokenDigest("a"), vs::Passwords::tokenDigest("b"));
}

// Random texts (passwords, ledger ids) come from one draw of bytes with the biased ones
// dropped: every length is met, longer than one draw too, and every letter shows up.
TEST(Passwords, RandomTextsUseTheWholeAlphabetAtAnyLength) {
    const std::string alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (size_t n : {size_t{0}, size_t{1}, size_t{12}, size_t{64}, size_t{200}}) {
        const std::string t = vs::Passwords::randomText(n);
        EXPECT_EQ(t.size(), n);
        EXPECT_EQ(t.find_first_not_of(alphabet), std::string::npos) << t;
    }
    // With 20000 letters each of the 56 is expected about 357 times, so one missing by chance is
    // practically impossible.
    const std::string many = vs::Passwords::randomText(20000);
    for (char ch : alphabet) EXPECT_NE(many.find(ch), std::string::npos) << ch;
}

}  // namespace
