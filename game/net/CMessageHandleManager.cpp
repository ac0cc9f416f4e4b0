/*
 * Turns decoded server answers into the client's stored game data. onHandleMessage looks the
 * message id up in a table of member functions and calls the handler found, which converts the
 * JSON through the small read functions below and writes the result to CDataManager. Many lists
 * pass through replaceList, which exchanges the old content in one step, while answers about one
 * existing house overwrite the row with the same RoomId. Fast registration is the exception: it
 * writes to the credential store instead. The table is filled by the first getInstance call, the
 * only place the object is created.
 */
#include "net/CMessageHandleManager.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/CredentialStore.h"
#include "net/CDataManager.h"
#include "net/CJsonField.h"

namespace {

using F = CJsonField;

// Serves the whole house list as well as the single-house answers, so a member added here reaches
// the list, build, level-up, decorate, operate and speed-up paths together. A member left out here
// is lost on each of those updates, because the stored row is replaced and not merged.
stHourseInfo readHourse(const Json::Value& o) {
    stHourseInfo h;
    h.RoomId = F::getInt(o, "RoomId");
    h.RoomUnlockLevelId = F::getInt(o, "RoomUnlockLevelId");
    h.RoomTypeNumber = F::getInt(o, "RoomTypeNumber");
    h.RoomLevelNumber = F::getInt(o, "RoomLevelNumber");
    h.BeginTime = F::getInt(o, "BeginTime");
    h.ServerTime = F::getInt(o, "ServerTime");
    h.IndexMagnification = F::getInt(o, "IndexMagnification");
    h.LimitMoney = F::getInt(o, "LimitMoney");
    h.PoolID = F::getInt(o, "PoolID");
    h.ConditionMoney = F::getMoney(o, "ConditionMoney");
    h.OperationType = F::getInt(o, "OperationType");
    h.OperationEndTime = F::getInt(o, "OperationEndTime");
    h.OperMoney = F::getMoney64(o, "OperMoney");
    h.RoomProfit = F::getMoney(o, "RoomProfit");
    h.PoolOfMoneyState = F::getInt(o, "PoolOfMoneyState");
    h.RoomName = F::getString(o, "RoomName");
    return h;
}

// The three rankings share one row layout but name the ranked quantity differently, so the caller
// passes the key whose content lands in Value. With "PresentNumber", for example, Value is taken
// from that member of the row and the other quantities are not looked at.
stRankListCellData readRank(const Json::Value& o, const char* valueMember) {
    stRankListCellData r;
    r.UserID = F::getInt(o, "UserID");
    r.Nober = F::getInt(o, "Nober");
    r.Value = F::getMoney64(o, valueMember);
    r.NickName = F::getString(o, "NickName");
    r.CustomFaceVer = F::getString(o, "CustomFaceVer");
    r.Icon = F::getString(o, "Icon");
    return r;
}

// Weight, height and birthday are read as integers, but bust, waist and hip as text; the reader
// chosen for a member has to fit how it is sent.
stPlayAnchorInfo readAnchor(const Json::Value& o) {
    stPlayAnchorInfo a;
    a.AnchorId = F::getInt(o, "AnchorId");
    a.AnchorBirthday = F::getInt(o, "AnchorBirthday");
    a.AnchorWeight = F::getInt(o, "AnchorWeight");
    a.AnchorHeight = F::getInt(o, "AnchorHeight");
    a.IntimacyValue = F::getInt(o, "IntimacyValue");
    a.IntimacyLevelId = F::getInt(o, "IntimacyLevelId");
    a.KnightValueNumber = F::getInt(o, "KnightValueNumber");
    a.PresentNumber = F::getInt(o, "PresentNumber");
    a.AnchorName = F::getString(o, "AnchorName");
    a.AnchorAllImg = F::getString(o, "AnchorAllImg");
    a.AnchorXz = F::getString(o, "AnchorXz");
    a.AnchorBloodType = F::getString(o, "AnchorBloodType");
    a.AnchorBust = F::getString(o, "AnchorBust");
    a.AnchorWaist = F::getString(o, "AnchorWaist");
    a.AnchorHip = F::getString(o, "AnchorHip");
    a.AnchorVideoUrl = F::getString(o, "AnchorVideoUrl");
    a.KnightValueIcon = F::getString(o, "KnightValueIcon");
    a.PresentValueIcon = F::getString(o, "PresentValueIcon");
    a.KnightValueTitle = F::getString(o, "KnightValueTitle");
    a.PresentValueTitle = F::getString(o, "PresentValueTitle");
    return a;
}

stShopCellData readShop(const Json::Value& o) {
    stShopCellData s;
    s.MallId = F::getInt(o, "MallId");
    s.ProductName = F::getString(o, "ProductName");
    s.Description = F::getString(o, "Description");
    s.ProductImg = F::getString(o, "ProductImg");
    s.ProductMoneyType = F::getInt(o, "ProductMoneyType");
    s.ProductMoney = F::getInt(o, "ProductMoney");
    return s;
}

// The keys mix the spellings "Anthor", "Anchor" and "Author". Each has to stay as it is, since
// correcting one would make the lookup miss the member.
stBagCellData readBag(const Json::Value& o) {
    stBagCellData b;
    b.MallId = F::getInt(o, "MallId");
    b.PropCount = F::getInt(o, "PropCount");
    b.ProductName = F::getString(o, "ProductName");
    b.Description = F::getString(o, "Description");
    b.ProductImg = F::getString(o, "ProductImg");
    b.MakeArea = F::getInt(o, "MakeArea");
    b.MakeAnthorPresentNumber = F::getInt(o, "MakeAnthorPresentNumber");
    b.RecvAnthorPresentNumber = F::getInt(o, "RecvAnthorPresentNumber");
    b.MakeAnchorKnightValueNumber = F::getInt(o, "MakeAnchorKnightValueNumber");
    b.RecvAnchorKnightValueNumber = F::getInt(o, "RecvAnchorKnightValueNumber");
    b.MakeAuthorScoreValue = F::getInt(o, "MakeAuthorScoreValue");
    b.MakeAuthorPerVitaltNumber = F::getInt(o, "MakeAuthorPerVitaltNumber");
    return b;
}

// UnlockSte is more than a display value: VideoSort orders the list by it.
stVideoLockData readVideoLock(const Json::Value& o) {
    stVideoLockData v;
    v.AnchorId = F::getInt(o, "AnchorId");
    v.AnchorVideoTitle = F::getString(o, "AnchorVideoTitle");
    v.AnchorVideoId = F::getInt(o, "AnchorVideoId");
    v.UnlockSte = F::getInt(o, "UnlockSte");
    v.IntimacyValue = F::getInt(o, "IntimacyValue");
    return v;
}

// RenovationMoney is a 64-bit field and so uses the 64-bit money reader; the other members are
// plain ints.
stDecorateCost readDecorateCost(const Json::Value& o) {
    stDecorateCost d;
    d.RoomTypeId = F::getInt(o, "RoomTypeId");
    d.RoomLevelNumber = F::getInt(o, "RoomLevelNumber");
    d.RoomTypeNumber = F::getInt(o, "RoomTypeNumber");
    d.RenovationMoneyType = F::getInt(o, "RenovationMoneyType");
    d.RenovationMoney = F::getMoney64(o, "RenovationMoney");
    d.RenovationVitality = F::getInt(o, "RenovationVitality");
    return d;
}

// Reads one entry of the "dayList" array. The user's own progress is not part of it and is read by
// HandleSignDataMessage from the enclosing object.
stSignData readSignDay(const Json::Value& o) {
    stSignData s;
    s.DayId = F::getInt(o, "DayId");
    s.RewardType = F::getInt(o, "RewardType");
    s.MallId = F::getInt(o, "MallId");
    s.RewardHowMach = F::getInt(o, "RewardHowMach");
    s.MakeIndex = F::getInt(o, "MakeIndex");
    s.RewardImg = F::getString(o, "RewardImg");
    return s;
}

stPlaneData readPlane(const Json::Value& o) {
    stPlaneData p;
    p.PlaneId = F::getInt(o, "PlaneId");
    p.PlaneDiamondsValue = F::getInt(o, "PlaneDiamondsValue");
    p.IsBuy = F::getInt(o, "IsBuy");
    p.InUse = F::getInt(o, "InUse");
    p.PlaneTitle = F::getString(o, "PlaneTitle");
    p.PlaneImg = F::getString(o, "PlaneImg");
    return p;
}

stFriendCellData readFriend(const Json::Value& o) {
    stFriendCellData f;
    f.FriendsId = F::getInt(o, "FriendsId");
    f.FUserId = F::getInt(o, "FUserId");
    f.CustomFaceVer = F::getString(o, "CustomFaceVer");
    f.NickName = F::getString(o, "NickName");
    f.KnightValueNumber = F::getInt(o, "KnightValueNumber");
    f.PresentNumber = F::getInt(o, "PresentNumber");
    f.TotalNum = F::getInt(o, "TotalNum");
    return f;
}

// Shared by the random and the direct visit answers, which must therefore keep the same member
// names.
stRadFriendInfoData readRadFriend(const Json::Value& o) {
    stRadFriendInfoData r;
    r.FUserId = F::getInt(o, "FUserId");
    r.FNickName = F::getString(o, "FNickName");
    r.FCustomFaceVer = F::getString(o, "FCustomFaceVer");
    r.IsFriend = F::getInt(o, "IsFriend");
    return r;
}

// Builds the whole list aside, then swaps it in.
template <class T, class Read>
void replaceList(std::vector<T>& stored, const Json::Value& arr, Read read) {
    std::vector<T> fresh;
    // A count of 0 is not treated specially: fresh stays empty and the swap then clears the stored
    // list.
    const Json::ArrayIndex n = F::arraySize(arr);
    fresh.reserve(n);
    for (Json::ArrayIndex i = 0; i < n; ++i) fresh.push_back(read(F::element(arr, i)));
    // Reached only after every element has been read, so an exception in the loop leaves stored
    // untouched. The vector object keeps its address, but the old elements die with fresh on
    // return, so pointers, references and iterators to them must not be held across an update.
    stored.swap(fresh);
}

// Fills one ranking: the user's own place from "UserNober" and the rows from "list". valueMember
// is captured by pointer, which is enough because the lambda runs only during this call.
void handleRankList(const Json::Value& body, const char* valueMember, int& myRank,
                    std::vector<stRankListCellData>& stored) {
    int rank = F::getInt(body, "UserNober");
    replaceList(stored, F::member(body, "list"),
                [valueMember](const Json::Value& o) { return readRank(o, valueMember); });
    // Written after the list so that a failure while building the rows leaves the old rank
    // together with the old rows.
    myRank = rank;
}

// Gives the day of the month, 1 to 31, in the device's time zone. Time 0 is 1 January 1970 in UTC
// and gives 1 there, but gives 31 in a zone behind UTC. On failure the result is 0 and ok is
// false.
int dayOfMonth(int64_t unixTime, bool& ok) {
    std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tmv{};
    // localtime_r returns null when the time cannot be represented, for instance when the year
    // does not fit an int. It fills the local tmv, so two calls in a row do not overwrite each
    // other as they could with the static buffer of localtime.
    ok = localtime_r(&t, &tmv) != nullptr;
    return ok ? tmv.tm_mday : 0;
}

}  // namespace

// The comparison has to stay strict: std::sort requires that neither of two equal items comes
// before the other, and >= would break that. States 0, 1, 1 end up as 1, 1, 0.
bool VideoSort(const stVideoLockData& a, const stVideoLockData& b) { return a.UnlockSte > b.UnlockSte; }

CMessageHandleManager* CMessageHandleManager::m_pInstance = nullptr;

// Creates the object on first use and returns the same pointer afterwards. The constructor is
// private and leaves the table empty, so the table is filled here before the pointer is handed
// out.
CMessageHandleManager* CMessageHandleManager::getInstance() {
    if (!m_pInstance) {
        m_pInstance = new CMessageHandleManager();
        m_pInstance->initHandleFucMap();
    }
    return m_pInstance;
}

// Connects each message id to its handler. A new message needs its id, a handler declared in the
// class and a row here; without the row onHandleMessage ignores the answer and hasHandler returns
// false.
void CMessageHandleManager::initHandleFucMap() {
    // The assignment replaces the whole map, so running it again would give the same table. The
    // map holds one entry per id, so a second row with an id already listed would not add a second
    // handler.
    m_HandleFucMap = {
        {MSG_LOGIN, &CMessageHandleManager::HandleLoginMessage},
        {MSG_USER_INFO, &CMessageHandleManager::HandleUserInfoMessage},
        {MSG_HOURSE_LIST, &CMessageHandleManager::HandleHourseListMessage},
        {MSG_BUILD_HOURSE_INFO, &CMessageHandleManager::HandleBuildHourseInfoMessage},
        {MSG_HOURSE_LEVEL_UP, &CMessageHandleManager::HandleHourseLevelUpMessage},
        {MSG_BUILD_HOURSE, &CMessageHandleManager::HandleBuildHourseMessage},
        {MSG_HOURSE_DECORATE, &CMessageHandleManager::HandleHourseDecorateMessage},
        {MSG_PLAY_ANCHOR_LIST, &CMessageHandleManager::HandlePlayAnchorListMessage},
        {MSG_MONEY_RANK_LIST, &CMessageHandleManager::HandleMoneyRankListMessage},
        {MSG_MEILI_RANK_LIST, &CMessageHandleManager::HandleMeiliRankListMessage},
        {MSG_QISHI_RANK_LIST, &CMessageHandleManager::HandleQishiListMessage},
        {MSG_SHOP_INFO, &CMessageHandleManager::HandleShopInfoMessage},
        {MSG_SHOP_BUY, &CMessageHandleManager::HandleShopBuyMessage},
        {MSG_BAG_INFO, &CMessageHandleManager::HandleBagInfoMessage},
        {MSG_BAG_ITEM_USE, &CMessageHandleManager::HandleBagItemUseMessage},
        {MSG_VIDEO_LOCK, &CMessageHandleManager::HandleVideoLockMessage},
        {MSG_GAME_CONFIG, &CMessageHandleManager::HandleGameConfigMessage},
        {MSG_RAD_VIDEO, &CMessageHandleManager::HandleRadVideoMessage},
        {MSG_START_GAME_SUB_POWER, &CMessageHandleManager::HandleStartGameSubPower},
        {MSG_DECORATE_COST_LIST, &CMessageHandleManager::HandleDecorateCostListMessage},
        {MSG_SIGN_DATA, &CMessageHandleManager::HandleSignDataMessage},
        {MSG_OPERATOR_HOURSE, &CMessageHandleManager::HandleOperatorHourseMessage},
        {MSG_SEND_FLOWER, &CMessageHandleManager::HandleSendFlowerMessage},
        {MSG_SPEED_UP_NEED_MONEY, &CMessageHandleManager::HandleSpeedUpNeedMoneyMessage},
        {MSG_SPEED_UP, &CMessageHandleManager::HandleSpeedUpMessage},
        {MSG_GAME_OVER_CALC, &CMessageHandleManager::HandleGameOverCalcMessage},
        {MSG_VIDEO_LIST, &CMessageHandleManager::HandleVideoListMessage},
        {MSG_FAST_REGISTER, &CMessageHandleManager::HandleFastRegisterMessage},
        {MSG_SHOP_PLANE, &CMessageHandleManager::HandleShopPlaneMessage},
        {MSG_SHOP_PLANE_BUY, &CMessageHandleManager::HandleShopPlaneBuyMessage},
        {MSG_SHOP_PLANE_USE, &CMessageHandleManager::HandleShopPlaneUseMessage},
        {MSG_FRIEND_LIST, &CMessageHandleManager::HandleFriendListMessage},
        {MSG_DEL_FRIEND, &CMessageHandleManager::HandleDelFriendMessage},
        {MSG_SEARCH_FRIEND, &CMessageHandleManager::HandleSearchFriendMessage},
        {MSG_RAD_VISIT_FRIEND, &CMessageHandleManager::HandleRadVisitFriendMessage},
        {MSG_ADD_FRIEND, &CMessageHandleManager::HandleAddFriendMessage},
        {MSG_DIR_VISIT_FRIEND, &CMessageHandleManager::HandleDirVisitFriendMessage},
        {MSG_STEAL_MONEY, &CMessageHandleManager::HandleStealMoneyMessage},
    };
}

// Runs the handler synchronously on the caller's value. Nothing is returned, so a caller that must
// know whether an id is covered has to ask hasHandler.
void CMessageHandleManager::onHandleMessage(Json::Value& value, En_Message_ID id) {
    auto it = m_HandleFucMap.find(id);
    if (it == m_HandleFucMap.end()) return;
    // The readers do not throw; this only stops an allocation failure on a
    // huge answer from unwinding into the frame loop.
    try {
        (this->*(it->second))(value);
    } catch (const std::exception& e) {
        // Only this answer is given up. What a handler had already written stays written, which is
        // why the larger handlers build their result in locals first.
        ve::log("CMessageHandleManager: answer %d dropped: %s", static_cast<int>(id), e.what());
    } catch (...) {
        // Catches what does not derive from std::exception, so there is no text to log beyond the
        // id.
        ve::log("CMessageHandleManager: answer %d dropped", static_cast<int>(id));
    }
}

// The user id arrives under the key "Krvos". Only this field is written, so the rest of the user
// record stays as it was.
void CMessageHandleManager::HandleLoginMessage(Json::Value& value) {
    CDataManager::getInstance()->getUserInfoData()->UserID = F::getInt(value, "Krvos");
}

// Replaces the user record as a whole, so fields not filled here fall back to those of a new
// record.
void CMessageHandleManager::HandleUserInfoMessage(Json::Value& value) {
    stUserInfoData* u = CDataManager::getInstance()->getUserInfoData();
    stUserInfoData fresh;
    // This answer's id is not read, so the one stored by HandleLoginMessage is carried over;
    // without this line the replacement would lose it.
    fresh.UserID = u->UserID;
    fresh.ScoreValue = F::getMoney64(value, "ScoreValue");
    fresh.DiamondsValue = F::getMoney64(value, "DiamondsValue");
    fresh.PerVitaltNumber = F::getInt(value, "PerVitaltNumber");
    fresh.Gender = F::getInt(value, "Gender");
    fresh.KnightValueNumber = F::getInt(value, "KnightValueNumber");
    fresh.NickName = F::getString(value, "NickName");
    fresh.CustomFaceVer = F::getString(value, "CustomFaceVer");
    fresh.PlaneImg = F::getString(value, "PlaneImg");
    fresh.GameID = F::getInt(value, "GameID");
    *u = std::move(fresh);
}

// The answer itself is the array here, unlike the rankings and the sign-in data, which wrap theirs
// in an object.
void CMessageHandleManager::HandleHourseListMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getHourseListData(), value, readHourse);
}

void CMessageHandleManager::HandleBuildHourseInfoMessage(Json::Value& value) {
    stBuildHourseInfo* b = CDataManager::getInstance()->getBuildHourseInfo();
    b->RoomUnlockLevelId = F::getInt(value, "RoomUnlockLevelId");
    b->UnlockMoneyType = F::getInt(value, "UnlockMoneyType");
    b->UnlockMoney = F::getDouble(value, "UnlockMoney");
}

// Common path of the level-up, decorate, operate and speed-up answers. The answer must describe
// the house in full, because readHourse builds a new record and nothing of the old one survives.
void CMessageHandleManager::updateHourseByRoomId(const Json::Value& value) {
    std::vector<stHourseInfo>* list = CDataManager::getInstance()->getHourseListData();
    const int roomId = F::getInt(value, "RoomId");
    auto it = std::find_if(list->begin(), list->end(), [roomId](const stHourseInfo& h) { return h.RoomId == roomId; });
    // A house that is not in the list is ignored, not added; adding is left to
    // HandleBuildHourseMessage. In a list with rooms 3 and 5, an answer for 5 rewrites the second
    // row and one for 7 changes nothing.
    if (it == list->end()) return;
    *it = readHourse(value);
}

void CMessageHandleManager::HandleHourseLevelUpMessage(Json::Value& value) { updateHourseByRoomId(value); }

// Appends the new house behind the existing ones. The push_back may reallocate, so pointers to
// list elements do not survive this message.
void CMessageHandleManager::HandleBuildHourseMessage(Json::Value& value) {
    CDataManager::getInstance()->getHourseListData()->push_back(readHourse(value));
}

void CMessageHandleManager::HandleHourseDecorateMessage(Json::Value& value) { updateHourseByRoomId(value); }

void CMessageHandleManager::HandlePlayAnchorListMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getPlayAnchorListData(), value, readAnchor);
}

// The rank and the rows passed on must belong to the same ranking; the two handlers below differ
// only in the key and in these two targets.
void CMessageHandleManager::HandleMoneyRankListMessage(Json::Value& value) {
    CDataManager* d = CDataManager::getInstance();
    handleRankList(value, "ScoreValue", *d->getMyMoneyRank(), *d->getMoneyRankListData());
}

void CMessageHandleManager::HandleMeiliRankListMessage(Json::Value& value) {
    CDataManager* d = CDataManager::getInstance();
    handleRankList(value, "PresentNumber", *d->getMyMeiliRank(), *d->getMeiliRankListData());
}

void CMessageHandleManager::HandleQishiListMessage(Json::Value& value) {
    CDataManager* d = CDataManager::getInstance();
    handleRankList(value, "KnightValueNumber", *d->getMyQishiRank(), *d->getQishiRankListData());
}

void CMessageHandleManager::HandleShopInfoMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getShopData(), value, readShop);
}

// Stores nothing. The handler is still registered, so hasHandler reports true for its id; the
// other empty handlers below work the same way.
void CMessageHandleManager::HandleShopBuyMessage(Json::Value&) {}

void CMessageHandleManager::HandleBagInfoMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getBagData(), value, readBag);
}

void CMessageHandleManager::HandleBagItemUseMessage(Json::Value&) {}

// Sorts before publishing: the rows are read and ordered in a local list and swapped in last, so
// the stored list is never seen unsorted.
void CMessageHandleManager::HandleVideoLockMessage(Json::Value& value) {
    std::vector<stVideoLockData> fresh;
    replaceList(fresh, value, readVideoLock);
    // std::sort is not stable, so rows with equal UnlockSte may come out in a different order than
    // they were sent.
    std::sort(fresh.begin(), fresh.end(), VideoSort);
    CDataManager::getInstance()->getVideoLockData()->swap(fresh);
}

// Merges instead of replacing: ids absent from the answer keep their earlier values, and of two
// entries with the same id the later one wins.
void CMessageHandleManager::HandleGameConfigMessage(Json::Value& value) {
    stGameConfigData* config = CDataManager::getInstance()->getGameConfigData();
    const Json::ArrayIndex n = F::arraySize(value);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& e = F::element(value, i);
        // An id unknown to slotOf is skipped, as set then changes nothing and returns false.
        // ConfigId 4 with ConfigTime 100 goes to slot 2, because CONFIG_POWER_CAP is third in
        // slotOf's order.
        config->set(F::getInt(e, "ConfigId"), F::getInt(e, "ConfigTime"));
    }
}

// Collects the video in a local record and moves it over in one assignment, so a failure while
// reading a string does not leave a mix of two videos.
void CMessageHandleManager::HandleRadVideoMessage(Json::Value& value) {
    stRadVideoData r;
    r.AnchorVideoId = F::getInt(value, "AnchorVideoId");
    r.AnchorVideoTitle = F::getString(value, "AnchorVideoTitle");
    r.AnchorVideoUrl = F::getString(value, "AnchorVideoUrl");
    r.NeedIntimacy = F::getInt(value, "NeedIntimacy");
    r.HaveIntimacy = F::getInt(value, "HaveIntimacy");
    r.UnlockSte = F::getInt(value, "UnlockSte");
    *CDataManager::getInstance()->getRadVideoData() = std::move(r);
}

void CMessageHandleManager::HandleStartGameSubPower(Json::Value&) {}

void CMessageHandleManager::HandleDecorateCostListMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getDecorateCostList(), value, readDecorateCost);
}

// Fills two stores from one answer: the day rewards and the user's sign-in state. Both are
// prepared in locals and written at the end, so an exception while the days are read changes
// neither.
void CMessageHandleManager::HandleSignDataMessage(Json::Value& value) {
    CDataManager* d = CDataManager::getInstance();
    std::vector<stSignData> days;
    replaceList(days, F::member(value, "dayList"), readSignDay);

    stSignInfo info;
    info.SignNumber = F::getInt(value, "SignNumber");
    // Only the day of the month counts, in local time: the same day one month
    // (or one year) apart still reads as signed today.
    bool okLast = false;
    // The flags are needed besides the day numbers: two failed conversions both yield 0 and would
    // otherwise compare equal and count as signed.
    bool okServer = false;
    const int last = dayOfMonth(F::getInt64(value, "SignLastTime"), okLast);
    const int server = dayOfMonth(F::getInt64(value, "ServerTime"), okServer);
    // Compares against the time the server sent, not the device clock; only the time zone is the
    // device's. Days 14 and 14 give true, 13 and 14 give false, and a failed conversion on either
    // side gives false.
    info.bSignToday = okLast && okServer && last == server;

    *d->getSignInfo() = info;
    // The previous day list ends up in the local days and is freed on return.
    d->getSignData()->swap(days);
}

void CMessageHandleManager::HandleOperatorHourseMessage(Json::Value& value) { updateHourseByRoomId(value); }

// Writes the five numbers straight into the stored record, which needs no local copy since no
// strings are built between them.
void CMessageHandleManager::HandleSendFlowerMessage(Json::Value& value) {
    stSendFlowerData* s = CDataManager::getInstance()->getSendFlowerData();
    s->KnightValueNumber = F::getInt(value, "KnightValueNumber");
    s->PresentNumber = F::getInt(value, "PresentNumber");
    s->MakeKnight = F::getInt(value, "MakeKnight");
    s->RecvKnight = F::getInt(value, "RecvKnight");
    s->Intimacy = F::getInt(value, "Intimacy");
}

// Keeps a single integer, sent under the key "DisnValue"; each answer overwrites the last.
void CMessageHandleManager::HandleSpeedUpNeedMoneyMessage(Json::Value& value) {
    *CDataManager::getInstance()->getSpeedUpNeedMoney() = F::getInt(value, "DisnValue");
}

void CMessageHandleManager::HandleSpeedUpMessage(Json::Value& value) { updateHourseByRoomId(value); }

void CMessageHandleManager::HandleGameOverCalcMessage(Json::Value&) {}

// Adds to the stored list instead of replacing it, so addresses from earlier answers stay in front
// and repeated ones are kept. The new ones are gathered aside first, so a failure while reading
// them leaves the list as it was.
void CMessageHandleManager::HandleVideoListMessage(Json::Value& value) {
    std::vector<std::string>* list = CDataManager::getInstance()->getVideoList();
    std::vector<std::string> urls;
    const Json::ArrayIndex n = F::arraySize(value);
    urls.reserve(n);
    for (Json::ArrayIndex i = 0; i < n; ++i) urls.push_back(F::getString(F::element(value, i), "AnchorVideoUrl"));
    // The move iterators hand the strings over without copying; urls is not used afterwards.
    list->insert(list->end(), std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
}

// Saves the account the server created, under the keys "LoginUserId" and "LoginUserPwd". The first
// holds the login name, not the UserID set by HandleLoginMessage, and CDataManager is not touched.
void CMessageHandleManager::HandleFastRegisterMessage(Json::Value& value) {
    const std::string name = F::getString(value, "LogonName");
    const std::string pwd = F::getString(value, "LogonPwd");
    ve::CredentialStore* store = ve::CredentialStore::getInstance();
    store->setString("LoginUserId", name);
    store->setString("LoginUserPwd", pwd);
    // One commit covers both values, so it has to follow both setString calls. A failure is only
    // logged, without the name or password.
    if (!store->commit()) ve::log("CMessageHandleManager: saving the login failed");
}

void CMessageHandleManager::HandleShopPlaneMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getPlaneList(), value, readPlane);
}

void CMessageHandleManager::HandleShopPlaneBuyMessage(Json::Value&) {}
void CMessageHandleManager::HandleShopPlaneUseMessage(Json::Value&) {}

void CMessageHandleManager::HandleFriendListMessage(Json::Value& value) {
    replaceList(*CDataManager::getInstance()->getFriendCellData(), value, readFriend);
}

void CMessageHandleManager::HandleDelFriendMessage(Json::Value&) {}

// Presents the single user found as a list of one row, in the same row type as the friends page.
void CMessageHandleManager::HandleSearchFriendMessage(Json::Value& value) {
    stFriendCellData f;
    // The key is "UserId" here, not "FUserId" as in readFriend, which is why that reader is not
    // reused. FriendsId and TotalNum are not read and stay 0.
    f.FUserId = F::getInt(value, "UserId");
    f.CustomFaceVer = F::getString(value, "CustomFaceVer");
    f.NickName = F::getString(value, "NickName");
    f.KnightValueNumber = F::getInt(value, "KnightValueNumber");
    f.PresentNumber = F::getInt(value, "PresentNumber");
    std::vector<stFriendCellData> fresh{std::move(f)};
    CDataManager::getInstance()->getSearchFriendCellData()->swap(fresh);
}

// Writes the same record as HandleDirVisitFriendMessage, so whichever visit answer arrives last
// determines the friend shown by that record.
void CMessageHandleManager::HandleRadVisitFriendMessage(Json::Value& value) {
    *CDataManager::getInstance()->getRadFriendInfoData() = readRadFriend(value);
}

void CMessageHandleManager::HandleAddFriendMessage(Json::Value&) {}

void CMessageHandleManager::HandleDirVisitFriendMessage(Json::Value& value) {
    *CDataManager::getInstance()->getRadFriendInfoData() = readRadFriend(value);
}

// Overwrites the stored amount with this answer's "StealValue"; amounts are not added up.
void CMessageHandleManager::HandleStealMoneyMessage(Json::Value& value) {
    *CDataManager::getInstance()->getStealMoneyValue() = F::getInt(value, "StealValue");
}
