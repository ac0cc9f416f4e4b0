/*
 * Converts property list XML to a ValueMap and back through a tinyxml2 document. When reading,
 * parseDocument finds the root dict, then parseDict and parseValue call each other down the tree;
 * writeDict and writeValue mirror them when writing. Reads clear the output map first, and report
 * turns the outcome into the return value, sending the reason to the caller's string or to the
 * log.
 */
#include "engine/platform/PropertyList.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tinyxml2.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace ve {
namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// GetText gives null for an element without text, such as an empty string element, and building a
// std::string from null is undefined.
const char* textOf(const XMLElement* e) {
    const char* t = e->GetText();
    return t ? t : "";
}

Value parseValue(const XMLElement* e, int depth);

// Reads the children as key and value pairs. Given key a, key b, integer 5, the key a is followed
// by another key, so it gets a null Value and the loop resumes at b, which takes the 5. A last key
// with nothing after it also gets null, and a repeated key keeps its last value.
ValueMap parseDict(const XMLElement* dict, int depth) {
    ValueMap out;
    const XMLElement* child = dict->FirstChildElement();
    while (child) {
        if (std::strcmp(child->Name(), "key") != 0) {  // stray value without a key
            child = child->NextSiblingElement();
            continue;
        }
        std::string key = textOf(child);
        const XMLElement* val = child->NextSiblingElement();
        if (!val || std::strcmp(val->Name(), "key") == 0) {
            out[key] = Value();
            child = val;
            continue;
        }
        out[key] = parseValue(val, depth + 1);
        child = val->NextSiblingElement();
    }
    return out;
}

// Chooses the Value type by tag name; an unknown tag gives a null Value, not an error. Values
// directly inside the root dict have depth 1, so nesting is followed down to depth 256 and
// anything deeper becomes null.
Value parseValue(const XMLElement* e, int depth) {
    if (depth > 256) return Value();  // hostile nesting; tinyxml2 already caps its own depth
    const char* name = e->Name();
    if (std::strcmp(name, "dict") == 0) return Value(parseDict(e, depth));
    if (std::strcmp(name, "array") == 0) {
        ValueVector v;
        for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            v.push_back(parseValue(c, depth + 1));
        return Value(std::move(v));
    }
    // The tag is not kept, so a date or data element that is read and written again comes out as a
    // string element.
    if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0)
        return Value(std::string(textOf(e)));
    if (std::strcmp(name, "integer") == 0) {
        // Non-integral text (e.g. "1.5") keeps what a reader would expect of it.
        Value asText{std::string(textOf(e))};
        // "42" has none of these characters and is stored as an integer; "1.5" and "1e3" each have
        // one and are stored as doubles.
        if (asText.asString().find_first_of(".eE") != std::string::npos) return Value(asText.asDouble());
        return Value(asText.asInt64());
    }
    if (std::strcmp(name, "real") == 0) return Value(Value(std::string(textOf(e))).asDouble());
    if (std::strcmp(name, "true") == 0) return Value(true);
    if (std::strcmp(name, "false") == 0) return Value(false);
    return Value();
}

void writeValue(XMLDocument& doc, XMLElement* parent, const Value& v);

// Puts each value straight after its key as a sibling, the order parseDict depends on to pair
// them.
void writeDict(XMLDocument& doc, XMLElement* parent, const ValueMap& m) {
    XMLElement* dict = doc.NewElement("dict");
    parent->InsertEndChild(dict);
    for (auto& [k, v] : m) {
        XMLElement* key = doc.NewElement("key");
        key->SetText(k.c_str());
        dict->InsertEndChild(key);
        writeValue(doc, dict, v);
    }
}

// Containers attach themselves to the parent and return early; the scalar cases only build their
// element, which is attached once after the switch.
void writeValue(XMLDocument& doc, XMLElement* parent, const Value& v) {
    XMLElement* e = nullptr;
    switch (v.getType()) {
        case Value::Type::MAP: writeDict(doc, parent, v.asValueMap()); return;
        case Value::Type::VECTOR:
            e = doc.NewElement("array");
            parent->InsertEndChild(e);
            for (auto& item : v.asValueVector()) writeValue(doc, e, item);
            return;
        case Value::Type::BOOLEAN: e = doc.NewElement(v.asBool() ? "true" : "false"); break;
        case Value::Type::INTEGER:
            e = doc.NewElement("integer");
            e->SetText(v.asString().c_str());
            break;
        case Value::Type::DOUBLE:
            e = doc.NewElement("real");
            e->SetText(v.asString().c_str());
            break;
        case Value::Type::STRING:
        // A null therefore does not survive a round trip: it is read back as a string.
        case Value::Type::NONE:
            e = doc.NewElement("string");
            e->SetText(v.asString().c_str());
            break;
    }
    parent->InsertEndChild(e);
}

// Accepts a dict with or without the plist wrapper. Only the first element inside the wrapper
// counts, so one that starts with an array fails. On failure out is left untouched.
bool parseDocument(XMLDocument& doc, const std::string& where, ValueMap& out, std::string& error) {
    const XMLElement* root = doc.RootElement();
    if (root && std::strcmp(root->Name(), "plist") == 0) root = root->FirstChildElement();
    if (!root || std::strcmp(root->Name(), "dict") != 0) {
        error = where + " has no dictionary at its root";
        return false;
    }
    out = parseDict(root, 0);
    return true;
}

// Passes ok through. On failure the reason goes to exactly one place: errorOut when given,
// otherwise the log.
bool report(bool ok, const std::string& error, std::string* errorOut) {
    if (ok) return true;
    if (errorOut)
        *errorOut = error;
    else
        log("PropertyList: %s", error.c_str());
    return false;
}

}  // namespace

bool PropertyList::readString(const std::string& xml, ValueMap& out) { return readString(xml, out, nullptr); }
bool PropertyList::readFile(const std::string& path, ValueMap& out) { return readFile(path, out, nullptr); }

bool PropertyList::readString(const std::string& xml, ValueMap& out, std::string* errorOut) {
    out.clear();
    XMLDocument doc;
    // Empty input counts as a parse error in tinyxml2, so it gives false and not an empty map.
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return report(false, std::string("malformed property list (") + doc.ErrorStr() + ")", errorOut);
    std::string error;
    // report takes error by reference, so it sees the text that parseDocument writes while the
    // arguments are being evaluated.
    return report(parseDocument(doc, "property list", out, error), error, errorOut);
}

bool PropertyList::readFile(const std::string& path, ValueMap& out, std::string* errorOut) {
    out.clear();
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) return report(false, "file not found: " + path, errorOut);
    std::string data;
    std::ifstream in(full, std::ios::binary);
    if (!in) return report(false, "cannot open " + full, errorOut);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return report(false, "cannot read " + full, errorOut);
    XMLDocument doc;
    if (doc.Parse(data.data(), data.size()) != tinyxml2::XML_SUCCESS)
        return report(false, "malformed property list " + full + " (" + doc.ErrorStr() + ")", errorOut);
    std::string error;
    bool ok = parseDocument(doc, full, out, error);
    if (!ok) out.clear();
    return report(ok, error, errorOut);
}

std::string PropertyList::writeString(const ValueMap& dict) {
    XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* plist = doc.NewElement("plist");
    plist->SetAttribute("version", "1.0");
    doc.InsertEndChild(plist);
    writeDict(doc, plist, dict);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize includes the terminating NUL: a size of 6 gives 5 characters. The test for 0 keeps
    // the subtraction from going below zero.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

bool PropertyList::writeFile(const std::string& path, const ValueMap& dict) {
    // The name is joined to the writable path as it is, with no separator added here.
    std::string full = (!path.empty() && path[0] == '/') ? path : FileUtils::getInstance()->getWritablePath() + path;
    return FileUtils::getInstance()->writeFileAtomic(full, writeString(dict));
}

}  // namespace ve
