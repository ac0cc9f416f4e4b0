/*
 * Turns the JSON text of a layout file into a LayoutDocument, checking types and ranges of the
 * fields it reads. parse handles the header and then hands the root object to TreeParser, which
 * recurses through the children. Both read through a FieldReader, which leaves the target's
 * default in place when a key is absent and remembers the first problem found. A problem in the
 * header or in the root widget's own fields rejects the document, while a bad child is logged and
 * dropped with its subtree and its siblings are kept.
 */
#include "engine/ui/LayoutParser.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "engine/core/Log.h"

namespace ve {

namespace {

struct TypeEntry {
    WidgetDesc::Type type;
    const char* name;
};

// Searched in both directions, by typeFromName and typeName. A type without a row here cannot be
// parsed and is printed as "?".
constexpr TypeEntry kTypes[] = {
    {WidgetDesc::Type::Panel, "Panel"},           {WidgetDesc::Type::Button, "Button"},
    {WidgetDesc::Type::ImageView, "ImageView"},   {WidgetDesc::Type::Label, "Label"},
    {WidgetDesc::Type::LabelBMFont, "LabelBMFont"}, {WidgetDesc::Type::LoadingBar, "LoadingBar"},
    {WidgetDesc::Type::TextField, "TextField"},
};

// The results carry their article because they are placed straight into messages such as "is an
// array, expected an object".
const char* jsonTypeName(const Json::Value& v) {
    switch (v.type()) {
        case Json::nullValue: return "null";
        case Json::intValue:
        case Json::uintValue: return "an integer";
        case Json::realValue: return "a number";
        case Json::stringValue: return "a string";
        case Json::booleanValue: return "a boolean";
        case Json::arrayValue: return "an array";
        case Json::objectValue: return "an object";
    }
    return "?";
}

// JsonCpp reports errors over several lines; a log entry must stay on one.
std::string oneLine(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // White space only sets the flag, and the blank is written once another character
            // follows. A run therefore shrinks to one blank, and blanks at either end of the text
            // vanish.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Reads the fields of one JSON object into typed values; the first problem wins.
class FieldReader {
public:
    // Keeps a reference to the object, which must be a JSON object and must outlive the reader.
    // Keys that are not asked for are ignored without a message.
    explicit FieldReader(const Json::Value& obj) : obj_(obj) {}

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // An empty problem_ means success, so the message passed in must not be empty.
    void fail(const std::string& p) {
        if (problem_.empty()) problem_ = p;
    }

    // Treats an explicit null like a missing key, so "size": null keeps the default instead of
    // being a type error.
    const Json::Value* get(const char* key) {
        const Json::Value* v = obj_.find(key, key + std::char_traits<char>::length(key));
        if (!v || v->isNull()) return nullptr;
        return v;
    }

    void string(const char* key, std::string& out) {
        if (auto* v = get(key)) {
            if (v->isString()) out = v->asString();
            else wrongType(key, *v, "a string");
        }
    }

    void boolean(const char* key, bool& out) {
        if (auto* v = get(key)) {
            if (v->isBool()) out = v->asBool();
            else wrongType(key, *v, "a boolean");
        }
    }

    // Leaves out untouched unless the value passes both checks, so the caller's default survives a
    // missing or bad field. The bounds are inclusive.
    void integer(const char* key, int& out, int lo = std::numeric_limits<int>::min(),
                 int hi = std::numeric_limits<int>::max()) {
        auto* v = get(key);
        if (!v) return;
        // isInt also refuses numbers that do not fit an int, so asInt below cannot throw.
        if (!v->isInt()) {
            wrongType(key, *v, "an integer");
            return;
        }
        int i = v->asInt();
        if (i < lo || i > hi) {
            fail(std::string("\"") + key + "\" is " + std::to_string(i) + ", outside " +
                 std::to_string(lo) + ".." + std::to_string(hi));
            return;
        }
        out = i;
    }

    void number(const char* key, float& out, float lo = -1e7f, float hi = 1e7f) {
        auto* v = get(key);
        if (!v) return;
        float f = 0;
        if (!readNumber(*v, f)) {
            wrongType(key, *v, "a number");
            return;
        }
        // readNumber has already refused values that are not finite, so these comparisons need no
        // NaN case.
        if (f < lo || f > hi) {
            fail(std::string("\"") + key + "\" is outside " + fmt(lo) + ".." + fmt(hi));
            return;
        }
        out = f;
    }

    // [x, y] or {"x": .., "y": ..}
    void pair(const char* key, float& a, float& b, const char* na, const char* nb, float lo = -1e7f) {
        auto* v = get(key);
        if (!v) return;
        float x = 0, y = 0;
        bool good = false;
        if (v->isArray() && v->size() == 2) {
            good = readNumber((*v)[0], x) && readNumber((*v)[1], y);
        } else if (v->isObject() && v->isMember(na) && v->isMember(nb)) {
            good = readNumber((*v)[na], x) && readNumber((*v)[nb], y);
        }
        // Both numbers are read into locals first, so a bad second value never leaves the target
        // half changed.
        if (!good) {
            fail(std::string("\"") + key + "\" must be [" + na + ", " + nb + "] or {\"" + na +
                 "\": .., \"" + nb + "\": ..} with numbers");
            return;
        }
        // Only size can fail here, as it passes 0 for lo. For vec2 the default lo equals the bound
        // readNumber already applies, so negative positions pass.
        if (x < lo || y < lo) {
            fail(std::string("\"") + key + "\" must not be negative");
            return;
        }
        a = x;
        b = y;
    }

    void vec2(const char* key, Vec2& out) { pair(key, out.x, out.y, "x", "y"); }
    void size(const char* key, Size& out) { pair(key, out.width, out.height, "width", "height", 0); }

    // [x, y, width, height]
    void rect(const char* key, Rect& out) {
        auto* v = get(key);
        if (!v) return;
        float f[4];
        bool good = v->isArray() && v->size() == 4;
        // The loop stops at the first bad element, and f is used only when all four were read.
        for (Json::ArrayIndex i = 0; good && i < 4; ++i) good = readNumber((*v)[i], f[i]) && f[i] >= 0;
        if (!good) {
            fail(std::string("\"") + key + "\" must be [x, y, width, height] with non-negative numbers");
            return;
        }
        out = Rect(f[0], f[1], f[2], f[3]);
    }

    // [r, g, b] with 0..255 or "#rrggbb"
    void color(const char* key, Color3B& out) {
        auto* v = get(key);
        if (!v) return;
        if (v->isArray() && v->size() == 3) {
            int c[3];
            for (Json::ArrayIndex i = 0; i < 3; ++i) {
                const Json::Value& e = (*v)[i];
                // Checks the range before the casts to uint8_t, which would otherwise wrap 256 to
                // 0.
                if (!e.isInt() || e.asInt() < 0 || e.asInt() > 255) {
                    fail(std::string("\"") + key + "\" must hold three integers 0..255");
                    return;
                }
                c[i] = e.asInt();
            }
            out = Color3B{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])};
            return;
        }
        if (v->isString()) {
            std::string s = v->asString();
            unsigned r, g, b;
            char tail;
            // "#ff8000" gives 255, 128, 0. The length and digit checks are needed besides sscanf,
            // because %2x also takes signs and leading blanks and could accept fewer than six
            // digits.
            if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%c", &r, &g, &b, &tail) == 3 &&
                s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                out = Color3B{uint8_t(r), uint8_t(g), uint8_t(b)};
                return;
            }
        }
        fail(std::string("\"") + key + "\" must be [r, g, b] or \"#rrggbb\"");
    }

    // {"file": "a.png"} or {"frame": "a.png"}
    void texture(const char* key, WidgetDesc::Texture& out) {
        auto* v = get(key);
        if (!v) return;
        // Exactly one key is allowed, so an object naming both a file and a frame is refused
        // rather than one of them winning.
        if (v->isObject() && v->size() == 1) {
            for (auto [k, src] : {std::pair{"file", WidgetDesc::Texture::Source::File},
                                  std::pair{"frame", WidgetDesc::Texture::Source::Frame}}) {
                // Indexing a const value yields null for a missing key and adds nothing, so the
                // key that is not there simply fails isString. An empty name is refused too.
                const Json::Value& n = (*v)[k];
                if (n.isString() && !n.asString().empty()) {
                    out.source = src;
                    out.name = n.asString();
                    return;
                }
            }
        }
        fail(std::string("\"") + key + "\" must be {\"file\": name} or {\"frame\": name}");
    }

    // One of a fixed set of words; returns its index.
    void choice(const char* key, int& out, std::initializer_list<const char*> words) {
        auto* v = get(key);
        if (!v) return;
        if (v->isString()) {
            int i = 0;
            for (const char* w : words) {
                if (v->asString() == w) {
                    out = i;
                    return;
                }
                ++i;
            }
        }
        std::string list;
        for (const char* w : words) list += std::string(list.empty() ? "" : ", ") + "\"" + w + "\"";
        fail(std::string("\"") + key + "\" must be one of " + list);
    }

private:
    // Accepts finite numbers of magnitude up to 1e7 and refuses booleans. The check is made on the
    // double, before narrowing to float.
    static bool readNumber(const Json::Value& v, float& out) {
        if (!v.isNumeric() || v.isBool()) return false;
        double d = v.asDouble();
        if (!std::isfinite(d) || std::fabs(d) > 1e7) return false;
        out = float(d);
        return true;
    }
    static std::string fmt(float f) {
        std::ostringstream s;
        s << f;
        return s.str();
    }
    void wrongType(const char* key, const Json::Value& v, const char* want) {
        fail(std::string("\"") + key + "\" is " + jsonTypeName(v) + ", expected " + want);
    }

    // Not owned; the parsed document holds it.
    const Json::Value& obj_;
    std::string problem_;
};

// Walks the widget tree depth first. The file name is kept only for the log lines.
class TreeParser {
public:
    explicit TreeParser(const std::string& fileName) : file_(fileName) {}

    // Fills `out` from `v`; false means the widget is unusable (already logged
    // unless it is the root, whose problem the caller reports).
    bool widget(const Json::Value& v, const std::string& path, int depth, WidgetDesc& out,
                std::string& problem) {
        std::string label = path;
        if (!v.isObject()) {
            problem = std::string("is ") + jsonTypeName(v) + ", expected an object";
            return false;
        }
        FieldReader f(v);
        std::string typeStr;
        // get returns null for both a missing and a null type; a type that is present but not a
        // string is reported by the next call instead.
        if (!f.get("type")) f.fail("has no \"type\"");
        f.string("type", typeStr);
        f.string("name", out.name);
        // The name must be present but may be empty.
        if (f.ok() && !f.get("name")) f.fail("has no \"name\"");
        if (!f.ok()) {
            problem = f.problem();
            return false;
        }
        auto type = LayoutParser::typeFromName(typeStr);
        if (!type) {
            problem = "has unknown type \"" + typeStr + "\"";
            return false;
        }
        out.type = *type;
        // Defaults that depend on the type go in before the fields are read, so an explicit
        // "anchor" or "touchEnabled" in the file overrides them.
        applyTypeDefaults(out);
        readCommon(f, out);
        readTyped(f, out);
        // The widget's own fields are settled before its children are looked at, so a bad widget
        // costs one log line and none for its subtree.
        if (!f.ok()) {
            problem = f.problem();
            return false;
        }

        const Json::Value* kids = f.get("children");
        if (!kids) return true;
        if (!kids->isArray()) {
            problem = std::string("\"children\" is ") + jsonTypeName(*kids) + ", expected an array";
            return false;
        }
        // The root is at depth 0, so a limit of 3 would allow depths 0, 1 and 2. The widget at the
        // limit is kept and only its children are dropped. This also bounds the recursion.
        if (depth + 1 >= LayoutParser::kMaxDepth && kids->size() > 0) {
            ve::log("layout \"%s\": widgets below \"%s\" (%s) nest deeper than %d levels; skipped",
                    file_.c_str(), out.name.c_str(), path.c_str(), LayoutParser::kMaxDepth);
            return true;
        }
        out.children.reserve(kids->size());
        for (Json::ArrayIndex i = 0; i < kids->size(); ++i) {
            const Json::Value& kv = (*kids)[i];
            std::string childPath = path + ".children[" + std::to_string(i) + "]";
            // Each child starts from a fresh description and is moved into the list only on
            // success, so a half-filled one is never kept.
            WidgetDesc child;
            std::string childProblem;
            if (widget(kv, childPath, depth + 1, child, childProblem)) {
                out.children.push_back(std::move(child));
                continue;
            }
            std::string who = childPath;
            // Gives a log text such as "ok" (root.children[2]) when the child has a name, and the
            // bare path otherwise.
            if (kv.isObject() && kv["name"].isString()) who = "\"" + kv["name"].asString() + "\" (" + childPath + ")";
            ve::log("layout \"%s\": widget %s %s; skipped%s", file_.c_str(), who.c_str(), childProblem.c_str(),
                    subtreeNote(kv).c_str());
        }
        return true;
    }

private:
    // Counts direct children only, not the whole subtree that is dropped with the widget.
    static std::string subtreeNote(const Json::Value& v) {
        if (!v.isObject() || !v["children"].isArray() || v["children"].empty()) return "";
        return " with its " + std::to_string(v["children"].size()) + " children";
    }

    static void applyTypeDefaults(WidgetDesc& d) {
        switch (d.type) {
            case WidgetDesc::Type::Panel: d.anchor = Vec2(0, 0); break;
            case WidgetDesc::Type::Button:
            case WidgetDesc::Type::TextField: d.touchEnabled = true; break;
            default: break;
        }
    }

    static void readCommon(FieldReader& f, WidgetDesc& d) {
        f.integer("tag", d.tag);
        f.vec2("position", d.position);
        f.size("size", d.size);
        f.vec2("anchor", d.anchor);
        f.vec2("scale", d.scale);
        f.number("rotation", d.rotation);
        f.integer("zOrder", d.zOrder);
        f.boolean("visible", d.visible);
        f.boolean("enabled", d.enabled);
        f.boolean("touchEnabled", d.touchEnabled);
        f.boolean("bright", d.bright);
        f.color("color", d.color);
        // Out-of-range opacity is an error that rejects the widget; it is not clamped.
        f.integer("opacity", d.opacity, 0, 255);
    }

    static void readText(FieldReader& f, WidgetDesc& d) {
        f.string("text", d.text);
        f.string("font", d.font);
        f.number("fontSize", d.fontSize, 1, 512);
        f.color("textColor", d.textColor);
    }

    // Reads the fields that belong to one type. It relies on d.type being set already, and a field
    // of another type is ignored.
    static void readTyped(FieldReader& f, WidgetDesc& d) {
        switch (d.type) {
            case WidgetDesc::Type::Panel:
                f.boolean("backgroundColorEnabled", d.backgroundColorEnabled);
                f.color("backgroundColor", d.backgroundColor);
                f.integer("backgroundOpacity", d.backgroundOpacity, 0, 255);
                f.texture("backgroundImage", d.backgroundImage);
                f.rect("capInsets", d.capInsets);
                // Giving a colour is enough to switch it on. An explicit "backgroundColorEnabled":
                // false still wins, because the key is then present.
                if (f.get("backgroundColor") && !f.get("backgroundColorEnabled")) d.backgroundColorEnabled = true;
                break;
            case WidgetDesc::Type::Button:
                f.texture("normal", d.normal);
                f.texture("pressed", d.pressed);
                f.texture("disabled", d.disabled);
                f.boolean("sizeFromTexture", d.sizeFromTexture);
                f.boolean("scale9", d.scale9);
                f.rect("capInsets", d.capInsets);
                readText(f, d);
                break;
            case WidgetDesc::Type::ImageView:
                f.texture("texture", d.texture);
                f.boolean("sizeFromTexture", d.sizeFromTexture);
                f.boolean("scale9", d.scale9);
                f.rect("capInsets", d.capInsets);
                break;
            case WidgetDesc::Type::Label:
                readText(f, d);
                // The word order fixes the stored index: 0 for left or top, 1 for center, 2 for
                // right or bottom.
                f.choice("hAlign", d.hAlign, {"left", "center", "right"});
                f.choice("vAlign", d.vAlign, {"top", "center", "bottom"});
                f.size("textArea", d.textArea);
                break;
            case WidgetDesc::Type::LabelBMFont:
                f.string("text", d.text);
                f.string("fntFile", d.fntFile);
                // A missing and an empty "fntFile" are both errors, as out of the box the field
                // has nothing to fall back on.
                if (f.ok() && d.fntFile.empty()) f.fail("has no \"fntFile\"");
                break;
            case WidgetDesc::Type::LoadingBar:
                f.texture("texture", d.texture);
                f.boolean("sizeFromTexture", d.sizeFromTexture);
                f.number("percent", d.percent, -1e7f, 1e7f);
                f.boolean("reverse", d.reverse);
                // Unlike opacity, percent is clamped rather than refused: 150 becomes 100 and -5
                // becomes 0.
                d.percent = std::clamp(d.percent, 0.0f, 100.0f);
                break;
            case WidgetDesc::Type::TextField:
                readText(f, d);
                f.string("placeholder", d.placeholder);
                // Only the lower bound is given, so the upper one is the largest int.
                f.integer("maxLength", d.maxLength, 0);
                f.boolean("password", d.password);
                break;
        }
    }

    std::string file_;
};

}  // namespace

// The match is exact and case-sensitive, so "button" finds nothing.
std::optional<WidgetDesc::Type> LayoutParser::typeFromName(const std::string& name) {
    for (const auto& t : kTypes)
        if (name == t.name) return t.type;
    return std::nullopt;
}

const char* LayoutParser::typeName(WidgetDesc::Type type) {
    for (const auto& t : kTypes)
        if (type == t.type) return t.name;
    return "?";
}

// Replaces whatever out held. After a false return it may still carry header fields read before
// the problem, so the caller has to go by the result.
bool LayoutParser::parse(const std::string& text, const std::string& fileName, LayoutDocument& out) {
    out = LayoutDocument{};
    out.fileName = fileName;

    Json::CharReaderBuilder builder;
    // Text after the top-level value is an error, and so is a repeated key, which would otherwise
    // silently replace the earlier one.
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    builder["stackLimit"] = 400;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value doc;
    std::string errors;
    // Stays false when parse throws, so an exception and an ordinary syntax error share the report
    // below.
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &doc, &errors);
    } catch (const std::exception& e) {
        // JsonCpp throws instead of reporting when nesting exceeds its stack limit.
        errors = e.what();
    }
    if (!parsed) {
        ve::log("layout \"%s\": not valid JSON: %s", fileName.c_str(), oneLine(errors).c_str());
        return false;
    }
    if (!doc.isObject()) {
        ve::log("layout \"%s\": not a layout file: top level is %s, expected an object", fileName.c_str(),
                jsonTypeName(doc));
        return false;
    }
    const Json::Value& format = doc["format"];
    // Checked before any other field, so a JSON file of another kind gets one clear message.
    if (!format.isString() || format.asString() != LayoutDocument::kFormat) {
        ve::log("layout \"%s\": not a layout file: \"format\" is not \"%s\"", fileName.c_str(),
                LayoutDocument::kFormat);
        return false;
    }

    FieldReader f(doc);
    // Starts at the current version, so a file without "version" is accepted; any other number is
    // refused.
    int version = LayoutDocument::kVersion;
    f.integer("version", version);
    if (f.ok() && version != LayoutDocument::kVersion) f.fail("unsupported \"version\" " + std::to_string(version));
    f.size("designSize", out.designSize);
    if (const Json::Value* sheets = f.get("spriteSheets")) {
        bool good = sheets->isArray();
        for (Json::ArrayIndex i = 0; good && i < sheets->size(); ++i) {
            // Stops at the first entry that is not a string, and that one entry fails the
            // document.
            good = (*sheets)[i].isString();
            if (good) out.spriteSheets.push_back((*sheets)[i].asString());
        }
        if (!good) f.fail("\"spriteSheets\" must be an array of strings");
    }
    if (f.ok() && !f.get("root")) f.fail("has no \"root\" widget");
    // Header problems are collected by the reader and reported here once, with the first one
    // winning.
    if (!f.ok()) {
        ve::log("layout \"%s\": %s", fileName.c_str(), f.problem().c_str());
        return false;
    }

    TreeParser tree(fileName);
    std::string problem;
    if (!tree.widget(doc["root"], "root", 0, out.root, problem)) {
        ve::log("layout \"%s\": root widget %s; no tree", fileName.c_str(), problem.c_str());
        // The failed parse may have filled part of the root, so it is reset to an empty
        // description.
        out.root = WidgetDesc{};
        return false;
    }
    return true;
}

}  // namespace ve
