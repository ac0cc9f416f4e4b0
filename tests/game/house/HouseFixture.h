/*
 * Provides the stage for the house tests: a seeded player, the JSON a server would send for
 * houses, and helpers to open the map and look into it. SetUp fills the store first; openMainMap
 * then sets the next offer, runs the main scene and answers request 4 with the house list. Tests
 * that need the map before that answer run the scene themselves and fetch the layer with findMain.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>

#include "../GameStage.h"
#include "house/CMainLayer.h"
#include "house/CNbGuideLayer.h"
#include "net/enGameConfigId.h"

namespace housetest {

// Tests name just the fields they change, in the order declared here, as designated initializers
// demand. The defaults describe a house with no operation running.
struct HouseRow {
    int roomId;
    int slot;
    int level = 1;
    int type = 1;
    int beginTime = 0;
    int serverTime = 0;
    int limitMoney = 500;
    int roomProfit = 7;
    int operationType = 0;
    int operationEndTime = 0;
    long long operMoney = 2000;
    int pool = 1;
    int magnification = 2;
};

// The arguments must keep the order of the keys in the format; slot goes out as RoomUnlockLevelId.
inline std::string houseJson(const HouseRow& h) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"RoomId":%d,"RoomUnlockLevelId":%d,"RoomLevelNumber":%d,"RoomTypeNumber":%d,"BeginTime":%d,)"
                  R"("ServerTime":%d,"LimitMoney":%d,"RoomProfit":%d,"OperationType":%d,"OperationEndTime":%d,)"
                  R"("OperMoney":%lld,"PoolOfMoneyState":%d,"IndexMagnification":%d,"RoomName":"r"})",
                  h.roomId, h.slot, h.level, h.type, h.beginTime, h.serverTime, h.limitMoney, h.roomProfit,
                  h.operationType, h.operationEndTime, h.operMoney, h.pool, h.magnification);
    return buf;
}

inline std::string houseList(const std::vector<HouseRow>& rows) {
    std::string s = "[";
    // A comma goes before each entry except the first, so an empty list gives "[]".
    for (size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + houseJson(rows[i]);
    return s + "]";
}

using gametest::ok;

inline Json::Value parseBody(const ve::HttpTransferOrder& transfer) { return gametest::bodyJson(transfer); }

constexpr int kUser = 1001;
constexpr int kInterval = 3600;
constexpr int kPowerCap = 30;
constexpr int kBetUnit = 100;

// A headless main map over the real resources, a scripted server (its error boxes the shell's own)
// and a fresh settings file.
class HouseTest : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        feedback.realBoxes = true;
        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->ScoreValue = 100000;
        user->DiamondsValue = 50;
        user->PerVitaltNumber = 12;
        user->NickName = "Mo";
        user->PlaneImg = "fj2_1.png";
        store()->getGameConfigData()->set(CONFIG_PROFIT_CYCLE, kInterval);
        store()->getGameConfigData()->set(CONFIG_POWER_CAP, kPowerCap);
        store()->getGameConfigData()->set(CONFIG_BET_UNIT, kBetUnit);
    }

    static void allGuidesDone() {
        for (GuideStep s : {GUIDE_STEP_BUILD_HOURSE, GUIDE_STEP_OPEN_MENU, GUIDE_STEP_START_GAME, GUIDE_STEP_START_MATCH})
            CNbGuideLayer::setStepGuided(s);
    }


    // The main scene through the scene manager, with the house list answered.
    CMainLayer* openMainMap(const std::vector<HouseRow>& houses, int nextSlot = -1, double price = 1500) {
        stBuildHourseInfo* offer = store()->getBuildHourseInfo();
        offer->RoomUnlockLevelId = nextSlot > 0 ? nextSlot : static_cast<int>(houses.size()) + 1;
        offer->UnlockMoney = price;
        CSceneManager::getInstance()->runMainScene();
        frames(1);
        main = findMain();
        if (main) answer(4, houseList(houses));
        return main;
    }
    static CMainLayer* findMain() {
        ve::Scene* s = director()->getRunningScene();
        if (!s) return nullptr;
        for (ve::Node* c : s->getChildren())
            if (auto* m = dynamic_cast<CMainLayer*>(c)) return m;
        return nullptr;
    }
    void drag(ve::Vec2 from, ve::Vec2 to) {
        director()->touchBegin(from);
        director()->touchMove(to);
        director()->touchEnd(to);
    }
    template <class T>
    static std::vector<T*> childrenOf(ve::Node* parent) {
        // Looks at direct children only. The result is a separate list, so a caller may remove
        // nodes while using it.
        std::vector<T*> out;
        if (!parent) return out;
        for (ve::Node* c : parent->getChildren())
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }

    // Not owned: the scene holds the layer, and each openMainMap replaces this pointer.
    CMainLayer* main = nullptr;
};

}  // namespace housetest
