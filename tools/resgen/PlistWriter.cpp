/*
 * Turns a JSON value into property list XML and writes text files. plistFromJson adds the fixed
 * header and footer around emit, which walks the value recursively and appends to one string
 * stream; writeText then stores such a string, or other text, on disk.
 */
#include "PlistWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Art.h"

namespace resgen {

namespace {

std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Works byte by byte, so UTF-8 sequences pass through unchanged.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

void emit(std::ostringstream& o, const Json::Value& v, int depth) {
    std::string pad(size_t(depth), '\t');
    if (v.isObject()) {
        o << pad << "<dict>\n";
        for (const auto& key : v.getMemberNames()) {
            o << pad << "\t<key>" << escape(key) << "</key>\n";
            emit(o, v[key], depth + 1);
        }
        o << pad << "</dict>\n";
    } else if (v.isArray()) {
        o << pad << "<array>\n";
        for (const auto& e : v) emit(o, e, depth + 1);
        o << pad << "</array>\n";
    } else if (v.isBool()) {
        o << pad << (v.asBool() ? "<true/>" : "<false/>") << "\n";
    } else if (v.isInt() || v.isInt64()) {
        // Tested before isDouble, which jsoncpp also answers with true for integers. A real with a
        // whole value, such as 2.0, ends up here as well.
        o << pad << "<integer>" << v.asInt64() << "</integer>\n";
    } else if (v.isDouble()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", v.asDouble());
        o << pad << "<real>" << buf << "</real>\n";
    } else if (v.isString()) {
        o << pad << "<string>" << escape(v.asString()) << "</string>\n";
    } else {
        // Null lands here and becomes an empty string, so its key keeps a value after it.
        o << pad << "<string></string>\n";
    }
}

}  // namespace

std::string plistFromJson(const Json::Value& root) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n";
    emit(o, root, 0);
    o << "</plist>\n";
    return o.str();
}

bool writeText(const std::string& path, const std::string& text) {
    if (!ensureParentDir(path)) return false;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // One test covers both a failed open and a failed write, since either leaves the stream in a
    // failed state.
    if (!f) {
        std::fprintf(stderr, "resgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace resgen
