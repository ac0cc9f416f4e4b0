/*
 * Holds the client's data in member fields of a single object and hands out their addresses, so a
 * handler that fills a field and a screen that reads it work on the same memory. Nothing is copied
 * on the way and no one is told of a change: a reader sees new values the next time it looks.
 * Lists and the numbers that belong with them are separate fields, and whoever writes one has to
 * keep the other in step. The whole store can also be copied, compared and reset as one value.
 */
#pragma once

#include <string>
#include <vector>

#include "net/stBagCellData.h"
#include "net/stBuildHourseInfo.h"
#include "net/stDecorateCost.h"
#include "net/stFriendCellData.h"
#include "net/stGameConfigData.h"
#include "net/stHourseInfo.h"
#include "net/stPlaneData.h"
#include "net/stPlayAnchorInfo.h"
#include "net/stRadFriendInfoData.h"
#include "net/stRadVideoData.h"
#include "net/stRankListCellData.h"
#include "net/stSendFlowerData.h"
#include "net/stShopCellData.h"
#include "net/stSignData.h"
#include "net/stSignInfo.h"
#include "net/stUserInfoData.h"
#include "net/stVideoLockData.h"

// The one in-memory store of what the client knows; filled by the message
// handlers, read by the screens. Every getter returns a pointer to the stored
// member itself: callers read it and may change it in place. Main thread only.
class CDataManager {
public:
    static CDataManager* getInstance();

    // The address stays the same for the life of the object, so it may be kept, and it is never
    // null.
    stUserInfoData* getUserInfoData() { return &m_UserInfoData; }
    // The pointer to the vector stays good, but pointers and iterators to its elements do not
    // survive a refill or a growth of the list.
    std::vector<stHourseInfo>* getHourseListData() { return &m_HourseListData; }
    stBuildHourseInfo* getBuildHourseInfo() { return &m_BuildHourseInfo; }
    std::vector<stRankListCellData>* getMoneyRankListData() { return &m_MoneyRankListData; }
    // The rank is stored apart from the list, so filling the list does not set it. It is 0 until
    // something writes through this pointer.
    int* getMyMoneyRank() { return &m_nMyMoneyRank; }
    std::vector<stRankListCellData>* getMeiliRankListData() { return &m_MeiliRankListData; }
    int* getMyMeiliRank() { return &m_nMyMeiliRank; }
    std::vector<stRankListCellData>* getQishiRankListData() { return &m_QishiRankListData; }
    int* getMyQishiRank() { return &m_nMyQishiRank; }
    std::vector<stPlayAnchorInfo>* getPlayAnchorListData() { return &m_PlayAnchorListData; }
    std::vector<stShopCellData>* getShopData() { return &m_ShopData; }
    std::vector<stBagCellData>* getBagData() { return &m_BagData; }
    std::vector<stVideoLockData>* getVideoLockData() { return &m_VideoLockData; }
    stRadVideoData* getRadVideoData() { return &m_RadVideoData; }
    std::vector<stDecorateCost>* getDecorateCostList() { return &m_DecorateCostList; }
    stGameConfigData* getGameConfigData() { return &m_GameConfigData; }
    std::string* getGuid() { return &m_strGuid; }
    std::vector<stSignData>* getSignData() { return &m_SignData; }
    stSignInfo* getSignInfo() { return &m_SignInfo; }
    int* getSpeedUpNeedMoney() { return &m_nSpeedUpNeedMoney; }
    stSendFlowerData* getSendFlowerData() { return &m_SendFlowerData; }
    int* getCurHourseBet() { return &m_nCurHourseBet; }
    std::vector<std::string>* getVideoList() { return &m_VideoList; }
    std::vector<stPlaneData>* getPlaneList() { return &m_PlaneList; }
    std::vector<stFriendCellData>* getFriendCellData() { return &m_FriendCellData; }
    std::vector<stFriendCellData>* getSearchFriendCellData() { return &m_SearchFriendCellData; }
    stRadFriendInfoData* getRadFriendInfoData() { return &m_RadFriendInfoData; }
    // Where a friend's home returns to: 1 the friends scene, 2 the rank scene.
    int getFlagBackRankAndFriend() const { return m_nFlagBackRankAndFriend; }
    // Takes any value unchecked. The field starts at 0, which is neither of the two return scenes.
    void setFlagBackRankAndFriend(int flag) { m_nFlagBackRankAndFriend = flag; }
    // The friends list page a visit left from, shown again when the visit comes back.
    int getFriendListPage() const { return m_nFriendListPage; }
    void setFriendListPage(int page) { m_nFriendListPage = page; }
    int* getStealMoneyValue() { return &m_nStealMoneyValue; }

    // Back to the state of a fresh process (tests, benchmarks).
    void reset() { *this = CDataManager(); }

    // Snapshots of the whole store (tests, QA dumps).
    CDataManager(const CDataManager&) = default;
    // Assigns member by member into the existing object, so addresses given out by the getters
    // still point at the fields afterwards. Static members take no part.
    CDataManager& operator=(const CDataManager&) = default;
    // Compares the non-static members in order of declaration, so a field added to this class
    // joins the comparison by itself, but its type needs an operator== of its own.
    bool operator==(const CDataManager&) const = default;

private:
    // Private, so a blank store can only be made inside the class, as reset does. Code outside
    // gets a second store by copying one.
    CDataManager() = default;

    static CDataManager* m_pInstance;

    stUserInfoData m_UserInfoData;
    std::vector<stHourseInfo> m_HourseListData;
    stBuildHourseInfo m_BuildHourseInfo;
    std::vector<stRankListCellData> m_MoneyRankListData;
    int m_nMyMoneyRank = 0;
    std::vector<stRankListCellData> m_MeiliRankListData;
    int m_nMyMeiliRank = 0;
    std::vector<stRankListCellData> m_QishiRankListData;
    int m_nMyQishiRank = 0;
    std::vector<stPlayAnchorInfo> m_PlayAnchorListData;
    std::vector<stShopCellData> m_ShopData;
    std::vector<stBagCellData> m_BagData;
    std::vector<stVideoLockData> m_VideoLockData;
    stRadVideoData m_RadVideoData;
    std::vector<stDecorateCost> m_DecorateCostList;
    stGameConfigData m_GameConfigData;
    std::string m_strGuid;
    std::vector<stSignData> m_SignData;
    stSignInfo m_SignInfo;
    int m_nSpeedUpNeedMoney = 0;
    stSendFlowerData m_SendFlowerData;
    int m_nCurHourseBet = 0;
    std::vector<std::string> m_VideoList;
    std::vector<stPlaneData> m_PlaneList;
    std::vector<stFriendCellData> m_FriendCellData;
    std::vector<stFriendCellData> m_SearchFriendCellData;
    stRadFriendInfoData m_RadFriendInfoData;
    int m_nFlagBackRankAndFriend = 0;
    // Starts at 1 where the other numbers start at 0, so reset also brings the friends list back
    // to page 1.
    int m_nFriendListPage = 1;
    int m_nStealMoneyValue = 0;
};
