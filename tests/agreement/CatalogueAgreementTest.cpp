// The client's message catalogue and the server's message table agree: same keys and
// ids both ways, and every field is sent in the JSON type the server reads.
#include "ServerFixture.h"

#include "net/CMessageCatalogue.h"
#include "rules/GameRules.h"

#include <functional>
#include <map>

namespace vstest {
namespace {

// The last id the client-side loop tries. A client message with a higher id would not be visited
// there, so this bound has to grow with the ids.
constexpr int kMaxMessageId = 100;

// The client's request of every message, built the way its screens build them.
using Builder = std::function<Json::Value(int krvos)>;
// Maps each message id to a function that builds its request, and both tests take their requests
// from here. Builders that ignore their argument belong to requests that are built without a user
// id. A new client message needs a row, or KeysAndIdsMatchBothWays stops at its id.
const std::map<int, Builder>& clientRequests() {
    using C = CMessageCatalogue;
    // Built on the first call and shared afterwards. The map is ordered by id, so the second test
    // sends its requests in ascending id order whatever the order of the rows.
    static const std::map<int, Builder> table = {
        {MSG_LOGIN, [](int) { return C::buildLoginRequest("nobody", "secret", "device-1"); }},
        {MSG_USER_INFO, [](int k) { return C::buildUserRequest(MSG_USER_INFO, k); }},
        {MSG_HOURSE_LIST, [](int k) { return C::buildUserRequest(MSG_HOURSE_LIST, k); }},
        {MSG_BUILD_HOURSE_INFO, [](int k) { return C::buildUserRequest(MSG_BUILD_HOURSE_INFO, k); }},
        {MSG_HOURSE_LEVEL_UP, [](int k) { return C::buildHourseLevelUpRequest(k, 1); }},
        {MSG_BUILD_HOURSE, [](int k) { return C::buildBuildHourseRequest(k, 1); }},
        {MSG_HOURSE_DECORATE, [](int k) { return C::buildHourseDecorateRequest(k, 1, 1); }},
        {MSG_PLAY_ANCHOR_LIST, [](int k) { return C::buildUserRequest(MSG_PLAY_ANCHOR_LIST, k); }},
        {MSG_MONEY_RANK_LIST, [](int k) { return C::buildRankListRequest(k, 1); }},
        {MSG_MEILI_RANK_LIST, [](int k) { return C::buildRankListRequest(k, 2); }},
        {MSG_QISHI_RANK_LIST, [](int k) { return C::buildRankListRequest(k, 3); }},
        {MSG_SHOP_INFO, [](int k) { return C::buildUserRequest(MSG_SHOP_INFO, k); }},
        {MSG_HEARTBEAT, [](int k) { return C::buildHeartbeatRequest(k, "device-1"); }},
        {MSG_SHOP_BUY, [](int k) { return C::buildShopBuyRequest(k, 2, 1); }},
        {MSG_BAG_INFO, [](int k) { return C::buildUserRequest(MSG_BAG_INFO, k); }},
        {MSG_BAG_ITEM_USE, [](int k) { return C::buildBagItemUseRequest(k, 2, 1); }},
        {MSG_GET_PROFIT, [](int) { return C::buildRoomRequest(MSG_GET_PROFIT, 1); }},
        {MSG_VIDEO_LOCK, [](int k) { return C::buildVideoLockRequest(k, 1); }},
        {MSG_GAME_CONFIG, [](int) { return C::buildGameConfigRequest(); }},
        {MSG_CHANGE_USER_INFO, [](int k) { return C::buildChangeUserInfoRequest(k, "Nina", 1); }},
        {MSG_RAD_VIDEO, [](int k) { return C::buildRadVideoRequest(k, 1, 1, 2); }},
        {MSG_START_GAME_SUB_POWER, [](int k) { return C::buildUserRequest(MSG_START_GAME_SUB_POWER, k); }},
        {MSG_DECORATE_COST_LIST, [](int k) { return C::buildUserRequest(MSG_DECORATE_COST_LIST, k); }},
        {MSG_SIGN_DATA, [](int k) { return C::buildUserRequest(MSG_SIGN_DATA, k); }},
        {MSG_SIGN, [](int k) { return C::buildUserRequest(MSG_SIGN, k); }},
        {MSG_OPERATOR_HOURSE, [](int) { return C::buildRoomRequest(MSG_OPERATOR_HOURSE, 1); }},
        {MSG_SEND_FLOWER, [](int k) { return C::buildSendFlowerRequest(k, 1); }},
        {MSG_SPEED_UP_NEED_MONEY, [](int) { return C::buildRoomRequest(MSG_SPEED_UP_NEED_MONEY, 1); }},
        {MSG_SPEED_UP, [](int) { return C::buildSpeedUpRequest(1, 3); }},
        {MSG_GAME_OVER_CALC, [](int k) { return C::buildGameOverCalcRequest(k, 100, 1, 1); }},
        {MSG_SUB_DIAMONDS, [](int k) { return C::buildSubDiamondsRequest(k, 1); }},
        {MSG_VIDEO_LIST, [](int) { return C::buildVideoListRequest(); }},
        {MSG_FAST_REGISTER, [](int) { return C::buildFastRegisterRequest("device-1"); }},
        {MSG_SHOP_PLANE, [](int k) { return C::buildUserRequest(MSG_SHOP_PLANE, k); }},
        {MSG_SHOP_PLANE_BUY, [](int k) { return C::buildPlaneRequest(MSG_SHOP_PLANE_BUY, k, 2); }},
        {MSG_SHOP_PLANE_USE, [](int k) { return C::buildPlaneRequest(MSG_SHOP_PLANE_USE, k, 1); }},
        {MSG_FRIEND_LIST, [](int k) { return C::buildFriendListRequest(k, 1, 10); }},
        {MSG_DEL_FRIEND, [](int k) { return C::buildDelFriendRequest(k, 1); }},
        {MSG_SEARCH_FRIEND, [](int k) { return C::buildSearchFriendRequest(k, "100001"); }},
        {MSG_RAD_VISIT_FRIEND, [](int k) { return C::buildUserRequest(MSG_RAD_VISIT_FRIEND, k); }},
        {MSG_ADD_FRIEND, [](int k) { return C::buildAddFriendRequest(k, 1); }},
        {MSG_DIR_VISIT_FRIEND, [](int k) { return C::buildDirVisitFriendRequest(k, 1); }},
        {MSG_STEAL_MONEY, [](int k) { return C::buildStealMoneyRequest(k, 1); }},
    };
    return table;
}

// The same member in the other JSON type: text for a number, a number for text.
Json::Value otherType(const Json::Value& v) {
    // A number keeps its value and changes only its type, 7 becoming "7", so a refusal can't be
    // due to the value. Text always becomes 1. asInt64 needs a plain number, so a field holding an
    // array or object doesn't fit here.
    return v.isString() ? Json::Value(1) : Json::Value(std::to_string(v.asInt64()));
}

// The placeholder of a request without fields ({"value": 0}), which nothing reads.
bool isPlaceholder(const Json::Value& fields, const std::string& name) {
    // The size check matters: a field named "value" that stands beside others is a real one and
    // stays under test.
    return name == "value" && fields.size() == 1;
}

using CatalogueAgreement = ServerTest;

// Compares the two tables without sending anything. The first loop goes from client ids to server
// rules, the second from server rows back to client keys, so an entry known to one side only fails
// in one of them.
TEST_F(CatalogueAgreement, KeysAndIdsMatchBothWays) {
    for (int id = 0; id <= kMaxMessageId; ++id) {
        const std::string key = CMessageCatalogue::getKey(static_cast<En_Message_ID>(id));
        // An empty key means that the client has no message with this id; gaps in the numbering
        // are allowed.
        if (key.empty()) continue;
        SCOPED_TRACE("client id " + std::to_string(id) + " " + key);
        // This has to be an ASSERT, because at() on the next line would throw for an absent id.
        ASSERT_TRUE(clientRequests().count(id)) << "no request of this message in the test's table";
        // 7 is just some user id. The request is only inspected, so no such player has to exist.
        const Json::Value request = clientRequests().at(id)(7);
        EXPECT_EQ(request["key"].asString(), key);
        // find gets the fields as well as the key, so the request as a whole must lead back to the
        // id it was built for, which the check of rule->id confirms.
        const vs::MessageRule* rule = vs::GameRules::find(key, request["value"]);
        ASSERT_NE(rule, nullptr) << "the server does not know the key";
        EXPECT_EQ(rule->id, id);

        // "Krvos" in the JSON type the server's table declares.
        const Json::Value& fields = request["value"];
        // fields is const, so reading an absent "Krvos" yields a null value and adds nothing. Null
        // is neither text nor integer, so a request that lacks the field fails in the typed cases,
        // while None demands that it is absent.
        switch (rule->krvos) {
            case vs::KrvosKind::None: EXPECT_FALSE(fields.isMember("Krvos")); break;
            case vs::KrvosKind::Text:
            case vs::KrvosKind::AnyUser: EXPECT_TRUE(fields["Krvos"].isString()); break;
            case vs::KrvosKind::Integer: EXPECT_TRUE(fields["Krvos"].isInt()); break;
        }
    }
    // Walks the server's own rows, so this direction is not limited by kMaxMessageId. EXPECT_STREQ
    // compares the characters, not the pointers.
    for (const vs::MessageRule& row : vs::GameRules::catalogue()) {
        SCOPED_TRACE("server id " + std::to_string(row.id));
        EXPECT_STREQ(CMessageCatalogue::getKey(static_cast<En_Message_ID>(row.id)), row.key);
    }
}

// Sent as the client sends it, no request is refused as malformed, so the server reads
// nothing the client leaves out; each field taken away or sent in the other JSON type is
// refused as malformed, so the server reads every field the client sends, in that type.
TEST_F(CatalogueAgreement, EveryFieldIsReadInTheTypeTheClientSends) {
    const std::string badRequest = "KRV_ERROR_1001";
    // One player serves the whole table, so what an earlier request changes is still in place for
    // the later ones.
    Player p = newPlayer("device-1");
    for (const auto& [id, build] : clientRequests()) {
        const Json::Value request = build(static_cast<int>(p.id));
        const std::string key = request["key"].asString();
        const Json::Value& fields = request["value"];
        SCOPED_TRACE("id " + std::to_string(id) + " " + key);
        Json::Value a = call(key, fields, p.cookie);
        // Only the malformed-request key counts as a failure. Other refusals are fine, since the
        // fixed ids and amounts in the table need not suit this player.
        EXPECT_NE(a["ReturnKey"].asString(), badRequest) << "as the client sends it";
        // These two requests deal with sessions themselves, and the fast registration names this
        // player's own device. Logging in again lets the calls below reach the field checks with a
        // valid session.
        if (id == MSG_LOGIN || id == MSG_FAST_REGISTER) login(p, p.device);  // keep the session

        for (const auto& name : fields.getMemberNames()) {
            // Taking away or retyping the placeholder would not be refused, so it must not be put
            // to the test.
            if (isPlaceholder(fields, name)) continue;
            // Each copy differs from the client's request in exactly one field, so a refusal
            // points to that field.
            Json::Value without = fields;
            without.removeMember(name);
            Json::Value retyped = fields;
            retyped[name] = otherType(fields[name]);
            // The answer must be the malformed-request key itself; another refusal would mean that
            // the server got past the field without checking it. EXPECT lets the loop go on, so
            // one run reports all fields that disagree.
            EXPECT_EQ(call(key, without, p.cookie)["ReturnKey"].asString(), badRequest) << name << " left out";
            EXPECT_EQ(call(key, retyped, p.cookie)["ReturnKey"].asString(), badRequest) << name << " retyped";
        }
    }
}

}  // namespace
}  // namespace vstest
