/*
 * Turns request bodies into a checked key and value, and results back into JSON answer text.
 * parseEnvelope finds the JSON object in the body, raw or form-encoded, and hands over its two
 * members; Fields then reads the value member by member. On the way out answerText writes an
 * Outcome through appendJson, which calls itself for nested values. Bad input is reported by
 * return values, and an exception from the JSON parser is caught here.
 */
#include "Protocol.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "engine/core/Utf8.h"

namespace vs {

// A key with no digits, or whose number is 0, gives 1, so a refusal still carries a positive
// status. answerText relies on this when it passes an empty key.
int statusOf(const char* key) {
    // "KRV_ERROR_2803" -> 2803
    const char* digits = key;
    while (*digits && (*digits < '0' || *digits > '9')) ++digits;
    int n = std::atoi(digits);
    return n > 0 ? n : 1;
}

namespace {

void appendQuoted(std::string& out, const char* s, size_t n) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t plain = 0;  // the start of a run of bytes that go out as they are
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch >= 0x20 && ch != '"' && ch != '\\') continue;  // bytes above 0x7f too: UTF-8 as is
        // Sends out the pending run before the special byte, then starts the next run after it.
        // For a"b the quote at index 1 sends a, plain becomes 2, and the final append sends b.
        out.append(s + plain, i - plain);
        plain = i + 1;
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char esc[] = {'\\', 'u', '0', '0', hex[ch >> 4], hex[ch & 15]};
            out.append(esc, sizeof esc);
        }
        }
    }
    out.append(s + plain, n - plain);
    out += '"';
}

template <typename T>
void appendNumber(std::string& out, T v) {
    // The longest 64-bit value takes 20 characters, sign included, so to_chars has room. It writes
    // no terminating zero, hence the append by end pointer.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void appendJson(std::string& out, const Json::Value& v) {
    switch (v.type()) {
    case Json::nullValue: out += "null"; break;
    case Json::intValue: appendNumber(out, v.asLargestInt()); break;
    case Json::uintValue: appendNumber(out, v.asLargestUInt()); break;
    case Json::realValue: out += Json::valueToString(v.asDouble()); break;
    case Json::booleanValue: out += v.asBool() ? "true" : "false"; break;
    case Json::stringValue: {
        const char* b = nullptr;
        const char* e = nullptr;
        if (v.getString(&b, &e)) appendQuoted(out, b, static_cast<size_t>(e - b));
        break;
    }
    case Json::arrayValue: {
        out += '[';
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
            if (i > 0) out += ',';
            appendJson(out, v[i]);
        }
        out += ']';
        break;
    }
    case Json::objectValue: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            appendQuoted(out, name, static_cast<size_t>(end - name));
            out += ':';
            appendJson(out, *it);
        }
        out += '}';
        break;
    }
    }
}

std::string answerText(const Outcome& o) {
    // The members in JsonCpp's order (by name), so answers stay byte for byte what they were.
    std::string out;
    out.reserve(256);
    if (o.ok) {
        out += "{\"MegBody\":";
        appendJson(out, o.body);
        out += ",\"MegSte\":10000}";
    } else {
        const char* key = o.key ? o.key : "";
        out += "{\"MegSte\":";
        appendNumber(out, statusOf(key));
        out += ",\"ReturnKey\":";
        appendQuoted(out, key, std::strlen(key));
        out += '}';
    }
    return out;
}

// Undoes form encoding: a%20b+c becomes a b c. A % without two hex digits after it stays as it is,
// so 100% comes through unchanged.
std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// JsonCpp skips comments inside objects even in strict mode; JSON has no '/' outside strings.
bool hasComment(const char* text, size_t n) {
    bool inString = false;
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string early and a later slash
            // inside it is not taken for a comment.
            if (ch == '\\') ++i;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '/') {
            return true;
        }
    }
    return false;
}

bool parseJsonObject(const char* text, size_t n, Json::Value& out) {
    if (hasComment(text, n)) return false;
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        Json::CharReaderBuilder::strictMode(&b.settings_);
        // Set after strictMode, which writes a stack limit of its own.
        b["stackLimit"] = 32;
        return b;
    }();
    // Each thread keeps its reader: a reader starts every parse afresh.
    thread_local const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    try {
        if (!reader->parse(text, text + n, &out, &errs)) return false;
    } catch (const std::exception&) {
        return false;  // nesting deeper than the stack limit
    }
    return out.isObject();
}

bool parseJsonObject(const std::string& text, Json::Value& out) {
    return parseJsonObject(text.data(), text.size(), out);
}

}  // namespace

bool parseEnvelope(const std::string& body, std::string& key, Json::Value& value) {
    // The game posts "jsonstr=" followed by raw JSON; a form-encoded field or a bare JSON body also work.
    static const std::string prefix = "jsonstr=";
    Json::Value root;
    bool parsed = false;
    if (body.compare(0, prefix.size(), prefix) == 0) {
        // Raw JSON is tried before decoding, because decoding would alter it: a + inside a string
        // would turn into a space. Strict mode refuses trailing text, so a body with further
        // &fields falls through to the decoding attempt.
        parsed = parseJsonObject(body.data() + prefix.size(), body.size() - prefix.size(), root);
        if (!parsed) {
            const std::string rest = body.substr(prefix.size());
            size_t amp = rest.find('&');
            // The failed attempt may have left part of a result in root.
            root = Json::Value();
            parsed = parseJsonObject(percentDecode(rest.substr(0, amp)), root);
        }
    } else {
        parsed = parseJsonObject(body, root);
        if (!parsed) {
            // jsonstr may follow other form fields
            size_t at = body.find("&jsonstr=");
            if (at != std::string::npos) {
                // Skips the & and the 8 characters of the prefix: in a=1&jsonstr={} at is 3 and
                // the JSON starts at 12.
                std::string rest = body.substr(at + 1 + prefix.size());
                parsed = parseJsonObject(percentDecode(rest.substr(0, rest.find('&'))), root);
            }
        }
    }
    if (!parsed) return false;
    // root is an object here, so a missing member reads as null and fails the type check below.
    // key and value are written only once both have passed.
    const Json::Value& k = root["key"];
    const Json::Value& v = root["value"];
    if (!k.isString() || !v.isObject()) return false;
    key = k.asString();
    value.swap(root["value"]);
    return true;
}

// A missing member counts as a failure, so optional ones need has() first.
const Json::Value* Fields::get(const char* name) {
    if (!ok_) return nullptr;
    if (!v_.isObject() || !v_.isMember(name)) {
        ok_ = false;
        return nullptr;
    }
    return &v_[name];
}

std::string Fields::text(const char* name, size_t minLen, size_t maxLen) {
    const Json::Value* v = get(name);
    if (!v) return {};
    if (!v->isString()) {
        ok_ = false;
        return {};
    }
    std::string s = v->asString();
    // The limits are in bytes, not characters, and both ends are allowed.
    if (s.size() < minLen || s.size() > maxLen) {
        ok_ = false;
        return {};
    }
    return s;
}

int64_t Fields::integer(const char* name, int64_t lo, int64_t hi) {
    const Json::Value* v = get(name);
    if (!v) return 0;
    // JsonCpp counts a real without a fraction as an integer, so 5.0 is accepted as 5 and 5.5 is
    // refused.
    if (!v->isInt64() || v->isBool() || (v->isDouble() && !v->isIntegral())) {
        ok_ = false;
        return 0;
    }
    int64_t x = v->asInt64();
    if (x < lo || x > hi) {
        ok_ = false;
        return 0;
    }
    return x;
}

int64_t Fields::decimal(const char* name, int64_t lo, int64_t hi) {
    const Json::Value* v = get(name);
    if (!v) return 0;
    int64_t x = 0;
    if (!v->isString() || !parseDecimal(v->asString(), x) || x < lo || x > hi) {
        ok_ = false;
        return 0;
    }
    return x;
}

bool parseDecimal(const std::string& s, int64_t& out) {
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so the sum in the loop cannot
    // overflow. The minus sign counts towards the 18. out is left alone on failure.
    if (s.empty() || s.size() > 18) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
        if (s.size() == 1) return false;
    }
    int64_t x = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        x = x * 10 + (s[i] - '0');
    }
    out = neg ? -x : x;
    return true;
}

int printableLength(const std::string& s) {
    int count = 0;
    char32_t cp;
    // next moves i past one code point, and count grows only when that one passes: é is two bytes
    // but counts once, and an empty string gives 0.
    for (size_t i = 0; i < s.size(); ++count)
        if (!ve::Utf8::next(s, i, cp) || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return -1;
    return count;
}

}  // namespace vs
