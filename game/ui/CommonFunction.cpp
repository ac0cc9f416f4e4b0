#include "ui/CommonFunction.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"

namespace {

using Table = std::unordered_map<std::string, std::string>;

// Tables that loaded; a missing file is retried on the next lookup, so a lookup
// made before the search paths are set does not poison the cache.
std::map<std::string, Table>& tables() {
    static auto* t = new std::map<std::string, Table>();
    return *t;
}

const Table* loadTable(const std::string& name) {
    auto& all = tables();
    auto it = all.find(name);
    if (it != all.end()) return &it->second;
    std::string path = ve::FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) return nullptr;
    ve::ValueMap dict;
    if (!ve::PropertyList::readFile(path, dict)) return nullptr;
    Table t;
    for (const auto& [key, value] : dict)
        if (value.isString()) t.emplace(key, value.asString());
    return &all.emplace(name, std::move(t)).first->second;
}

}  // namespace

const char* CommonFunction::getStringFromTable(const char* table, const char* key) {
    if (!table || !key) return "";
    const Table* t = loadTable(table);
    if (!t) return "";
    auto it = t->find(key);
    return it == t->end() ? "" : it->second.c_str();
}

const char* CommonFunction::getChineseStringByKey(const char* key) {
    return getStringFromTable("Chinese.plist", key);
}

std::string CommonFunction::formateCoinValue(int64_t value) {
    char buf[64];
    int len = std::snprintf(buf, sizeof buf, "%" PRId64, value);
    if (len >= 5 && len <= 8) {
        std::snprintf(buf, sizeof buf, "%" PRId64, value / 10000);
        return std::string(buf) + getChineseStringByKey("wan");
    }
    if (len >= 9) {
        std::snprintf(buf, sizeof buf, "%" PRId64, value / 100000000);
        return std::string(buf) + getChineseStringByKey("yi");
    }
    return buf;
}

void CommonFunction::playBttonMusic() {
    ve::Audio::getInstance()->playEffect("effect_button.ogg", false);
}

void CommonFunction::clearTableCache() {
    tables().clear();
}
