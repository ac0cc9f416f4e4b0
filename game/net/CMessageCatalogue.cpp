/*
 * Builds request bodies from a fixed table of message id, key and mask flag. A builder starts from
 * createEmptyRequest, in most cases through withKrvos or withIntKrvos, and adds its fields under
 * "value". Nothing is sent or remembered here, and the body holds the key but not the id. The
 * caller therefore has to send the body under the same id it was built for, since the mask and the
 * handling of the answer go by that id.
 */
#include "net/CMessageCatalogue.h"

#include <string>

namespace {

// The key points at a string literal, so what getKey returns stays valid for the whole run and
// must not be freed.
struct Row {
    En_Message_ID id;
    const char* key;
    bool mask;
};

// The order of rows does not matter, because find compares ids; if an id stood twice, the first
// row would win. Keys may repeat, as they do for the three rank lists.
constexpr Row kRows[] = {
    {MSG_LOGIN, "KRV_00001102", true},
    {MSG_USER_INFO, "KRV_00001103", false},
    {MSG_HOURSE_LIST, "KRV_00001104", true},
    {MSG_BUILD_HOURSE_INFO, "KRV_00001106", true},
    {MSG_HOURSE_LEVEL_UP, "KRV_00001108", true},
    {MSG_BUILD_HOURSE, "KRV_00001107", true},
    {MSG_HOURSE_DECORATE, "KRV_00001109", true},
    {MSG_PLAY_ANCHOR_LIST, "KRV_00001112", true},
    {MSG_MONEY_RANK_LIST, "KRV_00001115", true},
    {MSG_MEILI_RANK_LIST, "KRV_00001115", true},
    {MSG_QISHI_RANK_LIST, "KRV_00001115", true},
    {MSG_SHOP_INFO, "KRV_00001116", true},
    {MSG_HEARTBEAT, "KRV_00001121", false},
    {MSG_SHOP_BUY, "KRV_00001117", true},
    {MSG_BAG_INFO, "KRV_00001120", true},
    {MSG_BAG_ITEM_USE, "KRV_00001118", true},
    {MSG_GET_PROFIT, "KRV_00001122", true},
    {MSG_VIDEO_LOCK, "KRV_00001113", true},
    {MSG_GAME_CONFIG, "KRV_00001123", false},
    {MSG_CHANGE_USER_INFO, "KRV_00001124", true},
    {MSG_RAD_VIDEO, "KRV_00001125", true},
    {MSG_START_GAME_SUB_POWER, "KRV_00001126", true},
    {MSG_DECORATE_COST_LIST, "KRV_00001114", false},
    {MSG_SIGN_DATA, "KRV_00001127", true},
    {MSG_SIGN, "KRV_00001128", true},
    {MSG_OPERATOR_HOURSE, "KRV_00001129", true},
    {MSG_SEND_FLOWER, "KRV_00001130", true},
    {MSG_SPEED_UP_NEED_MONEY, "KRV_00001131", true},
    {MSG_SPEED_UP, "KRV_00001132", true},
    {MSG_GAME_OVER_CALC, "KRV_00001133", true},
    {MSG_SUB_DIAMONDS, "KRV_00001135", true},
    {MSG_VIDEO_LIST, "KRV_00001143", false},
    {MSG_FAST_REGISTER, "KRV_00001144", true},
    {MSG_SHOP_PLANE, "KRV_00001150", true},
    {MSG_SHOP_PLANE_BUY, "KRV_00001151", true},
    {MSG_SHOP_PLANE_USE, "KRV_00001152", true},
    {MSG_FRIEND_LIST, "KRV_00001136", true},
    {MSG_DEL_FRIEND, "KRV_00001139", true},
    {MSG_SEARCH_FRIEND, "KRV_00001137", true},
    {MSG_RAD_VISIT_FRIEND, "KRV_00001164", true},
    {MSG_ADD_FRIEND, "KRV_00001138", true},
    {MSG_DIR_VISIT_FRIEND, "KRV_00001165", true},
    {MSG_STEAL_MONEY, "KRV_00001166", true},
};

// Null means the id has no row. getKey then gives "" and usesMask gives false, so a new message
// needs a row here or it goes out with an empty key and no mask.
const Row* find(En_Message_ID id) {
    for (const Row& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

// Numbers sent as text pass through here: 42 becomes "42".
Json::Value text(int n) { return Json::Value(std::to_string(n)); }

// For MSG_HEARTBEAT and user 1001 this gives {"key": "KRV_00001121", "value": {"Krvos": "1001"}},
// to which the caller adds its own fields.
Json::Value withKrvos(En_Message_ID id, int krvos) {
    Json::Value v = CMessageCatalogue::createEmptyRequest(id);
    v["value"]["Krvos"] = text(krvos);
    return v;
}

// The three messages that send the user id as a JSON integer.
Json::Value withIntKrvos(En_Message_ID id, int krvos) {
    Json::Value v = CMessageCatalogue::createEmptyRequest(id);
    // User 1001 goes out as 1001 without quotes. Swapping this helper for withKrvos would change
    // the JSON type of the field.
    v["value"]["Krvos"] = krvos;
    return v;
}

}  // namespace

const char* CMessageCatalogue::getKey(En_Message_ID id) {
    const Row* r = find(id);
    return r ? r->key : "";
}

bool CMessageCatalogue::usesMask(En_Message_ID id) {
    const Row* r = find(id);
    return r && r->mask;
}

bool CMessageCatalogue::getRankListId(int dtpe, En_Message_ID& id) {
    switch (dtpe) {
    case 1: id = MSG_MONEY_RANK_LIST; return true;
    case 2: id = MSG_MEILI_RANK_LIST; return true;
    case 3: id = MSG_QISHI_RANK_LIST; return true;
    // The id is left as the caller set it, which buildRankListRequest relies on for its default.
    default: return false;
    }
}

Json::Value CMessageCatalogue::createEmptyRequest(En_Message_ID id) {
    Json::Value v(Json::objectValue);
    v["key"] = getKey(id);
    // Made an object explicitly, so a request that gets no fields is written with {} and not with
    // null.
    v["value"] = Json::Value(Json::objectValue);
    return v;
}

Json::Value CMessageCatalogue::createRequest(En_Message_ID id) {
    Json::Value v = createEmptyRequest(id);
    v["value"]["value"] = 0;
    return v;
}

Json::Value CMessageCatalogue::buildLoginRequest(const std::string& account, const std::string& password,
                                                 const std::string& guid) {
    // There is no "Krvos" here, since this builder is given no user id; the three strings are put
    // in unchanged.
    Json::Value v = createEmptyRequest(MSG_LOGIN);
    v["value"]["ACTS"] = account;
    v["value"]["LAPS"] = password;
    v["value"]["LGCK"] = guid;
    return v;
}

// The id decides only the key; the field is the same for each message built here.
Json::Value CMessageCatalogue::buildUserRequest(En_Message_ID id, int krvos) { return withKrvos(id, krvos); }

Json::Value CMessageCatalogue::buildHourseLevelUpRequest(int krvos, int roomId) {
    Json::Value v = withKrvos(MSG_HOURSE_LEVEL_UP, krvos);
    // The room id is a JSON integer here, while buildHourseDecorateRequest sends the same field as
    // text.
    v["value"]["RMID"] = roomId;
    return v;
}

Json::Value CMessageCatalogue::buildBuildHourseRequest(int krvos, int unlockLevelId) {
    Json::Value v = withKrvos(MSG_BUILD_HOURSE, krvos);
    v["value"]["ULID"] = unlockLevelId;
    return v;
}

Json::Value CMessageCatalogue::buildHourseDecorateRequest(int krvos, int roomId, int decorateType) {
    Json::Value v = withKrvos(MSG_HOURSE_DECORATE, krvos);
    // Both fields are decimal text, so room 3 goes out as "3".
    v["value"]["RMID"] = text(roomId);
    v["value"]["CTID"] = text(decorateType);
    return v;
}

Json::Value CMessageCatalogue::buildRankListRequest(int krvos, int dtpe) {
    // An unknown dtpe leaves this default in place, so the body still gets a valid key. The three
    // rank ids share that key, so in the body only "DTPE" tells the lists apart; it is sent as
    // passed, even when unknown.
    En_Message_ID id = MSG_MONEY_RANK_LIST;
    getRankListId(dtpe, id);
    Json::Value v = withKrvos(id, krvos);
    v["value"]["DTPE"] = dtpe;
    return v;
}

Json::Value CMessageCatalogue::buildHeartbeatRequest(int krvos, const std::string& guid) {
    Json::Value v = withKrvos(MSG_HEARTBEAT, krvos);
    v["value"]["LGCK"] = guid;
    return v;
}

Json::Value CMessageCatalogue::buildShopBuyRequest(int krvos, int mallId, int count) {
    Json::Value v = withKrvos(MSG_SHOP_BUY, krvos);
    // Item and count are both text: 5 of item 12 gives "MLID": "12" and "PRCT": "5".
    // buildBagItemUseRequest does the same but puts its count under "USCT".
    v["value"]["MLID"] = text(mallId);
    v["value"]["PRCT"] = text(count);
    return v;
}

Json::Value CMessageCatalogue::buildBagItemUseRequest(int krvos, int mallId, int count) {
    Json::Value v = withKrvos(MSG_BAG_ITEM_USE, krvos);
    v["value"]["MLID"] = text(mallId);
    v["value"]["USCT"] = text(count);
    return v;
}

Json::Value CMessageCatalogue::buildRoomRequest(En_Message_ID id, int roomId) {
    // The user id is not sent, only the room as an integer. buildSpeedUpRequest builds on this and
    // so has the same shape plus a price.
    Json::Value v = createEmptyRequest(id);
    v["value"]["RMID"] = roomId;
    return v;
}

Json::Value CMessageCatalogue::buildVideoLockRequest(int krvos, int anchorId) {
    Json::Value v = withKrvos(MSG_VIDEO_LOCK, krvos);
    v["value"]["ANID"] = text(anchorId);
    return v;
}

Json::Value CMessageCatalogue::buildGameConfigRequest() {
    Json::Value v = createEmptyRequest(MSG_GAME_CONFIG);
    v["value"]["CFID"] = 2;
    return v;
}

Json::Value CMessageCatalogue::buildChangeUserInfoRequest(int krvos, const std::string& nickName, int gender) {
    Json::Value v = withKrvos(MSG_CHANGE_USER_INFO, krvos);
    v["value"]["NKNM"] = nickName;
    // An integer, unlike the user id beside it, which is text.
    v["value"]["GDER"] = gender;
    return v;
}

Json::Value CMessageCatalogue::buildRadVideoRequest(int krvos, int anchorId, int matchResult, int drawKind) {
    Json::Value v = withKrvos(MSG_RAD_VIDEO, krvos);
    v["value"]["ANID"] = text(anchorId);
    v["value"]["RLCT"] = 1;
    // Result 1 gives 0 and each other result gives 1, so the value runs opposite to what a "won"
    // flag would hold.
    v["value"]["PSTY"] = matchResult == 1 ? 0 : 1;
    v["value"]["RMUL"] = drawKind;
    return v;
}

Json::Value CMessageCatalogue::buildSendFlowerRequest(int krvos, int anchorId) {
    Json::Value v = withKrvos(MSG_SEND_FLOWER, krvos);
    // The anchor goes under "AHID" here, not under "ANID" as in buildVideoLockRequest and
    // buildRadVideoRequest.
    v["value"]["AHID"] = text(anchorId);
    return v;
}

Json::Value CMessageCatalogue::buildSpeedUpRequest(int roomId, int price) {
    // Goes through the room builder, so the body has no "Krvos"; the price is added as an integer.
    Json::Value v = buildRoomRequest(MSG_SPEED_UP, roomId);
    v["value"]["DSVL"] = price;
    return v;
}

Json::Value CMessageCatalogue::buildGameOverCalcRequest(int krvos, int hourseBet, int matchResult,
                                                        unsigned anchorId) {
    Json::Value v = withKrvos(MSG_GAME_OVER_CALC, krvos);
    // Negating INT_MIN would overflow; a bet is never that large, but keep it defined.
    long long bet = matchResult == 2 ? -static_cast<long long>(hourseBet) : hourseBet;
    // A bet of 500 with result 2 goes out as -500; with another result it keeps its sign. The cast
    // picks one JsonCpp constructor, as long long need not be the same type as Json::Int64 and the
    // call could otherwise be ambiguous.
    v["value"]["SOVL"] = static_cast<Json::Int64>(bet);
    // Kept unsigned, so ids above the int maximum are written as they are and do not turn
    // negative.
    v["value"]["ANID"] = Json::UInt(anchorId);
    return v;
}

Json::Value CMessageCatalogue::buildSubDiamondsRequest(int krvos, int videoId) {
    Json::Value v = withKrvos(MSG_SUB_DIAMONDS, krvos);
    v["value"]["ANVD"] = videoId;
    return v;
}

// Uses createRequest, so the body carries the single member "value": 0 instead of an empty object.
Json::Value CMessageCatalogue::buildVideoListRequest() { return createRequest(MSG_VIDEO_LIST); }

Json::Value CMessageCatalogue::buildFastRegisterRequest(const std::string& guid) {
    Json::Value v = createEmptyRequest(MSG_FAST_REGISTER);
    // The guid is sent under "RGCK" here, but under "LGCK" in the login and heartbeat requests.
    v["value"]["RGCK"] = guid;
    return v;
}

Json::Value CMessageCatalogue::buildPlaneRequest(En_Message_ID id, int krvos, int planeId) {
    // The id passed in selects the action through its key: MSG_SHOP_PLANE_BUY gives "KRV_00001151"
    // and MSG_SHOP_PLANE_USE gives "KRV_00001152", with the same fields.
    Json::Value v = withKrvos(id, krvos);
    v["value"]["PLID"] = planeId;
    return v;
}

Json::Value CMessageCatalogue::buildFriendListRequest(int krvos, int pageIndex, int pageSize) {
    Json::Value v = withKrvos(MSG_FRIEND_LIST, krvos);
    // Page number and size are passed on as integers without a range check, so the caller must
    // supply sensible values.
    v["value"]["PGID"] = pageIndex;
    v["value"]["PGNB"] = pageSize;
    return v;
}

Json::Value CMessageCatalogue::buildDelFriendRequest(int krvos, int friendUserId) {
    Json::Value v = withKrvos(MSG_DEL_FRIEND, krvos);
    // The friend's id is an integer while the player's own is text; in buildAddFriendRequest both
    // are integers.
    v["value"]["FUID"] = friendUserId;
    return v;
}

Json::Value CMessageCatalogue::buildSearchFriendRequest(int krvos, const std::string& gameId) {
    Json::Value v = withIntKrvos(MSG_SEARCH_FRIEND, krvos);
    // The game id stays the string the caller passed and is not converted to a number, so leading
    // zeros survive.
    v["value"]["GMID"] = gameId;
    return v;
}

Json::Value CMessageCatalogue::buildAddFriendRequest(int krvos, int friendUserId) {
    Json::Value v = withIntKrvos(MSG_ADD_FRIEND, krvos);
    v["value"]["FUID"] = friendUserId;
    return v;
}

Json::Value CMessageCatalogue::buildDirVisitFriendRequest(int krvos, int friendUserId) {
    Json::Value v = withKrvos(MSG_DIR_VISIT_FRIEND, krvos);
    // The friend's id goes under "FNID" for a visit, and under "FUID" when adding or deleting a
    // friend.
    v["value"]["FNID"] = friendUserId;
    return v;
}

Json::Value CMessageCatalogue::buildStealMoneyRequest(int krvos, int friendRoomId) {
    Json::Value v = withIntKrvos(MSG_STEAL_MONEY, krvos);
    // This is the friend's room, not the player's, and has its own name "FRMID" in place of
    // "RMID". Both numbers in this body are integers.
    v["value"]["FRMID"] = friendRoomId;
    return v;
}
