#pragma once

#include <map>

#include <json/value.h>

#include "engine/core/Ref.h"
#include "net/En_Message_ID.h"
#include "net/stVideoLockData.h"

// Copies the "MegBody" of every successful answer into CDataManager. Reads
// are defensive (see CJsonField): whatever shape an answer has, a handler
// never throws and touches only the record of its own message; a list is
// built aside and swapped in only when complete.
class CMessageHandleManager : public ve::Ref {
public:
    typedef void (CMessageHandleManager::*HandleFuc)(Json::Value&);

    static CMessageHandleManager* getInstance();

    // Runs the handler registered for id; an id without one is ignored.
    void onHandleMessage(Json::Value& value, En_Message_ID id);
    bool hasHandler(En_Message_ID id) const { return m_HandleFucMap.count(id) != 0; }

    void HandleLoginMessage(Json::Value& value);
    void HandleUserInfoMessage(Json::Value& value);
    void HandleHourseListMessage(Json::Value& value);
    void HandleBuildHourseInfoMessage(Json::Value& value);
    void HandleHourseLevelUpMessage(Json::Value& value);
    void HandleBuildHourseMessage(Json::Value& value);
    void HandleHourseDecorateMessage(Json::Value& value);
    void HandlePlayAnchorListMessage(Json::Value& value);
    void HandleMoneyRankListMessage(Json::Value& value);
    void HandleMeiliRankListMessage(Json::Value& value);
    void HandleQishiListMessage(Json::Value& value);
    void HandleShopInfoMessage(Json::Value& value);
    void HandleShopBuyMessage(Json::Value& value);
    void HandleBagInfoMessage(Json::Value& value);
    void HandleBagItemUseMessage(Json::Value& value);
    void HandleVideoLockMessage(Json::Value& value);
    void HandleGameConfigMessage(Json::Value& value);
    void HandleRadVideoMessage(Json::Value& value);
    void HandleStartGameSubPower(Json::Value& value);
    void HandleDecorateCostListMessage(Json::Value& value);
    void HandleSignDataMessage(Json::Value& value);
    void HandleOperatorHourseMessage(Json::Value& value);
    void HandleSendFlowerMessage(Json::Value& value);
    void HandleSpeedUpNeedMoneyMessage(Json::Value& value);
    void HandleSpeedUpMessage(Json::Value& value);
    void HandleGameOverCalcMessage(Json::Value& value);
    void HandleVideoListMessage(Json::Value& value);
    void HandleFastRegisterMessage(Json::Value& value);
    void HandleShopPlaneMessage(Json::Value& value);
    void HandleShopPlaneBuyMessage(Json::Value& value);
    void HandleShopPlaneUseMessage(Json::Value& value);
    void HandleFriendListMessage(Json::Value& value);
    void HandleDelFriendMessage(Json::Value& value);
    void HandleSearchFriendMessage(Json::Value& value);
    void HandleRadVisitFriendMessage(Json::Value& value);
    void HandleAddFriendMessage(Json::Value& value);
    void HandleDirVisitFriendMessage(Json::Value& value);
    void HandleStealMoneyMessage(Json::Value& value);

private:
    CMessageHandleManager() = default;
    void initHandleFucMap();
    void updateHourseByRoomId(const Json::Value& value);

    static CMessageHandleManager* m_pInstance;
    std::map<En_Message_ID, HandleFuc> m_HandleFucMap;
};

// Order of the video-lock list: larger "UnlockSte" first.
bool VideoSort(const stVideoLockData& a, const stVideoLockData& b);
