#pragma once

#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stFriendCellData.h"

namespace ve {
class Button;
class Scene;
class Touch;
class TouchGroup;
}  // namespace ve

// The friends scene: one server page of friends at a time, paged by buttons
// and swipes, with a delete mode, the search dialog and its result row, and
// visits (direct or random) to another player's home.
class CFriendLayer : public ve::Layer {
public:
    static constexpr int kUiTag = 100;
    static constexpr int kRowsTag = 0;
    static constexpr int kFindDialogZ = 100;
    static constexpr float kSwipeThreshold = 20.0f;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_23.ExportJson";
    static constexpr const char* kDecorationFile = "LayoutRes/VesmoraProject_25.ExportJson";
    static constexpr const char* kRowFile = "LayoutRes/VesmoraProject_26.ExportJson";
    // The player's own portrait in a search result of their own id.
    static constexpr const char* kOwnFaceName = "CFriendLayer_ownFace";

    static ve::Scene* scene();
    static CFriendLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestFriendData();
    void onRequestFriendDataCallback();
    void onRequestDelFriend();
    void onRequestDelFriendCallback();
    void onRequestAddFriend();
    void onRequestAddFriendCallback();
    void onConfirmBtnCallBack();
    void onRequestDirVisitFriend();
    void onRequestDirVisitFriendCallback();
    void onRequestRadVisitFriend();
    void onRequestRadVisitFriendCallback();

    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onPreTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onNextTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onSearchTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onRadTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onDelTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onCellBaiTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onCellDelTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onCellAddTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    void showCurPage();
    // The search answer: the result row in add mode, "Button_17" leads back to the list.
    void showSearchResult();
    // Switches the search and delete buttons to their search-result state; the rows themselves are
    // left to showSearchResult.
    void onChangAddBtn();

    void setPrePageVisitTrue() { setPageButton(m_pPreBtn, true); }
    void setPrePageVisitFalse() { setPageButton(m_pPreBtn, false); }
    void setNextPageVisitTrue() { setPageButton(m_pNextBtn, true); }
    void setNextPageVisitFalse() { setPageButton(m_pNextBtn, false); }

    int getCurPage() const { return m_nCurPage; }
    int getPageSize() const { return m_nPageSize; }
    int getPageCount() const { return m_nPageCount; }
    int getCellMode() const { return m_nCellMode; }
    int getDelMode() const { return m_nDelMode; }
    int getListSource() const { return m_nListSource; }
    int getSelUserId() const { return m_nSelUserId; }
    const std::vector<stFriendCellData>& getRows() const { return m_Rows; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }
    // The drawn rows' touch groups, top first.
    std::vector<ve::TouchGroup*> getRowGroups() const;

private:
    // Sets visibility and touch together, and ignores a null button.
    static void setPageButton(ve::Button* button, bool on);
    // Steps 2 and 3 of a friend-list answer: page count and page buttons from the rows.
    void updatePageButtons();
    void setListModeButtons();
    void setSearchTitle(const char* key, const char* texture);
    void requestPage(int page);

    int m_nCurPage = 1;
    int m_nPageSize = 8;
    int m_nPageCount = 1;
    // The rows as drawn: friends or search results, depending on m_nListSource.
    std::vector<stFriendCellData> m_Rows;
    ve::Vec2 m_TouchStart;
    bool m_bMoved = false;
    // 1 visits, 2 deletes, 3 adds.
    int m_nCellMode = 1;
    // Target of the next direct visit or delete, taken from the tag of the tapped row button.
    int m_nSelUserId = 0;
    // 1 means the delete button enters delete mode, 2 means it leaves it.
    int m_nDelMode = 1;
    // 1 for the friend list, 2 for a search result; it decides what the search button does.
    int m_nListSource = 1;
    // Meaningful only while m_bTurning is true.
    int m_nRequestedPage = 1;
    bool m_bTurning = false;

    ve::TouchGroup* m_pUi = nullptr;
    // This and the three pointers below refer to widgets inside m_pUi's layout and are not deleted
    // by this class.
    ve::Button* m_pPreBtn = nullptr;
    ve::Button* m_pNextBtn = nullptr;
    ve::Button* m_pSearchBtn = nullptr;
    ve::Button* m_pDelBtn = nullptr;
};
