#include "Protocol.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "engine/core/Utf8.h"

namespace vs {

int statusOf(const char* key) {
    // "KRV_ERROR_2803" -> 2803
    const char* digits = key;
    while (*digits && (*digits < '0' || *digits > '9')) ++digits;
    int n = std::atoi(digits);
    return n > 0 ? n : 1;
}

std::string answerText(const Outcome& o) {
    Json::Value root(Json::objectValue);
    if (o.ok) {
        root["MegSte"] = 10000;
        root["MegBody"] = o.body;
    } else {
        root["MegSte"] = statusOf(o.key);
        root["ReturnKey"] = o.key;
    }
    static const Json::StreamWriterBuilder writer = [] {
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        b["emitUTF8"] = true;
        return b;
    }();
    // Every answer is written here: each thread keeps its writer and stream rather than
    // making both afresh for every request.
    thread_local const std::unique_ptr<Json::StreamWriter> out(writer.newStreamWriter());
    thread_local std::ostringstream text;
    text.str(std::string());
    text.clear();
    out->write(root, &text);
    return text.str();
}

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
bool hasComment(const std::string& text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (inString) {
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

bool parseJsonObject(const std::string& text, Json::Value& out) {
    if (hasComment(text)) return false;
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder b;
        Json::CharReaderBuilder::strictMode(&b.settings_);
        b["stackLimit"] = 32;
        return b;
    }();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errs;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &out, &errs)) return false;
    } catch (const std::exception&) {
        return false;  // nesting deeper than the stack limit
    }
    return out.isObject();
}

}  // namespace

bool parseEnvelope(const std::string& body, std::string& key, Json::Value& value) {
    // The game posts "jsonstr=" followed by raw JSON; a form-encoded field or a bare JSON body also work.
    static const std::string prefix = "jsonstr=";
    Json::Value root;
    bool parsed = false;
    if (body.compare(0, prefix.size(), prefix) == 0) {
        std::string rest = body.substr(prefix.size());
        parsed = parseJsonObject(rest, root);
        if (!parsed) {
            size_t amp = rest.find('&');
            parsed = parseJsonObject(percentDecode(rest.substr(0, amp)), root);
        }
    } else {
        parsed = parseJsonObject(body, root);
        if (!parsed) {
            // jsonstr may follow other form fields
            size_t at = body.find("&jsonstr=");
            if (at != std::string::npos) {
                std::string rest = body.substr(at + 1 + prefix.size());
                parsed = parseJsonObject(percentDecode(rest.substr(0, rest.find('&'))), root);
            }
        }
    }
    if (!parsed) return false;
    const Json::Value& k = root["key"];
    const Json::Value& v = root["value"];
    if (!k.isString() || !v.isObject()) return false;
    key = k.asString();
    value = v;
    return true;
}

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
    if (s.size() < minLen || s.size() > maxLen) {
        ok_ = false;
        return {};
    }
    return s;
}

int64_t Fields::integer(const char* name, int64_t lo, int64_t hi) {
    const Json::Value* v = get(name);
    if (!v) return 0;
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
    for (size_t i = 0; i < s.size(); ++count)
        if (!ve::Utf8::next(s, i, cp) || cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return -1;
    return count;
}

}  // namespace vs
