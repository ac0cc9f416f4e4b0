#pragma once

#include <string>

#include <json/value.h>

#include "net/En_Message_ID.h"

// Every request the game sends: {"key": key, "value": {fields}}. Each builder
// fills the fields with the JSON types the server reads ("Krvos" is decimal
// text except for ids 48, 50 and 52, where it is an integer). Hand the result
// to CHttpManager::sendCatalogueRequest, which takes the mask from usesMask(id).
class CMessageCatalogue {
public:
    // "KRV_0000...." of an id; "" for an unused id.
    static const char* getKey(En_Message_ID id);
    // Whether the sender shows the waiting mask.
    static bool usesMask(En_Message_ID id);
    // Rank lists share a key; "DTPE" 1, 2, 3 pick ids 11, 12, 13. False for another type.
    static bool getRankListId(int dtpe, En_Message_ID& id);

    // {"key": key, "value": {"value": 0}}: the shape of a message without fields.
    static Json::Value createRequest(En_Message_ID id);

    static Json::Value buildLoginRequest(const std::string& account, const std::string& password,
                                         const std::string& guid);
    // One "Krvos" (decimal text) and nothing else: ids 3, 4, 5, 10, 14, 17, 24, 25, 26, 29, 43, 49.
    static Json::Value buildUserRequest(En_Message_ID id, int krvos);
    static Json::Value buildHourseLevelUpRequest(int krvos, int roomId);
    static Json::Value buildBuildHourseRequest(int krvos, int unlockLevelId);
    static Json::Value buildHourseDecorateRequest(int krvos, int roomId, int decorateType);
    // dtpe 1 gold, 2 charm, 3 knight value; the caller sends it under getRankListId(dtpe).
    static Json::Value buildRankListRequest(int krvos, int dtpe);
    static Json::Value buildHeartbeatRequest(int krvos, const std::string& guid);
    static Json::Value buildShopBuyRequest(int krvos, int mallId, int count);
    static Json::Value buildBagItemUseRequest(int krvos, int mallId, int count);
    // "RMID" only: ids 19, 30, 32.
    static Json::Value buildRoomRequest(En_Message_ID id, int roomId);
    static Json::Value buildVideoLockRequest(int krvos, int anchorId);
    static Json::Value buildGameConfigRequest();
    static Json::Value buildChangeUserInfoRequest(int krvos, const std::string& nickName, int gender);
    // matchResult 1 is a won match; drawKind 2 first draw, 0 paid re-roll, 1 free re-roll.
    static Json::Value buildRadVideoRequest(int krvos, int anchorId, int matchResult, int drawKind);
    static Json::Value buildSendFlowerRequest(int krvos, int anchorId);
    static Json::Value buildSpeedUpRequest(int roomId, int price);
    // matchResult 2 is a lost match, which sends the bet negated.
    static Json::Value buildGameOverCalcRequest(int krvos, int hourseBet, int matchResult, unsigned anchorId);
    static Json::Value buildSubDiamondsRequest(int krvos, int videoId);
    static Json::Value buildVideoListRequest();
    static Json::Value buildFastRegisterRequest(const std::string& guid);
    // "PLID": ids 44, 45.
    static Json::Value buildPlaneRequest(En_Message_ID id, int krvos, int planeId);
    static Json::Value buildFriendListRequest(int krvos, int pageIndex, int pageSize);
    static Json::Value buildDelFriendRequest(int krvos, int friendUserId);
    static Json::Value buildSearchFriendRequest(int krvos, const std::string& gameId);
    static Json::Value buildAddFriendRequest(int krvos, int friendUserId);
    static Json::Value buildDirVisitFriendRequest(int krvos, int friendUserId);
    static Json::Value buildStealMoneyRequest(int krvos, int friendRoomId);

    // Same as createRequest but with an empty field object, for builders that add fields.
    static Json::Value createEmptyRequest(En_Message_ID id);
};
