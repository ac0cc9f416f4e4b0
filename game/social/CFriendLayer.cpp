/*
 * Shows the player's friends in pages of eight rows and lets them be visited, deleted, searched
 * for and added. Server answers land in the data store; the callbacks copy them into m_Rows, and
 * showCurPage rebuilds the whole grid of rows from that copy. m_nCellMode decides what the row
 * buttons do, and m_nListSource whether the rows are friends or a search result, so both must be
 * set before a redraw or a button press relies on them. A page turn changes the current page only
 * when its answer arrives. Starting a visit stores the page, so that onEnter can ask for it again
 * on the way back.
 */
#include "social/CFriendLayer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/CSceneManager.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpImage.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "social/FindDialogLayer.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

constexpr const char* kVisitTexture = "UI_anniu_5.png";
constexpr const char* kDeleteTexture = "UI_anniu_7.png";

constexpr const char* kFaceSheet = "gameui.plist";
constexpr const char* kBoyFace = "UI_ui_31.png";
constexpr const char* kGirlFace = "UI_ui_32.png";

int userId() { return CDataManager::getInstance()->getUserInfoData()->UserID; }

const char* text(const char* key) { return CommonFunction::getChineseStringByKey(key); }

// Buttons are looked up by name in the layout, so a missing one is null and is passed over.
void setButtonTitle(ve::Button* button, const char* key) {
    if (button) button->setTitleText(text(key));
}

}  // namespace

ve::Scene* CFriendLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    // If the layer cannot be built, the caller still gets a scene, only an empty one.
    if (CFriendLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CFriendLayer* CFriendLayer::create() { return ve::createAutoreleased<CFriendLayer>(); }

bool CFriendLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CFriendLayer");
    // Cell mode 1 gives the rows visit buttons, 2 delete buttons and 3 add buttons. m_nDelMode is
    // 2 while the delete toggle is on, and m_nListSource is 2 while a search result is shown.
    // onEnter leaves all three alone.
    m_nCellMode = 1;
    m_nDelMode = 1;
    m_nListSource = 1;

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 0, kUiTag);
    ve::TouchGroup* decoration = CUiHelper::loadUi(kDecorationFile);
    addChild(decoration, 0);

    struct Wire {
        const char* name;
        void (CFriendLayer::*handler)(ve::Ref*, ve::TouchEventType);
    };
    // One table ties each button name to its handler; a name the layout lacks is skipped.
    for (const Wire& w : {Wire{"Button_4", &CFriendLayer::onBackTouchCallback},
                          Wire{"Button_15", &CFriendLayer::onPreTouchCallback},
                          Wire{"Button_16", &CFriendLayer::onNextTouchCallback},
                          Wire{"Button_17", &CFriendLayer::onSearchTouchCallback},
                          Wire{"Button_19", &CFriendLayer::onRadTouchCallback},
                          Wire{"Button_20", &CFriendLayer::onDelTouchCallback}}) {
        if (auto* button = m_pUi->seekWidget<ve::Button>(w.name)) {
            button->setTouchEnabled(true);
            button->addTouchEventListener(this, w.handler);
        }
    }
    // These four are kept because their visibility, title or touch state changes later; the other
    // wired buttons never need to be reached again.
    m_pPreBtn = m_pUi->seekWidget<ve::Button>("Button_15");
    m_pNextBtn = m_pUi->seekWidget<ve::Button>("Button_16");
    m_pSearchBtn = m_pUi->seekWidget<ve::Button>("Button_17");
    m_pDelBtn = m_pUi->seekWidget<ve::Button>("Button_20");

    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    // The layer watches for swipes without swallowing the touch, so others can still receive it.
    setSwallowsTouches(false);
    return true;
}

void CFriendLayer::onEnter() {
    ve::Layer::onEnter();
    m_nCurPage = 1;
    m_nPageSize = 8;
    m_nPageCount = 1;
    setTouchEnabled(true);
    // Back from a visit: the page the visit left from.
    const int page = CSceneManager::getInstance()->getPreSceneId() == SCENE_FRIEND_HOME
                         ? CDataManager::getInstance()->getFriendListPage()
                         : 1;
    // A later page goes through requestPage, which leaves m_nCurPage at 1 until the rows are
    // there. The first page needs no turn and is requested directly.
    if (page > 1)
        requestPage(page);
    else
        onRequestFriendData();
}

void CFriendLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

// Hiding and disabling go together, so a hidden page button cannot start a request.
void CFriendLayer::setPageButton(ve::Button* button, bool on) {
    if (!button) return;
    button->setVisible(on);
    button->setTouchEnabled(on);
}

// Picks the row layouts out of the container that showCurPage tagged; before the first redraw the
// result is empty.
std::vector<ve::TouchGroup*> CFriendLayer::getRowGroups() const {
    std::vector<ve::TouchGroup*> out;
    if (ve::Node* rows = getChildByTag(kRowsTag))
        for (ve::Node* c : rows->getChildren())
            if (auto* g = dynamic_cast<ve::TouchGroup*>(c)) out.push_back(g);
    return out;
}

void CFriendLayer::onRequestFriendData() {
    // Reloads the page already current. With the flag cleared, the shared callback leaves
    // m_nCurPage as it is.
    m_bTurning = false;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_FRIEND_LIST, CMessageCatalogue::buildFriendListRequest(userId(), m_nCurPage, m_nPageSize), this,
        &CFriendLayer::onRequestFriendDataCallback);
}

void CFriendLayer::updatePageButtons() {
    // The total is read from a row, so without rows there is no count to work out and both buttons
    // go.
    if (m_Rows.empty()) {
        setNextPageVisitFalse();
        setPrePageVisitFalse();
        return;
    }
    // The total is rounded up to whole pages: 17 friends at 8 a page give 2.125, so 3 pages.
    // Without the cast to double the division would drop the remainder and lose the last page.
    m_nPageCount = static_cast<int>(std::ceil(static_cast<double>(m_Rows.front().TotalNum) / m_nPageSize));
    if (m_nPageCount == 1) {
        setNextPageVisitFalse();
        setPrePageVisitFalse();
    }
    // Only the first of several pages is settled here. On later pages the buttons stay as the page
    // turn in onRequestFriendDataCallback set them.
    if (m_nCurPage == 1 && m_nPageCount != 1) {
        setPrePageVisitFalse();
        setNextPageVisitTrue();
    }
}

void CFriendLayer::onRequestFriendDataCallback() {
    // A page turn counts once its page has arrived, so a failed request leaves
    // the page and its buttons as they were.
    m_Rows = *CDataManager::getInstance()->getFriendCellData();
    // The new page's count, so the first page shown can be any page.
    if (!m_Rows.empty())
        m_nPageCount = static_cast<int>(std::ceil(static_cast<double>(m_Rows.front().TotalNum) / m_nPageSize));
    // The requested page becomes current only here, before updatePageButtons tests for page 1. Of
    // 3 pages, page 2 shows both buttons and page 3 hides the next one.
    if (m_bTurning) {
        m_bTurning = false;
        m_nCurPage = m_nRequestedPage;
        if (m_nCurPage <= 1) setPrePageVisitFalse(); else setPrePageVisitTrue();
        if (m_nCurPage >= m_nPageCount) setNextPageVisitFalse(); else setNextPageVisitTrue();
    }
    updatePageButtons();
    showCurPage();
}

// Only notes the wanted page; m_nCurPage follows when the callback runs. The page number goes into
// the request directly for the same reason.
void CFriendLayer::requestPage(int page) {
    m_bTurning = true;
    m_nRequestedPage = page;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_FRIEND_LIST, CMessageCatalogue::buildFriendListRequest(userId(), page, m_nPageSize), this,
        &CFriendLayer::onRequestFriendDataCallback);
}

void CFriendLayer::showCurPage() {
    // The rows live in one tagged container, so removing it clears the old page in a single step
    // before the new one is built.
    removeChildByTag(kRowsTag);
    ve::Layer* rows = ve::Layer::create();
    rows->setAnchorPoint(ve::Vec2(0, 0));
    rows->setPosition(0, 0);
    const float height = ve::Director::getInstance()->getVisibleSize().height;

    struct Mode {
        const char* title;
        const char* texture;
        void (CFriendLayer::*listener)(ve::Ref*, ve::TouchEventType);
    };
    static const Mode kModes[] = {{"friendStatus1", kVisitTexture, &CFriendLayer::onCellBaiTouchCallback},
                                  {"friendStatus2", kDeleteTexture, &CFriendLayer::onCellDelTouchCallback},
                                  {"friendStatus3", kVisitTexture, &CFriendLayer::onCellAddTouchCallback}};
    // Modes 1 to 3 map to entries 0 to 2, and any other value falls back to the visit entry, so
    // the index stays inside the table.
    const Mode& mode = kModes[(m_nCellMode >= 1 && m_nCellMode <= 3 ? m_nCellMode : 1) - 1];

    const stUserInfoData& me = *CDataManager::getInstance()->getUserInfoData();
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        const stFriendCellData& row = m_Rows[i];
        // The player found by a search of their own id: their own portrait, nothing to add.
        const bool self = row.FUserId == me.UserID;
        ve::TouchGroup* group = CUiHelper::loadUi(kRowFile);
        // Rows go downwards from the top edge, 87 apart: at a visible height of 960 the first is
        // at y 727, the second at 640 and the eighth at 118.
        group->setPosition(51, height - 233 - 87 * static_cast<float>(i));
        rows->addChild(group);

        if (ve::Widget* place = group->seekWidgetByName("Image_3")) {
            // The layout's image only lends its position and size to the portrait, so it is
            // hidden. A row without it gets no portrait but keeps its labels and button.
            place->setVisible(false);
            const ve::Size box = place->getContentSize();
            ve::Node* face = nullptr;
            if (self) {
                auto* cache = ve::SpriteFrameCache::getInstance();
                // The frame is looked up by name, so its sheet has to be in the cache before the
                // sprite is created.
                if (!cache->isSheetLoaded(kFaceSheet)) cache->addSpriteFramesWithFile(kFaceSheet);
                ve::Sprite* own = ve::Sprite::createWithSpriteFrameName(me.Gender != 0 ? kGirlFace : kBoyFace);
                const ve::Size size = own->getContentSize();
                // The smaller ratio fits the portrait in the box without distorting it: 120 x 100
                // in a box of 60 x 60 gives 0.5 and 0.6, so it is drawn at 60 x 50. An empty frame
                // is left unscaled, as it would divide by zero.
                if (size.width > 0 && size.height > 0)
                    own->setScale(std::min(box.width / size.width, box.height / size.height));
                own->setName(kOwnFaceName);
                face = own;
            } else {
                face = CHttpImage::create(row.CustomFaceVer, box);
                face->setName("CHttpImage");
            }
            face->setPosition(place->getPosition());
            group->addChild(face, 1);
        }
        CUiHelper::setFittedLabel(group, "Label_4", row.NickName, 300);  // up to the row button
        CUiHelper::setLabel(group, "Label_6", std::to_string(row.KnightValueNumber));
        CUiHelper::setLabel(group, "Label_8", std::to_string(row.PresentNumber));

        if (auto* button = group->seekWidget<ve::Button>("Button_9")) {
            button->setTitleText(text(mode.title));
            button->loadTextureNormal(mode.texture);
            // The tag carries the row's user id to the visit and delete handlers, which have
            // nothing but the sender to tell the rows apart.
            button->setTag(row.FUserId);
            button->setTouchEnabled(!self);
            button->setVisible(!self);
            button->addTouchEventListener(this, mode.listener);
        }
    }
    // The tag lets the next redraw and getRowGroups find the container, and z 1 puts it above the
    // two layouts at 0.
    addChild(rows, 1, kRowsTag);
}

bool CFriendLayer::onTouchBegan(ve::Touch* touch) {
    m_bMoved = false;
    m_TouchStart = touch->getLocation();
    return true;
}

void CFriendLayer::onTouchMoved(ve::Touch* touch) {
    // Once set, the flag holds until the next touch begins, even if the finger returns to its
    // start.
    if (touch->getLocation().distance(m_TouchStart) > kSwipeThreshold) m_bMoved = true;
}

void CFriendLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_bMoved) return;
    // Ending to the right of the start asks for the previous page, otherwise for the next one. At
    // either end no request is sent: on page 3 of 3, 4 is more than 3 and the method returns.
    if (touch->getLocation().x > m_TouchStart.x) {
        if (m_nCurPage - 1 <= 0) {
            m_nCurPage = 1;
            return;
        }
        requestPage(m_nCurPage - 1);
    } else {
        if (m_nCurPage + 1 > m_nPageCount) {
            m_nCurPage = m_nPageCount;
            return;
        }
        requestPage(m_nCurPage + 1);
    }
}

void CFriendLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    // The listener is called for several phases of a touch. Acting on Ended alone makes one tap
    // count once, and every button handler below filters in the same way.
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runMainScene();
}

// The page buttons' visibility keeps them within 1..pageCount.
void CFriendLayer::onPreTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    requestPage(m_nCurPage - 1);
}

void CFriendLayer::onNextTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    requestPage(m_nCurPage + 1);
}

void CFriendLayer::setSearchTitle(const char* key, const char* texture) {
    if (!m_pSearchBtn) return;
    m_pSearchBtn->setTitleText(text(key));
    m_pSearchBtn->loadTextureNormal(texture);
}

// Undoes what onChangAddBtn did to the two buttons. It does not touch m_nListSource, which both
// callers set back to 1 themselves.
void CFriendLayer::setListModeButtons() {
    setSearchTitle("delfriendtishi3", kVisitTexture);
    if (m_pDelBtn) m_pDelBtn->setTouchEnabled(true);
}

void CFriendLayer::onSearchTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // While a search result is shown, this button leads back to the friends instead of opening the
    // dialog.
    if (m_nListSource == 2) {
        // Back to the friend rows last received; the server is not asked again.
        m_Rows = *CDataManager::getInstance()->getFriendCellData();
        // The mode has to be back at 1 before showCurPage runs, or the friends would be drawn with
        // add buttons.
        m_nCellMode = 1;
        m_nListSource = 1;
        updatePageButtons();
        showCurPage();
        setListModeButtons();
        return;
    }
    // Leaves delete mode first, so the rows behind the dialog are visit rows again and the
    // toggle's title agrees with them.
    setButtonTitle(m_pDelBtn, "delfriendtishi1");
    m_nCellMode = 1;
    m_nDelMode = 1;
    showCurPage();
    addChild(FindDialogLayer::create(), kFindDialogZ);
}

void CFriendLayer::onRadTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestRadVisitFriend();
}

void CFriendLayer::onDelTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // The toggle only changes what the row buttons do, so redrawing from m_Rows is enough and no
    // request is sent.
    if (m_nDelMode == 1) {
        setButtonTitle(m_pDelBtn, "delfriendtishi2");
        m_nCellMode = 2;
        m_nDelMode = 2;
    } else {
        setButtonTitle(m_pDelBtn, "delfriendtishi1");
        m_nCellMode = 1;
        m_nDelMode = 1;
    }
    showCurPage();
}

void CFriendLayer::onCellBaiTouchCallback(ve::Ref* sender, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // The id has to be stored before the request is built, because onRequestDirVisitFriend reads
    // m_nSelUserId and takes no argument.
    if (auto* button = dynamic_cast<ve::Widget*>(sender)) m_nSelUserId = button->getTag();
    onRequestDirVisitFriend();
}

void CFriendLayer::onCellDelTouchCallback(ve::Ref* sender, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    if (auto* button = dynamic_cast<ve::Widget*>(sender)) m_nSelUserId = button->getTag();
    onRequestDelFriend();
}

void CFriendLayer::onCellAddTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestAddFriend();
}

void CFriendLayer::onRequestDelFriend() {
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_DEL_FRIEND, CMessageCatalogue::buildDelFriendRequest(userId(), m_nSelUserId), this,
         &CFriendLayer::onRequestDelFriendCallback);
}

// Asks for the current page again instead of dropping the row locally, which also refreshes the
// total. The cell mode stays at 2, so several friends can be deleted one after another.
void CFriendLayer::onRequestDelFriendCallback() { onRequestFriendData(); }

void CFriendLayer::onRequestAddFriend() {
    const std::vector<stFriendCellData>& found = *CDataManager::getInstance()->getSearchFriendCellData();
    // The friend to add is the first entry of the stored search result, not the sender's tag; with
    // no result nothing is sent.
    if (found.empty()) return;
    // Players cannot add themselves: their own id brings up a message and no request.
    if (found.front().FUserId == userId()) {
        addChild(CMessageBox::create("", text("friendtishi1"), this, nullptr, nullptr, 0));
        return;
    }
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_ADD_FRIEND, CMessageCatalogue::buildAddFriendRequest(userId(), found.front().FUserId), this,
         &CFriendLayer::onRequestAddFriendCallback);
}

void CFriendLayer::onRequestAddFriendCallback() {
    // The friend list is loaded again only when this box is confirmed; until then the search
    // result stays on screen.
    addChild(CMessageBox::create("", text("friendtishi2"), this, &CFriendLayer::onConfirmBtnCallBack, nullptr, 0), 1000);
}

// Returns to page 1 of the friend list. The page and its size are set before onRequestFriendData,
// which puts both into the request.
void CFriendLayer::onConfirmBtnCallBack() {
    m_nCellMode = 1;
    m_nCurPage = 1;
    m_nListSource = 1;
    m_nPageSize = 8;
    setListModeButtons();
    onRequestFriendData();
}

void CFriendLayer::showSearchResult() {
    m_Rows = *CDataManager::getInstance()->getSearchFriendCellData();
    m_nCellMode = 3;
    // A result counts as one page of one, so a swipe in either direction finds no page to ask for
    // and the result stays on screen.
    m_nCurPage = 1;
    m_nPageCount = 1;
    setNextPageVisitFalse();
    setPrePageVisitFalse();
    showCurPage();
    onChangAddBtn();
}

// Turns the search button into the way back, which onSearchTouchCallback recognises by source 2.
// The delete toggle is disabled because pressing it would replace the add mode of the result rows.
void CFriendLayer::onChangAddBtn() {
    setSearchTitle("delfriendtishi2", kDeleteTexture);
    m_nListSource = 2;
    if (m_pDelBtn) m_pDelBtn->setTouchEnabled(false);
}

void CFriendLayer::onRequestDirVisitFriend() {
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_DIR_VISIT_FRIEND, CMessageCatalogue::buildDirVisitFriendRequest(userId(), m_nSelUserId), this,
         &CFriendLayer::onRequestDirVisitFriendCallback);
}

void CFriendLayer::onRequestDirVisitFriendCallback() {
    CDataManager::getInstance()->setFlagBackRankAndFriend(1);
    // onEnter reads this page when the player returns from the friend's home, so it is stored
    // before the scene changes. Leaving from page 3 stores 3; leaving from a search result stores
    // 1, since its page number says nothing about the friend list.
    CDataManager::getInstance()->setFriendListPage(m_nListSource == 1 ? m_nCurPage : 1);
    CSceneManager::getInstance()->runFriendHomeScene();
}

// Sends only the player's own id, so no row has to be selected first.
void CFriendLayer::onRequestRadVisitFriend() {
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_RAD_VISIT_FRIEND, CMessageCatalogue::buildUserRequest(MSG_RAD_VISIT_FRIEND, userId()), this,
         &CFriendLayer::onRequestRadVisitFriendCallback);
}

void CFriendLayer::onRequestRadVisitFriendCallback() {
    CDataManager::getInstance()->setFlagBackRankAndFriend(1);
    // Stores the page under the same rule as a visit from a row, so both kinds of visit return to
    // the same place.
    CDataManager::getInstance()->setFriendListPage(m_nListSource == 1 ? m_nCurPage : 1);
    CSceneManager::getInstance()->runFriendHomeScene();
}
