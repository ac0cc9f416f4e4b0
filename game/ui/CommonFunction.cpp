/*
 * Looks up texts in cached property-list tables, shortens coin amounts with unit texts from them,
 * hit-tests nodes, plays the button sound and changes the player's gold. Lookups go through
 * loadTable, which parses a file on first use and keeps its string entries under the table's name.
 * changeGold updates the stored total first and then shows that total, so the figure on screen
 * follows the store.
 */
#include "ui/CommonFunction.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "house/CCoinLabel.h"
#include "net/CDataManager.h"

namespace {

using Table = std::unordered_map<std::string, std::string>;

// Tables that loaded; a missing file is retried on the next lookup, so a lookup
// made before the search paths are set does not poison the cache.
std::map<std::string, Table>& tables() {
    // Never deleted, so texts stay usable while other static objects are destroyed at exit.
    static auto* t = new std::map<std::string, Table>();
    return *t;
}

// The pointer stays valid when further tables load, because std::map does not move its elements;
// clearTableCache ends it.
const Table* loadTable(const std::string& name) {
    auto& all = tables();
    auto it = all.find(name);
    if (it != all.end()) return &it->second;
    std::string path = ve::FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) return nullptr;
    ve::ValueMap dict;
    if (!ve::PropertyList::readFile(path, dict)) return nullptr;
    Table t;
    // Values of other types are left out, so looking up their keys gives "".
    for (const auto& [key, value] : dict)
        if (value.isString()) t.emplace(key, value.asString());
    return &all.emplace(name, std::move(t)).first->second;
}

// The gold figure of the first layer under `node` that has one.
CCoinLabel* goldFigureUnder(ve::Node* node) {
    if (!node) return nullptr;
    // The cast rejects a node of another type that happens to carry the tag; the search then goes
    // on, depth first, through the children.
    if (auto* gold = dynamic_cast<CCoinLabel*>(node->getChildByTag(CommonFunction::kGoldLabelTag)))
        return gold;
    for (ve::Node* c : node->getChildren())
        if (CCoinLabel* gold = goldFigureUnder(c)) return gold;
    return nullptr;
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
    // 12345 has 5 characters and becomes 1 plus the "wan" text; 99999999 has 8 and becomes 9999.
    // The remainder is dropped, not rounded.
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

bool CommonFunction::checkBounding(const ve::Node* node, const ve::Vec2& p) {
    if (!node) return false;
    const int x = static_cast<int>(node->getPositionX());
    const int y = static_cast<int>(node->getPositionY());
    const int w = static_cast<int>(node->getContentSize().width);
    const int h = static_cast<int>(node->getContentSize().height);
    // For x = 10 and w = 5, w / 2 is 2, so p.x from 8 to 12 hits.
    return x - w / 2 <= p.x && p.x <= x + w / 2 && y - h / 2 <= p.y && p.y <= y + h / 2;
}

void CommonFunction::changeGold(int64_t delta) {
    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    user->ScoreValue += delta;
    if (CCoinLabel* gold = goldFigureUnder(ve::Director::getInstance()->getRunningScene()))
        gold->setValue(user->ScoreValue);
}

void CommonFunction::playBttonMusic() {
    ve::Audio::getInstance()->playEffect("effect_button.ogg", false);
}

void CommonFunction::clearTableCache() {
    // Text pointers handed out from the tables dangle after this.
    tables().clear();
}
