/*
 * Throws badly shaped JSON at the message handlers and checks that nothing escapes as an exception
 * and that the damage stays within the record belonging to the message id. The sweep fills the
 * store, snapshots it, handles one shape, copies back the records that id may write, and then
 * demands that everything else equals the snapshot. The remaining cases state the rule behind
 * this: a member of the wrong kind or out of range reads as zero or as an empty string, while its
 * neighbours are still read normally.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "NetFixture.h"
#include "net/CJsonField.h"
#include "net/CMessageHandleManager.h"

namespace {

using namespace nettest;
using MalformedTest = StoreTest;

// A store with something in every record, so a stray write shows.
void fillStore() {
    dispatch(MSG_LOGIN, R"({"Krvos":1001})");
    dispatch(MSG_USER_INFO, R"({"ScoreValue":10,"NickName":"Ann","GameID":5})");
    // Room 0 is here on purpose. An unreadable or missing RoomId reads as 0, so a malformed house
    // update can actually match a row and go through the overwrite path instead of stopping at an
    // unknown room.
    dispatch(MSG_HOURSE_LIST, R"([{"RoomId":31,"RoomName":"a"},{"RoomId":0,"RoomName":"zero"}])");
    dispatch(MSG_BUILD_HOURSE_INFO, R"({"RoomUnlockLevelId":3,"UnlockMoneyType":2,"UnlockMoney":5.5})");
    dispatch(MSG_PLAY_ANCHOR_LIST, R"([{"AnchorId":4,"AnchorName":"Mei"}])");
    for (En_Message_ID id : {MSG_MONEY_RANK_LIST, MSG_MEILI_RANK_LIST, MSG_QISHI_RANK_LIST})
        dispatch(id, R"({"UserNober":3,"list":[{"UserID":9,"NickName":"Bo"}]})");
    dispatch(MSG_SHOP_INFO, R"([{"MallId":5}])");
    dispatch(MSG_BAG_INFO, R"([{"MallId":5,"PropCount":2}])");
    dispatch(MSG_VIDEO_LOCK, R"([{"AnchorVideoId":1,"UnlockSte":1}])");
    dispatch(MSG_GAME_CONFIG, R"([{"ConfigId":12,"ConfigTime":50},{"ConfigId":2,"ConfigTime":3600}])");
    dispatch(MSG_RAD_VIDEO, R"({"AnchorVideoId":77,"AnchorVideoUrl":"v.mp4"})");
    dispatch(MSG_DECORATE_COST_LIST, R"([{"RoomTypeId":1,"RenovationMoney":9}])");
    // Equal times make bSignToday true, so a handler that wrongly resets the flag is noticed.
    dispatch(MSG_SIGN_DATA, R"({"SignNumber":3,"SignLastTime":1705320000,"ServerTime":1705320000,"dayList":[{"DayId":1}]})");
    dispatch(MSG_SEND_FLOWER, R"({"Intimacy":5})");
    dispatch(MSG_SPEED_UP_NEED_MONEY, R"({"DisnValue":12})");
    // This handler appends, so fillStore gives the same contents each time only when it runs on a
    // store that has just been reset.
    dispatch(MSG_VIDEO_LIST, R"([{"AnchorVideoUrl":"a.mp4"}])");
    dispatch(MSG_SHOP_PLANE, R"([{"PlaneId":3}])");
    dispatch(MSG_FRIEND_LIST, R"([{"FriendsId":1,"FUserId":9}])");
    dispatch(MSG_SEARCH_FRIEND, R"({"UserId":9})");
    dispatch(MSG_DIR_VISIT_FRIEND, R"({"FUserId":10,"IsFriend":1})");
    dispatch(MSG_STEAL_MONEY, R"({"StealValue":345})");
    *store()->getGuid() = "G-1";
    *store()->getCurHourseBet() = 500;
    // The guid, the current bet and this flag are set directly instead of through a message. No
    // entry in ownRecords copies them back, so a change to any of them fails the sweep for every
    // id.
    store()->setFlagBackRankAndFriend(2);
}

// Copies back what an answer of this id may legitimately write.
using Restore = std::function<void(CDataManager& now, CDataManager& was)>;

// Maps a message id to the step that undoes its permitted writes. An id without an entry is
// allowed no change at all, so a new handler that stores something needs an entry here, and one
// that copies too much back would hide stray writes.
std::map<int, Restore> ownRecords() {
    // Six ids work on the same house list, so they share this one restore step.
    auto houses = [](CDataManager& n, CDataManager& w) { *n.getHourseListData() = *w.getHourseListData(); };
    auto visit = [](CDataManager& n, CDataManager& w) { *n.getRadFriendInfoData() = *w.getRadFriendInfoData(); };
    return {
        {MSG_LOGIN, [](CDataManager& n, CDataManager& w) { n.getUserInfoData()->UserID = w.getUserInfoData()->UserID; }},
        {MSG_USER_INFO, [](CDataManager& n, CDataManager& w) {
             // Keeps the id found after the answer while the other fields are taken from the
             // snapshot. If the answer changed 1001 to something else, that change survives the
             // restore and fails the comparison.
             const int id = n.getUserInfoData()->UserID;
             *n.getUserInfoData() = *w.getUserInfoData();
             n.getUserInfoData()->UserID = id;  // id 3 must not touch the user id: compared below
         }},
        {MSG_HOURSE_LIST, houses}, {MSG_HOURSE_LEVEL_UP, houses}, {MSG_BUILD_HOURSE, houses},
        {MSG_HOURSE_DECORATE, houses}, {MSG_OPERATOR_HOURSE, houses}, {MSG_SPEED_UP, houses},
        {MSG_BUILD_HOURSE_INFO, [](CDataManager& n, CDataManager& w) { *n.getBuildHourseInfo() = *w.getBuildHourseInfo(); }},
        {MSG_PLAY_ANCHOR_LIST, [](CDataManager& n, CDataManager& w) { *n.getPlayAnchorListData() = *w.getPlayAnchorListData(); }},
        {MSG_MONEY_RANK_LIST, [](CDataManager& n, CDataManager& w) {
             *n.getMoneyRankListData() = *w.getMoneyRankListData();
             *n.getMyMoneyRank() = *w.getMyMoneyRank();
         }},
        {MSG_MEILI_RANK_LIST, [](CDataManager& n, CDataManager& w) {
             *n.getMeiliRankListData() = *w.getMeiliRankListData();
             *n.getMyMeiliRank() = *w.getMyMeiliRank();
         }},
        {MSG_QISHI_RANK_LIST, [](CDataManager& n, CDataManager& w) {
             *n.getQishiRankListData() = *w.getQishiRankListData();
             *n.getMyQishiRank() = *w.getMyQishiRank();
         }},
        {MSG_SHOP_INFO, [](CDataManager& n, CDataManager& w) { *n.getShopData() = *w.getShopData(); }},
        {MSG_BAG_INFO, [](CDataManager& n, CDataManager& w) { *n.getBagData() = *w.getBagData(); }},
        {MSG_VIDEO_LOCK, [](CDataManager& n, CDataManager& w) { *n.getVideoLockData() = *w.getVideoLockData(); }},
        {MSG_GAME_CONFIG, [](CDataManager& n, CDataManager& w) { *n.getGameConfigData() = *w.getGameConfigData(); }},
        {MSG_RAD_VIDEO, [](CDataManager& n, CDataManager& w) { *n.getRadVideoData() = *w.getRadVideoData(); }},
        {MSG_DECORATE_COST_LIST, [](CDataManager& n, CDataManager& w) { *n.getDecorateCostList() = *w.getDecorateCostList(); }},
        {MSG_SIGN_DATA, [](CDataManager& n, CDataManager& w) {
             *n.getSignData() = *w.getSignData();
             *n.getSignInfo() = *w.getSignInfo();
         }},
        {MSG_SEND_FLOWER, [](CDataManager& n, CDataManager& w) { *n.getSendFlowerData() = *w.getSendFlowerData(); }},
        {MSG_SPEED_UP_NEED_MONEY, [](CDataManager& n, CDataManager& w) { *n.getSpeedUpNeedMoney() = *w.getSpeedUpNeedMoney(); }},
        {MSG_VIDEO_LIST, [](CDataManager& n, CDataManager& w) { *n.getVideoList() = *w.getVideoList(); }},
        {MSG_SHOP_PLANE, [](CDataManager& n, CDataManager& w) { *n.getPlaneList() = *w.getPlaneList(); }},
        {MSG_FRIEND_LIST, [](CDataManager& n, CDataManager& w) { *n.getFriendCellData() = *w.getFriendCellData(); }},
        {MSG_SEARCH_FRIEND, [](CDataManager& n, CDataManager& w) { *n.getSearchFriendCellData() = *w.getSearchFriendCellData(); }},
        {MSG_RAD_VISIT_FRIEND, visit}, {MSG_DIR_VISIT_FRIEND, visit},
        {MSG_STEAL_MONEY, [](CDataManager& n, CDataManager& w) { *n.getStealMoneyValue() = *w.getStealMoneyValue(); }},
    };
}

// Wraps a 1 in the given brackets: depth 2 with square brackets gives [[1]], and with the list
// opener it gives {"list":{"list":1}}.
std::string nested(int depth, const char* open, const char* close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// Every member a handler reads, given a value of the wrong kind.
std::string allMembersAs(const std::string& v) {
    static const char* names[] = {
        "Krvos", "UserID", "ScoreValue", "DiamondsValue", "PerVitaltNumber", "NickName", "GameID", "RoomId",
        "RoomUnlockLevelId", "OperMoney", "RoomProfit", "ConditionMoney", "RoomName", "UnlockMoney", "UserNober",
        "list", "UnlockSte", "ConfigId", "ConfigTime", "AnchorVideoUrl", "SignNumber", "SignLastTime", "ServerTime",
        "dayList", "DisnValue", "LogonName", "LogonPwd", "UserId", "FUserId", "StealValue", "Intimacy"};
    std::string s = "{";
    // The text starts as a lone brace of length 1, so the size test leaves out the comma before
    // the first member and puts one before each later one.
    for (const char* n : names) s += std::string(s.size() > 1 ? "," : "") + "\"" + n + "\":" + v;
    return s + "}";
}

std::vector<std::string> shapes() {
    // All of these are well-formed JSON, because the aim is to reach the handlers and not to test
    // the parser. They cover bare scalars at the root, containers where a scalar belongs, numbers
    // beyond the integer ranges and deep nesting.
    std::vector<std::string> s = {
        "null", "true", "0", "-1", "1e308", "-1e308", "18446744073709551615", "-9223372036854775808", "3.5",
        "\"text\"", "\"\"", "[]", "{}", "[null]", "[1,\"a\",true,[],{}]", "[[{\"RoomId\":31}]]",
        R"({"RoomId":"31","RoomName":31})", R"({"list":{"UserID":1},"dayList":"x","UserNober":"1"})",
        R"({"list":[1,2,[3]],"dayList":[null,"d"]})", R"([{"ConfigId":"2","ConfigTime":1},{"ConfigId":2,"ConfigTime":[1]}])",
        R"({"RoomId":31,"RoomProfit":1e300,"OperMoney":-1e300,"ConditionMoney":4294967296})",
        R"({"SignLastTime":1e300,"ServerTime":-9223372036854775808})",
        nested(200, "[", "]"), nested(200, "{\"list\":", "}"),
    };
    for (const char* v : {"null", "\"s\"", "1e300", "[]", "{}", "true", "-0.5"}) {
        s.push_back(allMembersAs(v));
        // The array form is needed for handlers that expect a list, as they would not look at the
        // members of a single object at the root.
        s.push_back("[" + allMembersAs(v) + "," + allMembersAs(v) + "]");
    }
    return s;
}

TEST_F(MalformedTest, EveryShapeToEveryIdTouchesOnlyItsOwnRecord) {
    const std::map<int, Restore> own = ownRecords();
    // There are 24 fixed shapes and 14 from the loop over member values, 38 in all. With 61 ids
    // each, that makes 2318 handled messages, each starting from a freshly filled store.
    for (const std::string& shape : shapes()) {
        Json::Value body;
        Json::Reader reader;
        bool parsed = false;
        try {
            // Should the reader throw, parsed stays false and the assertion below names the shape,
            // so a bad test input is not mistaken for a handler fault.
            parsed = reader.parse(shape, body);
        } catch (...) {
        }
        ASSERT_TRUE(parsed) << shape.substr(0, 60);
        // Counts through plain numbers rather than named ids, so values without a handler, such as
        // 6, are covered too.
        for (int id = 0; id <= 60; ++id) {
            store()->reset();
            fillStore();
            CDataManager before = *store();
            // Each id gets its own copy of the parsed shape. Reading a missing member through a
            // non-const Json::Value inserts a null, so a shared body could change from one id to
            // the next.
            Json::Value copy = body;
            EXPECT_NO_THROW(CMessageHandleManager::getInstance()->onHandleMessage(copy, static_cast<En_Message_ID>(id)));
            CDataManager after = *store();
            auto it = own.find(id);
            // Works on the copy named after, not on the store. For ids without an entry nothing is
            // copied back and the two snapshots must match as they are.
            if (it != own.end()) it->second(after, before);
            EXPECT_TRUE(after == before) << "id " << id << " shape " << shape.substr(0, 60);
        }
    }
}

TEST_F(MalformedTest, WrongTypedMembersReadAsZeroAndTheRestStillReads) {
    dispatch(MSG_HOURSE_LIST, R"([{"RoomId":"31","RoomLevelNumber":4,"RoomName":7,"OperMoney":"9","RoomProfit":null,
        "BeginTime":1e300,"LimitMoney":[600],"PoolID":{"v":1},"IndexMagnification":true,"ConditionMoney":12.9},
        "not a house", 5])");
    const auto& list = *store()->getHourseListData();
    // The string and the number in the array are not skipped. Each becomes a row of zeros, so
    // positions in the list still match positions in the answer.
    ASSERT_EQ(list.size(), 3u);
    const stHourseInfo& h = list[0];
    EXPECT_EQ(h.RoomId, 0);
    EXPECT_EQ(h.RoomLevelNumber, 4);
    EXPECT_EQ(h.RoomName, "");
    EXPECT_EQ(h.OperMoney, 0);
    EXPECT_EQ(h.RoomProfit, 0);
    EXPECT_EQ(h.BeginTime, 0);
    EXPECT_EQ(h.LimitMoney, 0);
    EXPECT_EQ(h.PoolID, 0);
    // A boolean does not count as a number here: true gives 0, not 1.
    EXPECT_EQ(h.IndexMagnification, 0);
    EXPECT_EQ(h.ConditionMoney, 12);
    EXPECT_EQ(list[1].RoomId, 0);  // a non-object element is an empty object
    // Zero rather than the record's own default of 1, which shows that the row was written from an
    // empty object and not left as constructed.
    EXPECT_EQ(list[1].RoomUnlockLevelId, 0);
}

TEST(JsonField, NumbersOutOfTheFieldsRangeReadAsZero) {
    // The values sit at the edges of the ranges: neg is one below the smallest 32-bit int, max is
    // the largest one, and u64 is the largest unsigned 64-bit number.
    Json::Value o = parse(R"({"big":4294967296,"neg":-2147483649,"max":2147483647,"u64":18446744073709551615,
        "r":-7.9,"huge":1e300,"i64":-9223372036854775808,"m":9007199254740993})");
    EXPECT_EQ(CJsonField::getInt(o, "big"), 0);
    EXPECT_EQ(CJsonField::getInt(o, "neg"), 0);
    EXPECT_EQ(CJsonField::getInt(o, "max"), 2147483647);
    EXPECT_EQ(CJsonField::getInt(o, "r"), -7);  // an int field truncates, as the typed reader does
    // The same -7.9 gives -7 as an int field but -8 as money, because money is floored. The two
    // readers are therefore not interchangeable for negative amounts.
    EXPECT_EQ(CJsonField::getMoney(o, "r"), -8);
    EXPECT_EQ(CJsonField::getInt64(o, "big"), 4294967296LL);
    // Reinterpreting these bits as signed would give -1. The value does not fit in an int64, so 0
    // is expected.
    EXPECT_EQ(CJsonField::getInt64(o, "u64"), 0);
    EXPECT_EQ(CJsonField::getMoney64(o, "huge"), 0);
    EXPECT_EQ(CJsonField::getMoney64(o, "i64"), INT64_MIN);
    // This is 2^53 + 1, the first whole number that a double cannot hold. A detour through double
    // would return 9007199254740992.
    EXPECT_EQ(CJsonField::getMoney64(o, "m"), 9007199254740993LL);  // integers are not squeezed through double
    EXPECT_EQ(CJsonField::getMoney(o, "big"), 0);
    // The root is an array here and a string below, so there is no member to look up. The readers
    // must return their zero value instead of passing on the error that jsoncpp raises for a name
    // lookup on a non-object.
    EXPECT_EQ(CJsonField::getInt(parse("[1]"), "x"), 0);
    EXPECT_EQ(CJsonField::getString(parse("\"s\""), "x"), "");
}

}  // namespace
