/*
 * Fills SVG templates from JSON values and paints the result onto an SDL surface. A scanner copies
 * plain text, hands each {{...}} to a small expression evaluator and keeps a stack of open blocks
 * to know what to drop. The finished SVG is drawn by librsvg into an off-screen Cairo image, whose
 * pixels are converted and copied into the target. The assets folder, the font folder and the
 * cache of read files are shared at file level, so init comes before drawing and shutdown after
 * it.
 */
#include "Svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace resgen {

namespace {

std::string g_assets;
// Private to this process and empty until init has run, which is what shutdown tests.
fs::path g_fontDir;
// Template text by full path. Entries are not refreshed, so an edit on disk during a run goes
// unnoticed once the file has been read.
std::map<std::string, std::string> g_files;

// The result of an expression: `text` counts when isText is set, otherwise `num` does.
struct Value {
    bool isText = false;
    double num = 0;
    std::string text;
};

// Recursive descent over one expression; errors leave `err` set.
class Expr {
public:
    Expr(const std::string& s, const Json::Value& vars) : s_(s), vars_(vars) {}

    // Text left over after a complete expression is a fault: "1 2" reports "unexpected '2'". The
    // position is not rewound, so one Expr serves for one eval.
    bool eval(Value& out, std::string& err) {
        out = ternary();
        skip();
        if (err_.empty() && p_ != s_.size()) err_ = "unexpected '" + s_.substr(p_) + "'";
        err = err_;
        return err_.empty();
    }

private:
    void skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    // Moves past `op` only if it comes next; leading blanks are skipped either way. p_ must not
    // pass the end of s_, or compare would throw.
    bool eat(const char* op) {
        skip();
        size_t n = std::char_traits<char>::length(op);
        if (s_.compare(p_, n, op) != 0) return false;
        // "<" must not take the first half of "<=", nor "!" of "!=".
        if (n == 1 && p_ + 1 < s_.size() && s_[p_ + 1] == '=' && (*op == '<' || *op == '>' || *op == '!')) return false;
        p_ += n;
        return true;
    }
    // Text used as a number is read from its start: '12px' counts as 12 and 'win' as 0.
    static double num(const Value& v) { return v.isText ? std::atof(v.text.c_str()) : v.num; }
    static Value of(double d) { return Value{false, d, {}}; }

    // The loosest level. Both branches are evaluated, because parsing is what moves p_, so an
    // unknown var in the branch not taken is still an error. Recursing for the last branch lets a
    // ? b : c ? d : e chain.
    Value ternary() {
        Value c = orExpr();
        if (!eat("?")) return c;
        Value a = ternary();
        if (!eat(":")) err_ = "missing ':'";
        Value b = ternary();
        return num(c) != 0 ? a : b;
    }
    // The right side is evaluated even when the left one decides, here and in andExpr. The result
    // is 1 or 0, not an operand.
    Value orExpr() {
        Value a = andExpr();
        while (eat("||")) {
            Value b = andExpr();
            a = of(num(a) != 0 || num(b) != 0);
        }
        return a;
    }
    Value andExpr() {
        Value a = compare();
        while (eat("&&")) {
            Value b = compare();
            a = of(num(a) != 0 && num(b) != 0);
        }
        return a;
    }
    // All comparisons share one level and run left to right: 3 > 2 > 1 becomes 1 > 1, which is 0.
    Value compare() {
        Value a = sum();
        for (;;) {
            if (eat("==")) a = equal(a, sum(), true);
            else if (eat("!=")) a = equal(a, sum(), false);
            else if (eat("<=")) a = of(num(a) <= num(sum()));
            else if (eat(">=")) a = of(num(a) >= num(sum()));
            else if (eat("<")) a = of(num(a) < num(sum()));
            else if (eat(">")) a = of(num(a) > num(sum()));
            else return a;
        }
    }
    // Compares as text only if both sides are text. Otherwise both become numbers, so '9' == 9
    // holds.
    static Value equal(const Value& a, const Value& b, bool want) {
        bool same = (a.isText && b.isText) ? a.text == b.text : num(a) == num(b);
        return of(same == want);
    }
    // The loop makes it group from the left: 10 - 3 - 2 is 5. Recursing on the right side would
    // give 9.
    Value sum() {
        Value a = product();
        for (;;) {
            if (eat("+")) a = of(num(a) + num(product()));
            else if (eat("-")) a = of(num(a) - num(product()));
            else return a;
        }
    }
    Value product() {
        Value a = unary();
        for (;;) {
            if (eat("*")) a = of(num(a) * num(unary()));
            else if (eat("/")) {
                double d = num(unary());
                // Dividing by zero gives 0 instead of an infinity that would end up in the SVG.
                a = of(d == 0 ? 0 : num(a) / d);
            } else if (eat("%")) {
                double d = num(unary());
                // fmod accepts fractions and keeps the sign of the left side: -7 % 4 is -3.
                a = of(d == 0 ? 0 : std::fmod(num(a), d));
            } else return a;
        }
    }
    // Binds tighter than the binary operators, so -lv + 10 is (-lv) + 10. Calling itself allows
    // !!x, which turns a number into 1 or 0.
    Value unary() {
        if (eat("-")) return of(-num(unary()));
        if (eat("!")) return of(num(unary()) == 0);
        return atom();
    }
    Value atom() {
        skip();
        if (eat("(")) {
            Value v = ternary();
            if (!eat(")")) err_ = "missing ')'";
            return v;
        }
        // Quoted text has no escapes: it runs to the next single quote.
        if (p_ < s_.size() && s_[p_] == '\'') {
            size_t q = s_.find('\'', p_ + 1);
            if (q == std::string::npos) {
                err_ = "unterminated text";
                // Jumping to the end leaves the callers' loops no operator to go on with.
                p_ = s_.size();
                return {};
            }
            Value v{true, 0, s_.substr(p_ + 1, q - p_ - 1)};
            p_ = q + 1;
            return v;
        }
        size_t start = p_;
        // Digits are tried before names, so a var whose name starts with a digit cannot be
        // reached.
        if (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) {
            while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) ++p_;
            return of(std::atof(s_.substr(start, p_ - start).c_str()));
        }
        while (p_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_')) ++p_;
        if (p_ == start) {
            err_ = "expected a value at '" + s_.substr(p_) + "'";
            p_ = s_.size();
            return {};
        }
        std::string name = s_.substr(start, p_ - start);
        // The lookup is const: a missing name yields null and adds nothing. Null, arrays and
        // objects all fall through to the error; true and false become 1 and 0.
        const Json::Value& v = vars_[name];
        if (v.isNumeric() || v.isBool()) return of(v.asDouble());
        if (v.isString()) return Value{true, 0, v.asString()};
        err_ = "unknown var '" + name + "'";
        return {};
    }

    // References, not copies. The callers build an Expr and call eval in one statement, which
    // keeps the temporary string alive long enough.
    const std::string& s_;
    const Json::Value& vars_;
    size_t p_ = 0;
    std::string err_;
};

std::string format(const Value& v) {
    if (v.isText) return v.text;
    double r = std::round(v.num);
    // Values within a billionth of a whole number print without decimals, so 174 / 2 - 7 gives
    // "80". Others get three places minus trailing zeros: 43.500 becomes "43.5".
    if (std::fabs(v.num - r) < 1e-9) return std::to_string(static_cast<long long>(r));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v.num);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    return s;
}

// Only successful reads are cached; a file that could not be opened is tried again next time.
bool readFile(const std::string& path, std::string& out) {
    auto it = g_files.find(path);
    if (it != g_files.end()) {
        out = it->second;
        return true;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream o;
    o << f.rdbuf();
    out = g_files[path] = o.str();
    return true;
}

}  // namespace

bool Svg::init(const std::string& assetsDir, const std::string& fontFile) {
    g_assets = assetsDir;
    // A private font folder and configuration: the picture's text never depends on
    // what the machine has installed.
    std::error_code ec;
    // The process id keeps runs that happen at the same time out of each other's folders.
    g_fontDir = fs::temp_directory_path(ec) / ("resgen-fonts-" + std::to_string(::getpid()));
    fs::create_directories(g_fontDir / "fonts", ec);
    fs::copy_file(fontFile, g_fontDir / "fonts" / fs::path(fontFile).filename(), fs::copy_options::overwrite_existing, ec);
    // This is the result of the copy, which replaces the earlier codes. If the folder could not be
    // made, the copy fails as well.
    if (ec) {
        std::fprintf(stderr, "resgen: cannot stage font %s: %s\n", fontFile.c_str(), ec.message().c_str());
        return false;
    }
    std::ofstream conf(g_fontDir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "  <dir>" << (g_fontDir / "fonts").string() << "</dir>\n"
         << "  <cachedir>" << (g_fontDir / "cache").string() << "</cachedir>\n"
         << "  <config><rescan><int>0</int></rescan></config>\n"
         << "  <match target=\"font\">\n"
         << "    <edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>\n"
         << "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
         << "  </match>\n"
         // The font has one weight; bold text is emboldened from it.
         << "  <match target=\"font\">\n"
         << "    <test name=\"weight\" compare=\"less_eq\"><const>medium</const></test>\n"
         << "    <test target=\"pattern\" name=\"weight\" compare=\"more\"><const>medium</const></test>\n"
         << "    <edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>\n"
         << "    <edit name=\"weight\" mode=\"assign\"><const>bold</const></edit>\n"
         << "  </match>\n"
         << "</fontconfig>\n";
    // Closing flushes the file, so the returned state also covers a failed write.
    conf.close();
    // Has to be set before fontconfig first loads its configuration; it replaces a value inherited
    // from the environment.
    setenv("FONTCONFIG_FILE", (g_fontDir / "fonts.conf").string().c_str(), 1);
    return bool(conf);
}

// Comes after the last drawing, since the fontconfig setting still points into the folder deleted
// here. Errors while deleting are ignored.
void Svg::shutdown() {
    std::error_code ec;
    if (!g_fontDir.empty()) fs::remove_all(g_fontDir, ec);
    g_files.clear();
}

// Walks the template once, with `p` at the first character not yet handled. On failure `out` may
// hold the part expanded so far.
bool Svg::expand(const std::string& text, const Json::Value& given, std::string& out, std::string& err) {
    out.clear();
    // A copy, so that {{let}} can add or replace names without changing the caller's values.
    Json::Value vars = given;
    // Each open block: is it kept, and was its parent kept.
    struct Block {
        bool parent, cond, inElse;
    };
    std::vector<Block> stack;
    // Text is kept if the surroundings were kept and exactly one of `cond` and `inElse` is true: a
    // true condition before {{else}}, a false one after it. `parent` already sums up the outer
    // blocks, so the top entry is enough.
    auto active = [&stack] { return stack.empty() || (stack.back().parent && (stack.back().cond != stack.back().inElse)); };
    size_t p = 0;
    while (p < text.size()) {
        size_t open = text.find("{{", p);
        if (open == std::string::npos) {
            if (active()) out.append(text, p, std::string::npos);
            break;
        }
        size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) {
            err = "unclosed {{";
            return false;
        }
        std::string inner = text.substr(open + 2, close - open - 2);
        size_t a = inner.find_first_not_of(" \t\n"), b = inner.find_last_not_of(" \t\n");
        inner = a == std::string::npos ? "" : inner.substr(a, b - a + 1);
        // Block markers sit in comments so the template stays a valid SVG file.
        size_t before = open, after = close + 2;
        bool marker = inner.rfind("if ", 0) == 0 || inner.rfind("let ", 0) == 0 || inner == "else" || inner == "end";
        // The whole comment goes with its marker, so nothing of it stays in the output. Markers
        // written without a comment around them work too.
        if (marker && open >= 4 && text.compare(open - 4, 4, "<!--") == 0 && text.compare(after, 3, "-->") == 0) {
            before = open - 4;
            after += 3;
        }
        // Text before the tag belongs to the old state, so it is copied before the tag changes the
        // stack.
        if (active()) out.append(text, p, before - p);
        p = after;
        if (inner.rfind("if ", 0) == 0) {
            // In a dropped block the condition is not evaluated, so unknown names there do no
            // harm. The entry is pushed all the same, so that the matching {{end}} has something
            // to pop.
            bool kept = active();
            Value v;
            std::string e;
            if (kept && !Expr(inner.substr(3), vars).eval(v, e)) {
                err = "{{" + inner + "}}: " + e;
                return false;
            }
            // As a whole condition, non-empty text is true, unlike inside an expression, where
            // text counts by its number: {{if face}} is kept for "win", yet !face gives 1.
            bool cond = v.isText ? !v.text.empty() : v.num != 0;
            stack.push_back({kept, cond, false});
        } else if (inner.rfind("let ", 0) == 0) {
            if (!active()) continue;
            // {{let name = expr}}: a named value for the rest of the template.
            size_t eq = inner.find('=');
            // The first '=' splits name from expression, so "let same = a == b" keeps its
            // comparison whole.
            std::string name = eq == std::string::npos ? "" : inner.substr(4, eq - 4);
            name.erase(name.find_last_not_of(" \t") + 1);
            Value v;
            std::string e;
            if (name.empty() || !Expr(inner.substr(eq + 1), vars).eval(v, e)) {
                err = "{{" + inner + "}}: " + (e.empty() ? "give let name = value" : e);
                return false;
            }
            // Text stays text, so a later == can still compare it as text. The name outlives the
            // block that set it.
            vars[name] = v.isText ? Json::Value(v.text) : Json::Value(v.num);
        } else if (inner == "else") {
            if (stack.empty()) {
                err = "{{else}} without {{if}}";
                return false;
            }
            stack.back().inElse = true;
        } else if (inner == "end") {
            if (stack.empty()) {
                err = "{{end}} without {{if}}";
                return false;
            }
            stack.pop_back();
        } else if (active()) {
            Value v;
            std::string e;
            if (!Expr(inner, vars).eval(v, e)) {
                err = "{{" + inner + "}}: " + e;
                return false;
            }
            out += format(v);
        }
    }
    // Reached only once all text is consumed; a leftover entry is a block that was never ended.
    if (!stack.empty()) {
        err = "{{if}} without {{end}}";
        return false;
    }
    return true;
}

// Draws off-screen first, so a document that fails to load or render leaves `dst` untouched.
bool Svg::render(SDL_Surface* dst, const SDL_Rect& area, const std::string& svg, std::string& err) {
    GError* gerr = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerr);
    if (!h) {
        err = gerr ? gerr->message : "unreadable SVG";
        if (gerr) g_error_free(gerr);
        return false;
    }
    // At 96 dots per inch, lengths in physical units match CSS pixels: 1in is 96.
    rsvg_handle_set_dpi(h, 96);
    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.w, area.h);
    cairo_t* cr = cairo_create(cs);
    RsvgRectangle viewport{0, 0, double(area.w), double(area.h)};
    bool ok = rsvg_handle_render_document(h, cr, &viewport, &gerr);
    if (!ok) {
        err = gerr ? gerr->message : "cannot render";
        if (gerr) g_error_free(gerr);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before its pixels are read directly.
    cairo_surface_flush(cs);
    if (ok) {
        const unsigned char* src = cairo_image_surface_get_data(cs);
        // Rows may be padded, so the stride gives the step from one to the next, not w * 4.
        int stride = cairo_image_surface_get_stride(cs);
        for (int y = 0; y < area.h; ++y) {
            int dy = area.y + y;
            // Rows outside the target are skipped, as are columns below, so an area may hang over
            // any edge.
            if (dy < 0 || dy >= dst->h) continue;
            const uint32_t* row = reinterpret_cast<const uint32_t*>(src + y * stride);
            Uint8* out = static_cast<Uint8*>(dst->pixels) + dy * dst->pitch;
            for (int x = 0; x < area.w; ++x) {
                int dx = area.x + x;
                if (dx < 0 || dx >= dst->w) continue;
                // Cairo keeps premultiplied 0xAARRGGBB words; the sheet wants straight RGBA bytes.
                uint32_t px = row[x];
                unsigned a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
                Uint8* o = out + dx * 4;
                // Nothing can be divided by a zero alpha, and the old pixel has to be cleared
                // because the picture replaces it rather than blending.
                if (a == 0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                // Undoes the premultiplying, rounded to nearest: with a = 128, a stored 64 gives
                // (16320 + 64) / 128 = 128. The cap guards against a channel slightly above its
                // alpha.
                o[0] = Uint8(std::min(255u, (r * 255 + a / 2) / a));
                o[1] = Uint8(std::min(255u, (g * 255 + a / 2) / a));
                o[2] = Uint8(std::min(255u, (b * 255 + a / 2) / a));
                o[3] = Uint8(a);
            }
        }
    }
    cairo_surface_destroy(cs);
    g_object_unref(h);
    return ok;
}

bool Svg::draw(SDL_Surface* dst, const SDL_Rect& area, const Json::Value& desc) {
    std::string file = desc["svg"].asString();
    std::string path = (fs::path(g_assets) / file).string(), text, svg, err;
    if (!readFile(path, text)) {
        std::fprintf(stderr, "resgen: cannot read %s\n", path.c_str());
        return false;
    }
    // Anything but an object becomes an empty one, so the member calls below work.
    Json::Value vars = desc["vars"].isObject() ? desc["vars"] : Json::Value(Json::objectValue);
    // The area's size is offered as `w` and `h`, but values from the description win.
    if (!vars.isMember("w")) vars["w"] = area.w;
    if (!vars.isMember("h")) vars["h"] = area.h;
    // Rendering is skipped if expansion fails, so `err` describes the step that stopped.
    if (!expand(text, vars, svg, err) || !render(dst, area, svg, err)) {
        std::fprintf(stderr, "resgen: %s: %s\n", file.c_str(), err.c_str());
        return false;
    }
    return true;
}

}  // namespace resgen
