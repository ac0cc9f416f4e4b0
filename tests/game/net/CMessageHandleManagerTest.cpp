/*
 * Sends JSON answers through dispatch() and then reads the CDataManager behind store() to see
 * which records each message id changed. Most answers replace their record or list, while
 * build-house and video-list answers add to theirs, and house updates look for an existing row by
 * RoomId. Several cases dispatch more than once on purpose, so the later checks depend on what the
 * earlier answers left behind. Fast registration is the exception in where its data goes: it ends
 * up in the credential store and leaves the CDataManager as it was. The last case needs no
 * dispatch and checks the plain records themselves.
 */
#include <string>

#include <gtest/gtest.h>

#include "NetFixture.h"
#include "net/CMessageHandleManager.h"

namespace {

using namespace nettest;
using DispatchTest = StoreTest;

// The numbers are chosen to expose conversions. ConditionMoney 80.9 must become 80 and RoomProfit
// 99.99 must become 99, so rounding to nearest would fail. OperMoney 12345678901.7 is larger than
// a 32-bit int can hold, so it also proves that this field keeps its 64-bit width.
const char* kHouse31 = R"({"RoomId":31,"RoomUnlockLevelId":2,"RoomTypeNumber":3,"RoomLevelNumber":4,
  "BeginTime":1700000000,"ServerTime":1700000100,"IndexMagnification":5,"LimitMoney":600,"PoolID":7,
  "ConditionMoney":80.9,"OperationType":1,"OperationEndTime":1700000900,"OperMoney":12345678901.7,
  "RoomProfit":99.99,"PoolOfMoneyState":1,"RoomName":"Villa"})";

TEST_F(DispatchTest, LoginAndUserInfoFillThePlayer) {
    dispatch(MSG_LOGIN, R"({"Krvos":1001})");
    // UserID 5 is sent as a decoy: the player already has 1001 from the login answer, and that
    // value has to survive. ScoreValue and DiamondsValue carry fractions that must be dropped,
    // 1234.9 to 1234 and 56.2 to 56.
    dispatch(MSG_USER_INFO, R"({"UserID":5,"ScoreValue":1234.9,"DiamondsValue":56.2,"PerVitaltNumber":8,
        "Gender":1,"KnightValueNumber":9,"NickName":"Ann","CustomFaceVer":"f/1.png","PlaneImg":"p.png","GameID":100023})");
    const stUserInfoData& u = *store()->getUserInfoData();
    EXPECT_EQ(u.UserID, 1001);  // only the login answer sets the id
    EXPECT_EQ(u.ScoreValue, 1234);
    EXPECT_EQ(u.DiamondsValue, 56);
    EXPECT_EQ(u.PerVitaltNumber, 8);
    EXPECT_EQ(u.Gender, 1);
    EXPECT_EQ(u.KnightValueNumber, 9);
    EXPECT_EQ(u.NickName, "Ann");
    EXPECT_EQ(u.CustomFaceVer, "f/1.png");
    EXPECT_EQ(u.PlaneImg, "p.png");
    EXPECT_EQ(u.GameID, 100023);
}

TEST_F(DispatchTest, HouseListReplacesAndFloorsMoney) {
    // Five blank rows are planted first. If the handler appended instead of replacing, the list
    // would end with seven rows rather than two.
    store()->getHourseListData()->resize(5);
    // The second house gives just two members. Its profit of -0.5 separates the two ways of
    // dropping a fraction: truncation would give 0, floor gives -1.
    dispatch(MSG_HOURSE_LIST, std::string("[") + kHouse31 + R"(,{"RoomId":32,"RoomProfit":-0.5}])");
    const auto& list = *store()->getHourseListData();
    // This must be an ASSERT, because list[0] and list[1] are read below and would be out of
    // bounds on a shorter list.
    ASSERT_EQ(list.size(), 2u);
    const stHourseInfo& h = list[0];
    EXPECT_EQ(h.RoomId, 31);
    EXPECT_EQ(h.RoomUnlockLevelId, 2);
    EXPECT_EQ(h.RoomTypeNumber, 3);
    EXPECT_EQ(h.RoomLevelNumber, 4);
    EXPECT_EQ(h.BeginTime, 1700000000);
    EXPECT_EQ(h.ServerTime, 1700000100);
    EXPECT_EQ(h.IndexMagnification, 5);
    EXPECT_EQ(h.LimitMoney, 600);
    EXPECT_EQ(h.PoolID, 7);
    EXPECT_EQ(h.ConditionMoney, 80);
    EXPECT_EQ(h.OperationType, 1);
    EXPECT_EQ(h.OperationEndTime, 1700000900);
    EXPECT_EQ(h.OperMoney, 12345678901LL);
    EXPECT_EQ(h.RoomProfit, 99);
    EXPECT_EQ(h.PoolOfMoneyState, 1);
    EXPECT_EQ(h.RoomName, "Villa");
    EXPECT_EQ(list[1].RoomId, 32);
    EXPECT_EQ(list[1].RoomProfit, -1);  // floor, not truncation
}

// Level-up, decorate, operate and speed-up all share one rule: find the row whose RoomId matches,
// overwrite it in place and leave the list length alone. Building a house is the one id here that
// makes the list longer.
TEST_F(DispatchTest, HouseUpdatesByRoomIdAndAppend) {
    dispatch(MSG_HOURSE_LIST, R"([{"RoomId":30,"RoomName":"a"},{"RoomId":31,"RoomName":"b"}])");
    const En_Message_ID updates[] = {MSG_HOURSE_LEVEL_UP, MSG_HOURSE_DECORATE, MSG_OPERATOR_HOURSE, MSG_SPEED_UP};
    for (En_Message_ID id : updates) {
        // The message id doubles as the level number, so each round expects its own value and a
        // row left over from the previous round cannot pass by accident.
        dispatch(id, R"({"RoomId":31,"RoomLevelNumber":)" + std::to_string(id) + R"(,"RoomName":"up"})");
        const auto& list = *store()->getHourseListData();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].RoomName, "a") << id;
        EXPECT_EQ(list[1].RoomLevelNumber, static_cast<int>(id));
        EXPECT_EQ(list[1].RoomName, "up");
        // A new stHourseInfo starts with RoomUnlockLevelId 1, so the 0 shows that the handler
        // writes a missing member as 0 instead of keeping the default or the old value.
        EXPECT_EQ(list[1].RoomUnlockLevelId, 0) << "all fields are overwritten, missing ones with 0";

        // A full copy, not a reference: list refers to the live vector, so comparing against it
        // after the next dispatch would compare the store with itself.
        const auto before = list;
        dispatch(id, R"({"RoomId":99,"RoomName":"ghost"})");
        EXPECT_EQ(*store()->getHourseListData(), before) << "unknown room id changes nothing, id " << id;
    }
    // The list still holds rooms 30 and 31 from the top of the test. Two builds bring it to four,
    // with the new rows at the end in order of arrival.
    dispatch(MSG_BUILD_HOURSE, R"({"RoomId":40,"RoomName":"new"})");
    dispatch(MSG_BUILD_HOURSE, R"({"RoomId":41})");
    const auto& list = *store()->getHourseListData();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2].RoomName, "new");
    EXPECT_EQ(list[3].RoomId, 41);
}

TEST_F(DispatchTest, SingleRecords) {
    // UnlockMoney is held as a double, unlike the house money fields, which are floored to whole
    // numbers. The value 1500.75 has an exact binary form, so any difference would come from the
    // handler.
    dispatch(MSG_BUILD_HOURSE_INFO, R"({"RoomUnlockLevelId":3,"UnlockMoneyType":2,"UnlockMoney":1500.75})");
    EXPECT_EQ(store()->getBuildHourseInfo()->RoomUnlockLevelId, 3);
    EXPECT_EQ(store()->getBuildHourseInfo()->UnlockMoneyType, 2);
    EXPECT_DOUBLE_EQ(store()->getBuildHourseInfo()->UnlockMoney, 1500.75);  // kept unrounded

    dispatch(MSG_RAD_VIDEO, R"({"AnchorVideoId":77,"AnchorVideoTitle":"t","AnchorVideoUrl":"v/77.mp4",
        "NeedIntimacy":30,"HaveIntimacy":12,"UnlockSte":0})");
    const stRadVideoData& r = *store()->getRadVideoData();
    EXPECT_EQ(r.AnchorVideoId, 77);
    EXPECT_EQ(r.AnchorVideoTitle, "t");
    EXPECT_EQ(r.AnchorVideoUrl, "v/77.mp4");
    EXPECT_EQ(r.NeedIntimacy, 30);
    EXPECT_EQ(r.HaveIntimacy, 12);
    EXPECT_EQ(r.UnlockSte, 0);

    dispatch(MSG_SEND_FLOWER, R"({"KnightValueNumber":1,"PresentNumber":2,"MakeKnight":3,"RecvKnight":4,"Intimacy":5})");
    const stSendFlowerData& f = *store()->getSendFlowerData();
    EXPECT_EQ(f.KnightValueNumber, 1);
    EXPECT_EQ(f.PresentNumber, 2);
    EXPECT_EQ(f.MakeKnight, 3);
    EXPECT_EQ(f.RecvKnight, 4);
    EXPECT_EQ(f.Intimacy, 5);

    dispatch(MSG_SPEED_UP_NEED_MONEY, R"({"DisnValue":12})");
    EXPECT_EQ(*store()->getSpeedUpNeedMoney(), 12);
    dispatch(MSG_STEAL_MONEY, R"({"StealValue":345})");
    EXPECT_EQ(*store()->getStealMoneyValue(), 345);

    // Both visit ids write to the same record. The second answer must therefore replace friend 9
    // with friend 10, including the IsFriend flag, which goes from 0 to 1.
    dispatch(MSG_RAD_VISIT_FRIEND, R"({"FUserId":9,"FNickName":"Bo","FCustomFaceVer":"b.png","IsFriend":0})");
    EXPECT_EQ(store()->getRadFriendInfoData()->FUserId, 9);
    EXPECT_EQ(store()->getRadFriendInfoData()->FNickName, "Bo");
    dispatch(MSG_DIR_VISIT_FRIEND, R"({"FUserId":10,"FNickName":"Cy","FCustomFaceVer":"c.png","IsFriend":1})");
    const stRadFriendInfoData& v = *store()->getRadFriendInfoData();
    EXPECT_EQ(v.FUserId, 10);
    EXPECT_EQ(v.FNickName, "Cy");
    EXPECT_EQ(v.FCustomFaceVer, "c.png");
    EXPECT_EQ(v.IsFriend, 1);
}

// Each of these answers is a bare JSON array that becomes the whole new list, one row per element.
// The size is asserted before at(0) is used, so that a missing row is reported as a wrong count
// rather than as an out_of_range exception.
TEST_F(DispatchTest, ReplacedLists) {
    dispatch(MSG_PLAY_ANCHOR_LIST, R"([{"AnchorId":4,"AnchorBirthday":19990101,"AnchorWeight":48,"AnchorHeight":168,
        "IntimacyValue":20,"IntimacyLevelId":2,"KnightValueNumber":3,"PresentNumber":11,"AnchorName":"Mei",
        "AnchorAllImg":"all.png","AnchorXz":"Leo","AnchorBloodType":"A","AnchorBust":"86","AnchorWaist":"60",
        "AnchorHip":"88","AnchorVideoUrl":"v.mp4","KnightValueIcon":"k.png","PresentValueIcon":"p.png",
        "KnightValueTitle":"kt","PresentValueTitle":"pt"}])");
    ASSERT_EQ(store()->getPlayAnchorListData()->size(), 1u);
    const stPlayAnchorInfo& a = store()->getPlayAnchorListData()->at(0);
    EXPECT_EQ(a.AnchorId, 4);
    EXPECT_EQ(a.AnchorBirthday, 19990101);
    EXPECT_EQ(a.AnchorWeight, 48);
    EXPECT_EQ(a.AnchorHeight, 168);
    EXPECT_EQ(a.IntimacyValue, 20);
    EXPECT_EQ(a.IntimacyLevelId, 2);
    EXPECT_EQ(a.KnightValueNumber, 3);
    EXPECT_EQ(a.PresentNumber, 11);
    EXPECT_EQ(a.AnchorName, "Mei");
    EXPECT_EQ(a.AnchorAllImg, "all.png");
    EXPECT_EQ(a.AnchorXz, "Leo");
    EXPECT_EQ(a.AnchorBloodType, "A");
    EXPECT_EQ(a.AnchorBust, "86");
    EXPECT_EQ(a.AnchorWaist, "60");
    EXPECT_EQ(a.AnchorHip, "88");
    EXPECT_EQ(a.AnchorVideoUrl, "v.mp4");
    EXPECT_EQ(a.KnightValueIcon, "k.png");
    EXPECT_EQ(a.PresentValueIcon, "p.png");
    EXPECT_EQ(a.KnightValueTitle, "kt");
    EXPECT_EQ(a.PresentValueTitle, "pt");

    // The second item has only a MallId. An element with missing members still takes a row and
    // keeps its place in the list.
    dispatch(MSG_SHOP_INFO, R"([{"MallId":5,"ProductName":"Rose","Description":"d","ProductImg":"r.png",
        "ProductMoneyType":2,"ProductMoney":30},{"MallId":6}])");
    ASSERT_EQ(store()->getShopData()->size(), 2u);
    const stShopCellData& s = store()->getShopData()->at(0);
    EXPECT_EQ(s.MallId, 5);
    EXPECT_EQ(s.ProductName, "Rose");
    EXPECT_EQ(s.Description, "d");
    EXPECT_EQ(s.ProductImg, "r.png");
    EXPECT_EQ(s.ProductMoneyType, 2);
    EXPECT_EQ(s.ProductMoney, 30);
    EXPECT_EQ(store()->getShopData()->at(1).MallId, 6);

    dispatch(MSG_BAG_INFO, R"([{"MallId":5,"PropCount":3,"ProductName":"Rose","Description":"d","ProductImg":"r.png",
        "MakeArea":1,"MakeAnthorPresentNumber":2,"RecvAnthorPresentNumber":3,"MakeAnchorKnightValueNumber":4,
        "RecvAnchorKnightValueNumber":5,"MakeAuthorScoreValue":6,"MakeAuthorPerVitaltNumber":7}])");
    ASSERT_EQ(store()->getBagData()->size(), 1u);
    const stBagCellData& b = store()->getBagData()->at(0);
    EXPECT_EQ(b.MallId, 5);
    EXPECT_EQ(b.PropCount, 3);
    EXPECT_EQ(b.ProductName, "Rose");
    EXPECT_EQ(b.Description, "d");
    EXPECT_EQ(b.ProductImg, "r.png");
    EXPECT_EQ(b.MakeArea, 1);
    EXPECT_EQ(b.MakeAnthorPresentNumber, 2);
    EXPECT_EQ(b.RecvAnthorPresentNumber, 3);
    EXPECT_EQ(b.MakeAnchorKnightValueNumber, 4);
    EXPECT_EQ(b.RecvAnchorKnightValueNumber, 5);
    EXPECT_EQ(b.MakeAuthorScoreValue, 6);
    EXPECT_EQ(b.MakeAuthorPerVitaltNumber, 7);

    // RenovationMoney follows the whole-number rule for money: 2500.9 is stored as 2500.
    dispatch(MSG_DECORATE_COST_LIST, R"([{"RoomTypeId":1,"RoomLevelNumber":2,"RoomTypeNumber":3,
        "RenovationMoneyType":1,"RenovationMoney":2500.9,"RenovationVitality":4}])");
    ASSERT_EQ(store()->getDecorateCostList()->size(), 1u);
    const stDecorateCost& d = store()->getDecorateCostList()->at(0);
    EXPECT_EQ(d.RoomTypeId, 1);
    EXPECT_EQ(d.RoomLevelNumber, 2);
    EXPECT_EQ(d.RoomTypeNumber, 3);
    EXPECT_EQ(d.RenovationMoneyType, 1);
    EXPECT_EQ(d.RenovationMoney, 2500);
    EXPECT_EQ(d.RenovationVitality, 4);

    dispatch(MSG_SHOP_PLANE, R"([{"PlaneId":3,"PlaneDiamondsValue":200,"IsBuy":1,"InUse":0,"PlaneTitle":"Jet","PlaneImg":"j.png"}])");
    ASSERT_EQ(store()->getPlaneList()->size(), 1u);
    const stPlaneData& p = store()->getPlaneList()->at(0);
    EXPECT_EQ(p.PlaneId, 3);
    EXPECT_EQ(p.PlaneDiamondsValue, 200);
    EXPECT_EQ(p.IsBuy, 1);
    EXPECT_EQ(p.InUse, 0);
    EXPECT_EQ(p.PlaneTitle, "Jet");
    EXPECT_EQ(p.PlaneImg, "j.png");

    dispatch(MSG_FRIEND_LIST, R"([{"FriendsId":1,"FUserId":9,"CustomFaceVer":"c","NickName":"Bo",
        "KnightValueNumber":2,"PresentNumber":3,"TotalNum":13},{"FriendsId":2,"FUserId":10,"TotalNum":13}])");
    ASSERT_EQ(store()->getFriendCellData()->size(), 2u);
    const stFriendCellData& fr = store()->getFriendCellData()->at(0);
    EXPECT_EQ(fr.FriendsId, 1);
    EXPECT_EQ(fr.FUserId, 9);
    EXPECT_EQ(fr.CustomFaceVer, "c");
    EXPECT_EQ(fr.NickName, "Bo");
    EXPECT_EQ(fr.KnightValueNumber, 2);
    EXPECT_EQ(fr.PresentNumber, 3);
    EXPECT_EQ(fr.TotalNum, 13);

    // An empty array is a valid answer and means no friends, so the two rows stored just above
    // have to go. A handler that returned early on an empty list would leave them in place.
    dispatch(MSG_FRIEND_LIST, "[]");
    EXPECT_TRUE(store()->getFriendCellData()->empty());
}

TEST_F(DispatchTest, SearchReplacesWithOneRowFromUserId) {
    // Three stale rows make sure that the result is replaced, not extended: exactly one row may
    // remain.
    store()->getSearchFriendCellData()->resize(3);
    // A search answer is a single object, not an array, and its id member is spelled UserId, where
    // the friend list has FUserId. FriendsId 5 and TotalNum 8 are sent although the handler is
    // expected to ignore them, so both fields must still read 0.
    dispatch(MSG_SEARCH_FRIEND, R"({"UserId":9,"FriendsId":5,"TotalNum":8,"NickName":"Bo","CustomFaceVer":"c",
        "KnightValueNumber":2,"PresentNumber":3})");
    ASSERT_EQ(store()->getSearchFriendCellData()->size(), 1u);
    const stFriendCellData& f = store()->getSearchFriendCellData()->at(0);
    EXPECT_EQ(f.FUserId, 9);
    EXPECT_EQ(f.FriendsId, 0);
    EXPECT_EQ(f.TotalNum, 0);
    EXPECT_EQ(f.NickName, "Bo");
    EXPECT_EQ(f.CustomFaceVer, "c");
    EXPECT_EQ(f.KnightValueNumber, 2);
    EXPECT_EQ(f.PresentNumber, 3);
}

TEST_F(DispatchTest, RankListsTakeTheirOwnValueMember) {
    // One body serves all three rankings and carries all three candidate values: 10.5, 20.5 and
    // 30.5. Since they differ, the stored Value reveals which member a handler took, and the
    // halves show that the fraction is dropped.
    const char* body = R"({"UserNober":4,"list":[{"UserID":9,"Nober":1,"ScoreValue":10.5,"PresentNumber":20.5,
        "KnightValueNumber":30.5,"NickName":"Bo","CustomFaceVer":"c","Icon":"i"}]})";
    // Each row pairs an id with pointers to the getters for its own rank and list, so the loop can
    // run the same checks on each ranking. The last column is the floored number expected in
    // Value.
    struct { En_Message_ID id; int* (CDataManager::*rank)(); std::vector<stRankListCellData>* (CDataManager::*list)(); int64_t value; } cases[] = {
        {MSG_MONEY_RANK_LIST, &CDataManager::getMyMoneyRank, &CDataManager::getMoneyRankListData, 10},
        {MSG_MEILI_RANK_LIST, &CDataManager::getMyMeiliRank, &CDataManager::getMeiliRankListData, 20},
        {MSG_QISHI_RANK_LIST, &CDataManager::getMyQishiRank, &CDataManager::getQishiRankListData, 30},
    };
    for (auto& c : cases) {
        // Clears the lists filled by the previous case. Without it, the check below that the money
        // list is still empty would fail for the later ids.
        store()->reset();
        dispatch(c.id, body);
        EXPECT_EQ(*(store()->*c.rank)(), 4);
        const auto& list = *(store()->*c.list)();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].UserID, 9);
        EXPECT_EQ(list[0].Nober, 1);
        EXPECT_EQ(list[0].Value, c.value) << c.id;
        EXPECT_EQ(list[0].NickName, "Bo");
        EXPECT_EQ(list[0].CustomFaceVer, "c");
        EXPECT_EQ(list[0].Icon, "i");
        // Catches a handler that writes to the wrong list: for the other two ids the money list
        // must have stayed empty.
        EXPECT_TRUE(store()->getMoneyRankListData()->empty() || c.id == MSG_MONEY_RANK_LIST);

        // The player's own rank is separate from the rows. With an empty list the rank must still
        // move from 4 to 17, and the old row must disappear.
        dispatch(c.id, R"({"UserNober":17,"list":[]})");
        EXPECT_EQ(*(store()->*c.rank)(), 17);
        EXPECT_TRUE((store()->*c.list)()->empty());
    }
}

TEST_F(DispatchTest, VideoLockSortsLargerUnlockStateFirst) {
    // The states arrive as 0, 1, 0, 2 and must be stored as 2, 1, 0, 0, which puts video 4 first
    // and video 2 second.
    dispatch(MSG_VIDEO_LOCK, R"([{"AnchorVideoId":1,"UnlockSte":0},{"AnchorVideoId":2,"UnlockSte":1,
        "AnchorId":4,"AnchorVideoTitle":"t","IntimacyValue":30},{"AnchorVideoId":3,"UnlockSte":0},
        {"AnchorVideoId":4,"UnlockSte":2}])");
    const auto& list = *store()->getVideoLockData();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].AnchorVideoId, 4);
    EXPECT_EQ(list[1].AnchorVideoId, 2);
    EXPECT_EQ(list[1].AnchorId, 4);
    EXPECT_EQ(list[1].AnchorVideoTitle, "t");
    EXPECT_EQ(list[1].IntimacyValue, 30);
    // Videos 1 and 3 tie at state 0 and their relative order is not promised, so the state is
    // checked here and not the id.
    EXPECT_EQ(list[2].UnlockSte, 0);
    EXPECT_EQ(list[3].UnlockSte, 0);

    // All ties: every entry survives, in some order.
    std::string ties = "[";
    // Standard library sorting requires a comparison that returns false for equal elements. One
    // that breaks this can lose or repeat entries or run out of bounds, and a longer run of ties
    // is more likely to show it than a handful.
    for (int i = 0; i < 40; ++i) ties += (i ? "," : "") + std::string(R"({"UnlockSte":1,"AnchorVideoId":)") + std::to_string(i) + "}";
    dispatch(MSG_VIDEO_LOCK, ties + "]");
    // list is a reference to the vector inside the store, so it already shows the new answer.
    ASSERT_EQ(list.size(), 40u);
    std::vector<bool> seen(40, false);
    for (const auto& v : list) seen.at(static_cast<size_t>(v.AnchorVideoId)) = true;
    // There are 40 entries and 40 slots, so all slots being marked means that each id from 0 to 39
    // occurs exactly once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 40);
}

TEST_F(DispatchTest, GameConfigStoresKnownIdsBySlot) {
    // The ids come neither sorted nor without gaps. Read in this order they belong to slots 0 to
    // 8: id 2 goes to slot 0, id 1 to slot 1, and id 12 to slot 7.
    dispatch(MSG_GAME_CONFIG, R"([{"ConfigId":2,"ConfigTime":3600},{"ConfigId":1,"ConfigTime":11},
        {"ConfigId":4,"ConfigTime":100},{"ConfigId":3,"ConfigTime":20},{"ConfigId":10,"ConfigTime":5},
        {"ConfigId":11,"ConfigTime":6},{"ConfigId":13,"ConfigTime":7},{"ConfigId":12,"ConfigTime":50},
        {"ConfigId":14,"ConfigTime":9}])");
    const stGameConfigData& c = *store()->getGameConfigData();
    const int expected[9] = {3600, 11, 100, 20, 5, 6, 7, 50, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.ConfigTime[i], expected[i]) << "slot " << i;
    // Looks up by config id rather than by slot: id 12 must lead to slot 7, which holds 50.
    EXPECT_EQ(c.get(12), 50);

    const stGameConfigData before = c;
    // None of these ids has a slot. The unchanged record shows that they are skipped, and also
    // that an answer does not clear the slots it fails to mention.
    dispatch(MSG_GAME_CONFIG, R"([{"ConfigId":5,"ConfigTime":1},{"ConfigId":0,"ConfigTime":2},{"ConfigId":99,"ConfigTime":3}])");
    EXPECT_EQ(c, before);
    // Asking for an id without a slot gives 0, even though an entry with that id has just arrived.
    EXPECT_EQ(c.get(5), 0);
}

TEST_F(DispatchTest, SignDataComparesDayOfMonthOnly) {
    // Noon UTC keeps the day of the month the same in every time zone within ±11 h.
    const long jan15 = 1705320000;   // 2024-01-15 12:00 UTC
    const long feb15 = 1707998400;   // 2024-02-15 12:00 UTC
    const long feb16 = feb15 + 86400;
    // bSignToday is true when the last sign-in and the server time fall on the same day of the
    // month, with month and year left out. That is why 15 January against 15 February counts as
    // signed, while 15 February against 16 February does not.
    struct { long last; long server; bool signedToday; } cases[] = {
        {jan15, feb15, true},   // a month apart, same day of month
        {feb15, feb15 + 3600, true},
        {feb15, feb16, false},
        {jan15, jan15 + 365L * 86400 + 86400, true},  // 2025-01-15: a year later (2024 is a leap year)
    };
    for (auto& c : cases) {
        dispatch(MSG_SIGN_DATA, R"({"SignNumber":3,"SignLastTime":)" + std::to_string(c.last) + R"(,"ServerTime":)" +
                                    std::to_string(c.server) + R"(,"dayList":[{"DayId":1,"RewardType":2,"MallId":3,
            "RewardHowMach":40,"MakeIndex":5,"RewardImg":"r.png"},{"DayId":2}]})");
        EXPECT_EQ(store()->getSignInfo()->bSignToday, c.signedToday) << c.last << " " << c.server;
    }
    // These checks see the result of the last loop round. Four answers with two days each have
    // been handled by now, so a size of 2 also proves that the day list is replaced each time.
    EXPECT_EQ(store()->getSignInfo()->SignNumber, 3);
    ASSERT_EQ(store()->getSignData()->size(), 2u);
    const stSignData& d = store()->getSignData()->at(0);
    EXPECT_EQ(d.DayId, 1);
    EXPECT_EQ(d.RewardType, 2);
    EXPECT_EQ(d.MallId, 3);
    EXPECT_EQ(d.RewardHowMach, 40);
    EXPECT_EQ(d.MakeIndex, 5);
    EXPECT_EQ(d.RewardImg, "r.png");
}

TEST_F(DispatchTest, VideoListAppendsOnEveryAnswer) {
    const char* body = R"([{"AnchorVideoUrl":"a.mp4"},{"AnchorVideoUrl":"b.mp4"}])";
    dispatch(MSG_VIDEO_LIST, body);
    // The same answer is sent again on purpose. The expected list has both urls twice, in order,
    // so the handler neither clears old entries nor filters duplicates.
    dispatch(MSG_VIDEO_LIST, body);
    EXPECT_EQ(*store()->getVideoList(), (std::vector<std::string>{"a.mp4", "b.mp4", "a.mp4", "b.mp4"}));
}

TEST_F(DispatchTest, IgnoredAndUnhandledIdsStoreNothing) {
    dispatch(MSG_HOURSE_LIST, std::string("[") + kHouse31 + "]");
    dispatch(MSG_LOGIN, R"({"Krvos":1001})");
    // A snapshot of a store that already has a house and a user id, so that an unwanted overwrite
    // would differ from it and not merely match blank records.
    const CDataManager before = *store();
    // These ids are registered, yet their answers must leave the store alone. That sets them apart
    // from the ids further down, which have no handler at all.
    const En_Message_ID ignored[] = {MSG_SHOP_BUY, MSG_BAG_ITEM_USE, MSG_START_GAME_SUB_POWER, MSG_GAME_OVER_CALC,
                                     MSG_SHOP_PLANE_BUY, MSG_SHOP_PLANE_USE, MSG_DEL_FRIEND, MSG_ADD_FRIEND};
    for (En_Message_ID id : ignored) {
        EXPECT_TRUE(CMessageHandleManager::getInstance()->hasHandler(id)) << id;
        // The body holds members that other handlers do act on, such as Krvos for the login and a
        // RoomId that exists. A handler bound to the wrong id would therefore leave a visible
        // change.
        dispatch(id, R"({"Krvos":5,"RoomId":31,"ScoreValue":1})");
    }
    // For these the lookup must fail quietly and dispatch must still return. The two casts add raw
    // numbers, including a negative one, which would be harmful as a direct array index.
    const En_Message_ID unhandled[] = {MSG_HEARTBEAT, MSG_GET_PROFIT, MSG_CHANGE_USER_INFO, MSG_SIGN, MSG_SUB_DIAMONDS,
                                       static_cast<En_Message_ID>(6), static_cast<En_Message_ID>(-1)};
    for (En_Message_ID id : unhandled) {
        EXPECT_FALSE(CMessageHandleManager::getInstance()->hasHandler(id)) << id;
        dispatch(id, R"({"Krvos":5,"RoomId":31})");
    }
    EXPECT_TRUE(*store() == before);
}

TEST_F(DispatchTest, FastRegistrationSavesTheLoginAtOnce) {
    const CDataManager before = *store();
    dispatch(MSG_FAST_REGISTER, R"({"LogonName":"u100023","LogonPwd":"s3cr3t"})");
    // Committed by the handler itself: the backend already holds both strings.
    EXPECT_EQ(credentials->saves, 1);
    EXPECT_EQ(credentials->values["LoginUserId"], "u100023");
    EXPECT_EQ(credentials->values["LoginUserPwd"], "s3cr3t");
    EXPECT_EQ(ve::CredentialStore::getInstance()->getString("LoginUserPwd"), "s3cr3t");
    // Guards against a second copy of the login turning up in the general records, for example in
    // the user info.
    EXPECT_TRUE(*store() == before) << "the login lives only in the protected store";
}

TEST(Records, DefaultsAndDeepCopies) {
    stHourseInfo h;
    // The default unlock level is 1, not 0. It holds only for a record that no answer has filled,
    // since the handlers write 0 for a missing member.
    EXPECT_EQ(h.RoomUnlockLevelId, 1);
    EXPECT_EQ(h.RoomId, 0);
    EXPECT_EQ(h.OperMoney, 0);
    EXPECT_TRUE(h.RoomName.empty());
    stBuildHourseInfo b;
    EXPECT_EQ(b.RoomUnlockLevelId, 1);
    EXPECT_EQ(b.UnlockMoneyType, 1);
    EXPECT_EQ(b.UnlockMoney, 0.0);

    h.RoomName = "Villa";
    // The single-character write below goes straight into the buffer of h. If the copy shared that
    // buffer, its name would change as well.
    stHourseInfo copy = h;
    h.RoomName[0] = 'X';
    EXPECT_EQ(copy.RoomName, "Villa");
}

}  // namespace
