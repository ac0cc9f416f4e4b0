/*
 * Shows one ranking list at a time, cut into pages of rows, together with the player's own place.
 * Tapping the tab of a list the data store already holds copies it into m_Rows; otherwise a
 * request goes out and its callback makes that copy. showCurPage then rebuilds the visible rows
 * from m_Rows, m_nCurPage and m_nPageCount, so those three must be set before it runs. The arrow
 * buttons and a sideways swipe share pageBack and pageForward.
 */
#include "social/CRankLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/CSceneManager.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "social/CRankCellNode.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

// Rounds up so that a partly filled last page counts: 17 rows at 8 a page give 2.125, hence 3
// pages, and 0 rows give 0. The cast to double keeps the fraction that integer division would
// drop.
int pagesFor(size_t rows, int pageSize) {
    return static_cast<int>(std::ceil(static_cast<double>(rows) / pageSize));
}

}  // namespace

ve::Scene* CRankLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CRankLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CRankLayer* CRankLayer::create() { return ve::createAutoreleased<CRankLayer>(); }

// A type other than 2 or 3 falls to the money list, here and in myPlaceOf, so the two stay in
// step. The pointer comes from the store, so callers copy the rows before paging.
std::vector<stRankListCellData>* CRankLayer::listOf(int type) {
    CDataManager* store = CDataManager::getInstance();
    switch (type) {
        case 2: return store->getMeiliRankListData();
        case 3: return store->getQishiRankListData();
        default: return store->getMoneyRankListData();
    }
}

int CRankLayer::myPlaceOf(int type) {
    CDataManager* store = CDataManager::getInstance();
    switch (type) {
        case 2: return *store->getMyMeiliRank();
        case 3: return *store->getMyQishiRank();
        default: return *store->getMyMoneyRank();
    }
}

bool CRankLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CRankLayer");
    m_WinSize = ve::Director::getInstance()->getWinSize();
    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi);

    struct Wire {
        const char* name;
        void (CRankLayer::*handler)(ve::Ref*, ve::TouchEventType);
        bool enabled;
    };
    // The money button starts disabled because a disabled tab marks the list being shown, the same
    // convention selectTab keeps, and list 1 is the one opened first.
    for (const Wire& w : {Wire{"Button_back", &CRankLayer::onBackTouchCallback, true},
                          Wire{"Button_pre", &CRankLayer::onPreTouchCallback, true},
                          Wire{"Button_next", &CRankLayer::onNextTouchCallback, true},
                          Wire{"Button_15", &CRankLayer::onMoneyTouchCallback, false},
                          Wire{"Button_16", &CRankLayer::onMeiliTouchCallback, true},
                          Wire{"Button_17", &CRankLayer::onQishiTouchCallback, true}}) {
        if (auto* button = m_pUi->seekWidget<ve::Button>(w.name)) {
            button->setEnabled(w.enabled);
            button->setTouchEnabled(true);
            button->addTouchEventListener(this, w.handler);
        }
    }
    m_pMoneyBtn = m_pUi->seekWidget<ve::Button>("Button_15");
    m_pMeiliBtn = m_pUi->seekWidget<ve::Button>("Button_16");
    m_pQishiBtn = m_pUi->seekWidget<ve::Button>("Button_17");
    m_pMyRankLabel = m_pUi->seekWidget<ve::LabelWidget>("Label_18");
    if (m_pMyRankLabel) m_pMyRankLabel->setText("0");

    m_nPageSize = 8;
    m_nRankType = 1;
    if (!listOf(1)->empty()) {
        m_nCurPage = 1;
        m_Rows = *listOf(1);
        m_nPageCount = pagesFor(m_Rows.size(), m_nPageSize);
        showCurPage();
    } else {
        // Asked once the layer is on the stage, so the waiting mask lands on this scene.
        m_bRequestOnEnter = true;
    }

    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    return true;
}

void CRankLayer::onEnter() {
    ve::Layer::onEnter();
    setTouchEnabled(true);
    if (m_bRequestOnEnter) {
        // Cleared before asking, so entering the stage again does not send a second request.
        m_bRequestOnEnter = false;
        onRequestRankDataByType(1);
    }
}

void CRankLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

void CRankLayer::onRequestRankDataByType(int type) {
    En_Message_ID id = MSG_MONEY_RANK_LIST;
    if (!CMessageCatalogue::getRankListId(type, id)) {
        ve::log("CRankLayer: no rank list of type %d", type);
        return;
    }
    // Kept for the callback, which takes no arguments and needs to know which list was asked for.
    m_nRequestedType = type;
    const int self = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(id, CMessageCatalogue::buildRankListRequest(self, type), this,
                                                 &CRankLayer::onRequestRankDataByTypeCallback);
}

void CRankLayer::onRequestRankDataByTypeCallback() {
    // The tab turns once its list has arrived, so a failed request leaves the shown list's tab active.
    m_nRankType = m_nRequestedType;
    selectTab(tabOf(m_nRankType));
    // The answer is read from the store, not passed in, so the store must hold the new list before
    // this callback runs. Paging restarts at 1 because the old page number may lie beyond the new
    // list.
    m_Rows = *listOf(m_nRankType);
    m_nCurPage = 1;
    m_nPageCount = pagesFor(m_Rows.size(), m_nPageSize);
    showCurPage();
}

void CRankLayer::showCurPage() {
    removeChildByTag(kRowsTag);
    if (m_pMyRankLabel) {
        char text[128];
        // The catalogue string is the format, so it has to take exactly one int; a longer result
        // is cut to 127 bytes plus the terminator.
        std::snprintf(text, sizeof text, CommonFunction::getChineseStringByKey("rank_myrank"), myPlaceOf(m_nRankType));
        m_pMyRankLabel->setText(text);
    }
    ve::Layer* rows = ve::Layer::create();
    if (m_nPageCount > 0 && m_nCurPage >= 1) {
        const size_t first = static_cast<size_t>(m_nPageSize) * static_cast<size_t>(m_nCurPage - 1);
        // The last page takes what is left: 17 rows on page 3 give first = 16 and count = 1, while
        // pages 1 and 2 take 8. Capping first at the size keeps the unsigned subtraction from
        // wrapping below zero.
        size_t count = m_nCurPage == m_nPageCount ? m_Rows.size() - std::min(first, m_Rows.size())
                                                  : static_cast<size_t>(m_nPageSize);
        count = std::min(count, m_Rows.size() > first ? m_Rows.size() - first : 0);
        for (size_t j = 0; j < count; ++j) {
            CRankCellNode* cell = CRankCellNode::create(m_Rows[first + j], m_nRankType);
            // Rows step down by 91 from 295, so the second sits at 204 and the eighth at -342.
            cell->setPosition(0, 295 - 91 * static_cast<float>(j));
            rows->addChild(cell);
        }
    }
    addChild(rows, 1, kRowsTag);
}

void CRankLayer::pageBack() {
    if (m_nCurPage < 2) {
        m_nCurPage = 1;
        return;
    }
    --m_nCurPage;
    showCurPage();
}

// Steps first and clamps after, so going past the last page restores the number without a redraw.
// With an empty list the page becomes 0, which showCurPage draws as no rows and pageBack turns
// back into 1.
void CRankLayer::pageForward() {
    ++m_nCurPage;
    if (m_nCurPage > m_nPageCount) {
        m_nCurPage = m_nPageCount;
        return;
    }
    showCurPage();
}

void CRankLayer::onPreTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    pageBack();
}

void CRankLayer::onNextTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    pageForward();
}

bool CRankLayer::onTouchBegan(ve::Touch* touch) {
    m_bMoved = false;
    m_TouchStart = touch->getLocation();
    return true;
}

void CRankLayer::onTouchMoved(ve::Touch* touch) {
    // The cast drops the fraction, so a drag of 40.9 counts as 40 and a swipe needs at least 41.
    // The flag stays set even if the finger comes back.
    if (std::abs(static_cast<int>(touch->getLocation().x - m_TouchStart.x)) > kSwipeThreshold) m_bMoved = true;
}

void CRankLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_bMoved) return;
    if (touch->getLocation().x > m_TouchStart.x)
        pageBack();
    else
        pageForward();
}

void CRankLayer::selectTab(ve::Button* active) {
    for (ve::Button* tab : {m_pMoneyBtn, m_pMeiliBtn, m_pQishiBtn})
        if (tab) tab->setEnabled(tab != active);
}

ve::Button* CRankLayer::tabOf(int type) const {
    return type == 2 ? m_pMeiliBtn : type == 3 ? m_pQishiBtn : m_pMoneyBtn;
}

void CRankLayer::showList(int type) {
    // Set before showCurPage, which reads it for the player's own place and for each row's cell.
    m_nRankType = type;
    m_nCurPage = 1;
    m_Rows = *listOf(type);
    m_nPageCount = pagesFor(m_Rows.size(), m_nPageSize);
    showCurPage();
}

void CRankLayer::onMoneyTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    selectTab(m_pMoneyBtn);
    showList(1);
}

void CRankLayer::onMeiliTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // A list already held turns the tab at once; for an empty one the tab waits for the callback.
    if (!listOf(2)->empty()) {
        selectTab(m_pMeiliBtn);
        showList(2);
    } else {
        onRequestRankDataByType(2);
    }
}

void CRankLayer::onQishiTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    if (!listOf(3)->empty()) {
        selectTab(m_pQishiBtn);
        showList(3);
    } else {
        onRequestRankDataByType(3);
    }
}

void CRankLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runMainScene();
}
