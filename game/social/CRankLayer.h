/*
 * Declares a layer that keeps its own copy of one ranking list and pages through it. The static
 * list functions read the shared data store, while the request pair asks the server for a list and
 * then reloads m_Rows; the callback relies on the request having set m_nRequestedType. Rows, page
 * number and page count belong together and are replaced together when a list is loaded.
 */
#pragma once

#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stRankListCellData.h"

namespace ve {
class Button;
class LabelWidget;
class Scene;
class Touch;
class TouchGroup;
}  // namespace ve

// The rank scene: money, charm and knight lists, each fetched once and paged
// here 8 rows at a time, with the player's own place in the chosen list.
class CRankLayer : public ve::Layer {
public:
    static constexpr int kRowsTag = 1000;
    // Sideways travel, in whole units, that a touch has to exceed before it counts as a swipe.
    static constexpr float kSwipeThreshold = 40.0f;
    static constexpr const char* kLayoutFile = "VesmoraProject_13.ExportJson";

    static ve::Scene* scene();
    static CRankLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestRankDataByType(int type);
    void onRequestRankDataByTypeCallback();
    void showCurPage();

    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onPreTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onNextTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onMoneyTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onMeiliTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onQishiTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    // The store's list and own place of a rank type (1 money, 2 charm, 3 knight).
    static std::vector<stRankListCellData>* listOf(int type);
    static int myPlaceOf(int type);

    int getCurPage() const { return m_nCurPage; }
    int getPageCount() const { return m_nPageCount; }
    int getRankType() const { return m_nRankType; }
    const std::vector<stRankListCellData>& getRows() const { return m_Rows; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    void showList(int type);
    void selectTab(ve::Button* active);
    ve::Button* tabOf(int type) const;
    void pageBack();
    void pageForward();

    ve::Size m_WinSize;
    // Reset at each touch start and set once the travel passes kSwipeThreshold.
    bool m_bMoved = false;
    ve::Vec2 m_TouchStart;
    // Counted from 1; it becomes 0 when paging forward over an empty list.
    int m_nCurPage = 1;
    int m_nPageCount = 0;
    int m_nPageSize = 8;
    std::vector<stRankListCellData> m_Rows;
    int m_nRankType = 1;
    ve::LabelWidget* m_pMyRankLabel = nullptr;
    ve::Button* m_pMoneyBtn = nullptr;
    ve::Button* m_pMeiliBtn = nullptr;
    ve::Button* m_pQishiBtn = nullptr;

    ve::TouchGroup* m_pUi = nullptr;
    // Set by init when the store has no money list; onEnter clears it and sends the request.
    bool m_bRequestOnEnter = false;
    // The type last asked for; it becomes m_nRankType when the answer arrives.
    int m_nRequestedType = 1;
};
