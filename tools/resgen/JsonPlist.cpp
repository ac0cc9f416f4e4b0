/*
 * Converts a JSON tree recursively into the engine's value types, then lets the engine write it as
 * a property list.
 */
#include "JsonPlist.h"

#include "engine/platform/PropertyList.h"
#include "engine/platform/Value.h"

namespace resgen {

namespace {

ve::Value toValue(const Json::Value& v) {
    if (v.isObject()) {
        ve::ValueMap m;
        for (const auto& key : v.getMemberNames()) m.emplace(key, toValue(v[key]));
        return ve::Value(std::move(m));
    }
    if (v.isArray()) {
        ve::ValueVector a;
        for (const auto& e : v) a.push_back(toValue(e));
        return ve::Value(std::move(a));
    }
    if (v.isBool()) return ve::Value(v.asBool());
    // Must come before isDouble, which accepts integers too. A whole real such as 3.0 also passes
    // here and becomes an integer.
    if (v.isInt64()) return ve::Value(v.asInt64());
    if (v.isDouble()) return ve::Value(v.asDouble());
    if (v.isString()) return ve::Value(v.asString());
    return ve::Value(std::string());
}

}  // namespace

std::string plistFromJson(const Json::Value& root) {
    return ve::PropertyList::writeString(toValue(root).asValueMap());
}

}  // namespace resgen
