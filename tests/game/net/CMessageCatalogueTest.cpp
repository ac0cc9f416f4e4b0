/*
 * Pins the protocol between the client and the server: the text of request bodies, and the key,
 * mask and handler of message ids. Builder functions produce a JSON request, which
 * CRequestBody::build turns into the form field that is sent. The expected strings are written out
 * in full, so a renamed field, a number sent as text or a changed escape shows up as a difference.
 * The id table is checked in both directions: listed ids must match their row, and the unlisted
 * ids around them must have nothing.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "net/CMessageCatalogue.h"
#include "net/CMessageHandleManager.h"
#include "net/CRequestBody.h"

namespace {

using C = CMessageCatalogue;

// One request with the body it must produce. The name appears only in failure messages.
struct BodyCase {
    const char* name;
    // Already built when the table is made, so the builders run inside bodyCases and only the
    // conversion to text runs in the test.
    Json::Value request;
    const char* body;
};

// Bodies exactly as they go on the wire; note where "Krvos" and the ids are
// text and where they are integers.
std::vector<BodyCase> bodyCases() {
    // Fields within "value" stand in alphabetical order, because Json::Value sorts its members;
    // the order in which a builder sets them does not matter. Some fields are derived: for the
    // video request a third argument of 1 gives PSTY 0 and 2 gives PSTY 1, with RLCT 1 in both.
    // For the game-over request a result of 1 sends 500 and 2 sends -500. The line break at the
    // end is part of each body.
    return {
        {"login", C::buildLoginRequest("acc", "pw", "G-1"),
         "jsonstr={\"key\":\"KRV_00001102\",\"value\":{\"ACTS\":\"acc\",\"LAPS\":\"pw\",\"LGCK\":\"G-1\"}}\n"},
        {"user info", C::buildUserRequest(MSG_USER_INFO, 1001),
         "jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"1001\"}}\n"},
        {"house list", C::buildUserRequest(MSG_HOURSE_LIST, 7),
         "jsonstr={\"key\":\"KRV_00001104\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"build house info", C::buildUserRequest(MSG_BUILD_HOURSE_INFO, 7),
         "jsonstr={\"key\":\"KRV_00001106\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"level up", C::buildHourseLevelUpRequest(7, 31),
         "jsonstr={\"key\":\"KRV_00001108\",\"value\":{\"Krvos\":\"7\",\"RMID\":31}}\n"},
        {"build house", C::buildBuildHourseRequest(7, 3),
         "jsonstr={\"key\":\"KRV_00001107\",\"value\":{\"Krvos\":\"7\",\"ULID\":3}}\n"},
        {"decorate", C::buildHourseDecorateRequest(7, 31, 2),
         "jsonstr={\"key\":\"KRV_00001109\",\"value\":{\"CTID\":\"2\",\"Krvos\":\"7\",\"RMID\":\"31\"}}\n"},
        {"anchor list", C::buildUserRequest(MSG_PLAY_ANCHOR_LIST, 7),
         "jsonstr={\"key\":\"KRV_00001112\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"money rank", C::buildRankListRequest(7, 1),
         "jsonstr={\"key\":\"KRV_00001115\",\"value\":{\"DTPE\":1,\"Krvos\":\"7\"}}\n"},
        {"charm rank", C::buildRankListRequest(7, 2),
         "jsonstr={\"key\":\"KRV_00001115\",\"value\":{\"DTPE\":2,\"Krvos\":\"7\"}}\n"},
        {"knight rank", C::buildRankListRequest(7, 3),
         "jsonstr={\"key\":\"KRV_00001115\",\"value\":{\"DTPE\":3,\"Krvos\":\"7\"}}\n"},
        {"shop", C::buildUserRequest(MSG_SHOP_INFO, 7),
         "jsonstr={\"key\":\"KRV_00001116\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"heartbeat", C::buildHeartbeatRequest(7, "G-1"),
         "jsonstr={\"key\":\"KRV_00001121\",\"value\":{\"Krvos\":\"7\",\"LGCK\":\"G-1\"}}\n"},
        {"shop buy", C::buildShopBuyRequest(7, 5, 2),
         "jsonstr={\"key\":\"KRV_00001117\",\"value\":{\"Krvos\":\"7\",\"MLID\":\"5\",\"PRCT\":\"2\"}}\n"},
        {"bag", C::buildUserRequest(MSG_BAG_INFO, 7),
         "jsonstr={\"key\":\"KRV_00001120\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"bag use", C::buildBagItemUseRequest(7, 5, 1),
         "jsonstr={\"key\":\"KRV_00001118\",\"value\":{\"Krvos\":\"7\",\"MLID\":\"5\",\"USCT\":\"1\"}}\n"},
        {"get profit", C::buildRoomRequest(MSG_GET_PROFIT, 31),
         "jsonstr={\"key\":\"KRV_00001122\",\"value\":{\"RMID\":31}}\n"},
        {"video lock", C::buildVideoLockRequest(7, 4),
         "jsonstr={\"key\":\"KRV_00001113\",\"value\":{\"ANID\":\"4\",\"Krvos\":\"7\"}}\n"},
        {"game config", C::buildGameConfigRequest(),
         "jsonstr={\"key\":\"KRV_00001123\",\"value\":{\"CFID\":2}}\n"},
        {"change user info", C::buildChangeUserInfoRequest(7, "Ann", 1),
         "jsonstr={\"key\":\"KRV_00001124\",\"value\":{\"GDER\":1,\"Krvos\":\"7\",\"NKNM\":\"Ann\"}}\n"},
        {"rad video won first draw", C::buildRadVideoRequest(7, 4, 1, 2),
         "jsonstr={\"key\":\"KRV_00001125\",\"value\":{\"ANID\":\"4\",\"Krvos\":\"7\",\"PSTY\":0,\"RLCT\":1,\"RMUL\":2}}\n"},
        {"rad video lost paid re-roll", C::buildRadVideoRequest(7, 4, 2, 0),
         "jsonstr={\"key\":\"KRV_00001125\",\"value\":{\"ANID\":\"4\",\"Krvos\":\"7\",\"PSTY\":1,\"RLCT\":1,\"RMUL\":0}}\n"},
        {"start game", C::buildUserRequest(MSG_START_GAME_SUB_POWER, 7),
         "jsonstr={\"key\":\"KRV_00001126\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"decorate costs", C::buildUserRequest(MSG_DECORATE_COST_LIST, 7),
         "jsonstr={\"key\":\"KRV_00001114\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"sign data", C::buildUserRequest(MSG_SIGN_DATA, 7),
         "jsonstr={\"key\":\"KRV_00001127\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"sign", C::buildUserRequest(MSG_SIGN, 7),
         "jsonstr={\"key\":\"KRV_00001128\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"operate house", C::buildRoomRequest(MSG_OPERATOR_HOURSE, 31),
         "jsonstr={\"key\":\"KRV_00001129\",\"value\":{\"RMID\":31}}\n"},
        {"send flower", C::buildSendFlowerRequest(7, 4),
         "jsonstr={\"key\":\"KRV_00001130\",\"value\":{\"AHID\":\"4\",\"Krvos\":\"7\"}}\n"},
        {"speed-up price", C::buildRoomRequest(MSG_SPEED_UP_NEED_MONEY, 31),
         "jsonstr={\"key\":\"KRV_00001131\",\"value\":{\"RMID\":31}}\n"},
        {"speed up", C::buildSpeedUpRequest(31, 12),
         "jsonstr={\"key\":\"KRV_00001132\",\"value\":{\"DSVL\":12,\"RMID\":31}}\n"},
        {"game over won", C::buildGameOverCalcRequest(7, 500, 1, 4u),
         "jsonstr={\"key\":\"KRV_00001133\",\"value\":{\"ANID\":4,\"Krvos\":\"7\",\"SOVL\":500}}\n"},
        {"game over lost", C::buildGameOverCalcRequest(7, 500, 2, 4u),
         "jsonstr={\"key\":\"KRV_00001133\",\"value\":{\"ANID\":4,\"Krvos\":\"7\",\"SOVL\":-500}}\n"},
        {"sub diamonds", C::buildSubDiamondsRequest(7, 88),
         "jsonstr={\"key\":\"KRV_00001135\",\"value\":{\"ANVD\":88,\"Krvos\":\"7\"}}\n"},
        {"video list (no fields)", C::buildVideoListRequest(),
         "jsonstr={\"key\":\"KRV_00001143\",\"value\":{\"value\":0}}\n"},
        {"fast register", C::buildFastRegisterRequest("G-1"),
         "jsonstr={\"key\":\"KRV_00001144\",\"value\":{\"RGCK\":\"G-1\"}}\n"},
        {"planes", C::buildUserRequest(MSG_SHOP_PLANE, 7),
         "jsonstr={\"key\":\"KRV_00001150\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"plane buy", C::buildPlaneRequest(MSG_SHOP_PLANE_BUY, 7, 3),
         "jsonstr={\"key\":\"KRV_00001151\",\"value\":{\"Krvos\":\"7\",\"PLID\":3}}\n"},
        {"plane use", C::buildPlaneRequest(MSG_SHOP_PLANE_USE, 7, 3),
         "jsonstr={\"key\":\"KRV_00001152\",\"value\":{\"Krvos\":\"7\",\"PLID\":3}}\n"},
        {"friend list", C::buildFriendListRequest(7, 0, 6),
         "jsonstr={\"key\":\"KRV_00001136\",\"value\":{\"Krvos\":\"7\",\"PGID\":0,\"PGNB\":6}}\n"},
        {"delete friend", C::buildDelFriendRequest(7, 9),
         "jsonstr={\"key\":\"KRV_00001139\",\"value\":{\"FUID\":9,\"Krvos\":\"7\"}}\n"},
        {"search friend", C::buildSearchFriendRequest(7, "100023"),
         "jsonstr={\"key\":\"KRV_00001137\",\"value\":{\"GMID\":\"100023\",\"Krvos\":7}}\n"},
        {"random visit", C::buildUserRequest(MSG_RAD_VISIT_FRIEND, 7),
         "jsonstr={\"key\":\"KRV_00001164\",\"value\":{\"Krvos\":\"7\"}}\n"},
        {"add friend", C::buildAddFriendRequest(7, 9),
         "jsonstr={\"key\":\"KRV_00001138\",\"value\":{\"FUID\":9,\"Krvos\":7}}\n"},
        {"direct visit", C::buildDirVisitFriendRequest(7, 9),
         "jsonstr={\"key\":\"KRV_00001165\",\"value\":{\"FNID\":9,\"Krvos\":\"7\"}}\n"},
        {"steal money", C::buildStealMoneyRequest(7, 31),
         "jsonstr={\"key\":\"KRV_00001166\",\"value\":{\"FRMID\":31,\"Krvos\":7}}\n"},
    };
}

// Compares whole strings, so spacing, field order and the kind of each value count. When adding a
// message, add its row to bodyCases, as nothing here notices a builder without one.
TEST(MessageCatalogue, EveryMessageHasItsExactBody) {
    for (const BodyCase& c : bodyCases()) EXPECT_EQ(CRequestBody::build(c.request), c.body) << c.name;
}

// A request without fields does not send an empty object: its "value" holds a member named "value"
// with 0. The video list request above takes the same form.
TEST(MessageCatalogue, MessageWithoutFieldsSendsValueZero) {
    EXPECT_EQ(CRequestBody::build(C::createRequest(MSG_USER_INFO)),
              "jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"value\":0}}\n");
}

// The return value says whether the type is known, and the id comes back through the reference.
// Types 1 to 3 are accepted; 0 and 4 test both edges of that range.
TEST(MessageCatalogue, RankListIdComesFromType) {
    struct { int dtpe; bool ok; En_Message_ID id; } cases[] = {
        {1, true, MSG_MONEY_RANK_LIST}, {2, true, MSG_MEILI_RANK_LIST}, {3, true, MSG_QISHI_RANK_LIST},
        {0, false, MSG_LOGIN}, {4, false, MSG_LOGIN},
    };
    for (auto& c : cases) {
        // Reset on each pass to an id that is no rank list. For a refused type it must come back
        // unchanged, which shows that the function leaves the output alone when it returns false.
        En_Message_ID id = MSG_LOGIN;
        EXPECT_EQ(C::getRankListId(c.dtpe, id), c.ok) << c.dtpe;
        EXPECT_EQ(id, c.id) << c.dtpe;
    }
}

// Compares the catalogue and the handler registry with one table. A new message needs a row here,
// or the second loop fails on its id when the id lies between -1 and 60.
TEST(MessageCatalogue, KeysMasksAndHandlersOfEveryId) {
    struct Row {
        // The enum's numeric value, written out so that inserting or reordering enumerators is
        // noticed. The number matters outside the enum as well: the channel uses it as the
        // request's tag.
        int number;
        En_Message_ID id;
        // Not unique: the three rank lists share one key, so a key can't be turned back into an
        // id.
        const char* key;
        // Five rows have no mask: 3, 15, 21, 25 and 39.
        bool mask;
        // Five rows have no handler: 15, 19, 22, 29 and 35. Of these, only the keep-alive (15)
        // also runs without a mask.
        bool handler;
    };
    // The whole protocol table: the loading scene's requests and the keep-alive
    // run without a mask; five ids are answered without a handler.
    const Row rows[] = {
        {2, MSG_LOGIN, "KRV_00001102", true, true},
        {3, MSG_USER_INFO, "KRV_00001103", false, true},
        {4, MSG_HOURSE_LIST, "KRV_00001104", true, true},
        {5, MSG_BUILD_HOURSE_INFO, "KRV_00001106", true, true},
        {7, MSG_HOURSE_LEVEL_UP, "KRV_00001108", true, true},
        {8, MSG_BUILD_HOURSE, "KRV_00001107", true, true},
        {9, MSG_HOURSE_DECORATE, "KRV_00001109", true, true},
        {10, MSG_PLAY_ANCHOR_LIST, "KRV_00001112", true, true},
        {11, MSG_MONEY_RANK_LIST, "KRV_00001115", true, true},
        {12, MSG_MEILI_RANK_LIST, "KRV_00001115", true, true},
        {13, MSG_QISHI_RANK_LIST, "KRV_00001115", true, true},
        {14, MSG_SHOP_INFO, "KRV_00001116", true, true},
        {15, MSG_HEARTBEAT, "KRV_00001121", false, false},
        {16, MSG_SHOP_BUY, "KRV_00001117", true, true},
        {17, MSG_BAG_INFO, "KRV_00001120", true, true},
        {18, MSG_BAG_ITEM_USE, "KRV_00001118", true, true},
        {19, MSG_GET_PROFIT, "KRV_00001122", true, false},
        {20, MSG_VIDEO_LOCK, "KRV_00001113", true, true},
        {21, MSG_GAME_CONFIG, "KRV_00001123", false, true},
        {22, MSG_CHANGE_USER_INFO, "KRV_00001124", true, false},
        {23, MSG_RAD_VIDEO, "KRV_00001125", true, true},
        {24, MSG_START_GAME_SUB_POWER, "KRV_00001126", true, true},
        {25, MSG_DECORATE_COST_LIST, "KRV_00001114", false, true},
        {26, MSG_SIGN_DATA, "KRV_00001127", true, true},
        {29, MSG_SIGN, "KRV_00001128", true, false},
        {30, MSG_OPERATOR_HOURSE, "KRV_00001129", true, true},
        {31, MSG_SEND_FLOWER, "KRV_00001130", true, true},
        {32, MSG_SPEED_UP_NEED_MONEY, "KRV_00001131", true, true},
        {33, MSG_SPEED_UP, "KRV_00001132", true, true},
        {34, MSG_GAME_OVER_CALC, "KRV_00001133", true, true},
        {35, MSG_SUB_DIAMONDS, "KRV_00001135", true, false},
        {39, MSG_VIDEO_LIST, "KRV_00001143", false, true},
        {40, MSG_FAST_REGISTER, "KRV_00001144", true, true},
        {43, MSG_SHOP_PLANE, "KRV_00001150", true, true},
        {44, MSG_SHOP_PLANE_BUY, "KRV_00001151", true, true},
        {45, MSG_SHOP_PLANE_USE, "KRV_00001152", true, true},
        {46, MSG_FRIEND_LIST, "KRV_00001136", true, true},
        {47, MSG_DEL_FRIEND, "KRV_00001139", true, true},
        {48, MSG_SEARCH_FRIEND, "KRV_00001137", true, true},
        {49, MSG_RAD_VISIT_FRIEND, "KRV_00001164", true, true},
        {50, MSG_ADD_FRIEND, "KRV_00001138", true, true},
        {51, MSG_DIR_VISIT_FRIEND, "KRV_00001165", true, true},
        {52, MSG_STEAL_MONEY, "KRV_00001166", true, true},
    };
    // Collects the ids that have a row, so the second loop can skip them.
    std::set<int> listed;
    for (const Row& r : rows) {
        listed.insert(r.id);
        EXPECT_EQ(static_cast<int>(r.id), r.number) << r.key;
        // Compares the characters; comparing the pointers would say nothing about the text.
        EXPECT_STREQ(C::getKey(r.id), r.key) << r.id;
        EXPECT_EQ(C::usesMask(r.id), r.mask) << r.id;
        EXPECT_EQ(CMessageHandleManager::getInstance()->hasHandler(r.id), r.handler) << r.id;
    }
    // Ids outside the table are unused: no key, no mask, no handler.
    for (int id = -1; id <= 60; ++id) {
        // Of the 62 ids from -1 to 60, 43 have a row and are skipped. The other 19 include gaps
        // inside the table, such as 6, 27 and 41, as well as both ends.
        if (listed.count(id)) continue;
        const auto unused = static_cast<En_Message_ID>(id);
        // The key of an unused id is an empty string and not null, so it can be compared or
        // printed without a check.
        EXPECT_STREQ(C::getKey(unused), "") << id;
        EXPECT_FALSE(C::usesMask(unused)) << id;
        EXPECT_FALSE(CMessageHandleManager::getInstance()->hasHandler(unused)) << id;
    }
}

// The searched text "1&jsonstr=x+y%" becomes "1%26jsonstr=x%2By%25". The ampersand, plus and
// percent signs are escaped, while the equals sign stays, since a form field is split at its first
// one. The braces and quotes of the JSON around it are sent as they are.
TEST(RequestBody, FormMetacharactersInPlayerTextAreEscaped) {
    // A nickname or searched id must not end the form field or turn into a space.
    EXPECT_EQ(CRequestBody::build(C::buildSearchFriendRequest(7, "1&jsonstr=x+y%")),
              "jsonstr={\"key\":\"KRV_00001137\",\"value\":{\"GMID\":\"1%26jsonstr=x%2By%25\",\"Krvos\":7}}\n");
}

TEST(RequestBody, NonAsciiTextIsWrittenAsJsonEscapes) {
    // "\xe5\xb0\x8f" is one CJK character in UTF-8.
    EXPECT_EQ(CRequestBody::build(C::buildChangeUserInfoRequest(7, "\xe5\xb0\x8f\"q", 2)),
              "jsonstr={\"key\":\"KRV_00001124\",\"value\":{\"GDER\":2,\"Krvos\":\"7\",\"NKNM\":\"\\u5c0f\\\"q\"}}\n");
}

}  // namespace
