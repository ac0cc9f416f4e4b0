/*
 * Shows another player's houses on a map that can be dragged vertically, with a panel for going
 * back and adding the player as a friend. init builds the map, an empty house layer and a mostly
 * hidden panel; the first onEnter copies who is visited and requests the house list. The answer
 * fills in the panel and houses once, guarded by m_bBuilt, and only then are touches enabled.
 * m_nCanDrag holds the friend state and decides both whether dragging is allowed and whether the
 * add button appears.
 */
#include "social/CFriendHomeLayer.h"

#include "app/CSceneManager.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpImage.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "social/CFriendHourseNode.h"
#include "ui/CMessageBox.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

ve::Scene* CFriendHomeLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CFriendHomeLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CFriendHomeLayer* CFriendHomeLayer::create() { return ve::createAutoreleased<CFriendHomeLayer>(); }

bool CFriendHomeLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CFriendHomeLayer");
    HourseArt::loadSheets();
    m_nMapHeight = kMapHeight;
    m_WinSize = ve::Director::getInstance()->getWinSize();

    ve::ParallaxNode* parallax = HourseArt::createMapBackdrop();
    addChild(parallax, -1, kParallaxTag);
    m_pParallax = parallax;
    // Houses get a layer of their own beside the backdrop; onTouchMoved has to move both.
    ve::Layer* houses = ve::Layer::create();
    addChild(houses, -1, kHousesLayerTag);
    m_pHousesLayer = houses;

    // The panel and its back button are up from the first frame, so a house
    // list that never arrives does not trap the player; the rest of the panel
    // waits for the answer.
    m_pPanel = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pPanel, kPanelZ);
    for (const char* name : {"Image_face", "Label_5"})
        if (ve::Widget* w = m_pPanel->seekWidgetByName(name)) w->setVisible(false);
    if (ve::Widget* place = m_pPanel->seekWidgetByName("Image_6")) place->setVisible(false);
    m_pAddFriendBtn = m_pPanel->seekWidgetByName("Button_8");
    // Stays hidden and disabled until initMainLayer knows whether the visited player is already a
    // friend.
    if (m_pAddFriendBtn) {
        m_pAddFriendBtn->setVisible(false);
        m_pAddFriendBtn->setEnabled(false);
    }
    if (auto* back = m_pPanel->seekWidget<ve::Button>("Button_7")) {
        back->setTouchEnabled(true);
        back->addTouchEventListener(this, &CFriendHomeLayer::onBackTouchCallback);
    }

    // Sets only how touches are handled. Enabling them is left to the house list callback, so the
    // map can't be dragged before it is filled. Touches are not swallowed here.
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    return true;
}

void CFriendHomeLayer::onEnter() {
    ve::Layer::onEnter();
    // On a later entry the houses are still in place, so only the touches that onExit switched off
    // need enabling again.
    if (m_bBuilt) {
        setTouchEnabled(true);
        return;
    }
    // The fields are copied into members, so later steps don't depend on the store still
    // describing the same player.
    const stRadFriendInfoData& visited = *CDataManager::getInstance()->getRadFriendInfoData();
    m_nFriendUserId = visited.FUserId;
    m_strFriendNickName = visited.FNickName;
    m_strFriendFace = visited.FCustomFaceVer;
    m_nCanDrag = visited.IsFriend;
    requestHourseListData();
}

void CFriendHomeLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

// Asks with the visited player's id, not the id of the player who is logged in.
void CFriendHomeLayer::requestHourseListData() {
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_HOURSE_LIST,
                                                 CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, m_nFriendUserId),
                                                 this, &CFriendHomeLayer::requestHourseListDataCallback);
}

void CFriendHomeLayer::requestHourseListDataCallback() {
    // Leaving and re-entering before the answer sends a second request, as m_bBuilt is still
    // false. Without this check its answer would add each house twice.
    if (m_bBuilt) return;
    initMainLayer();
    m_bBuilt = true;
    setTouchEnabled(true);
}

void CFriendHomeLayer::initMainLayer() {
    // Image_6 only marks the place: it stays hidden and the face image is put at its position.
    if (ve::Widget* place = m_pPanel->seekWidgetByName("Image_6")) {
        place->setVisible(false);
        CHttpImage* face = CHttpImage::create(m_strFriendFace, ve::Size(64, 64));
        face->setName("CHttpImage");
        face->setPosition(place->getPosition());
        m_pPanel->addChild(face, 1);
    }
    if (ve::Widget* frame = m_pPanel->seekWidgetByName("Image_face")) frame->setVisible(true);
    if (auto* nick = m_pPanel->seekWidget<ve::LabelWidget>("Label_5")) {
        nick->setVisible(true);
        CTextFit::fit(nick, m_strFriendNickName, 240, 0.85f);  // up to the first button
    }
    if (auto* add = dynamic_cast<ve::Button*>(m_pAddFriendBtn)) {
        // A value of 1 means already a friend, so there is nothing to add. Otherwise the button is
        // shown and gets its listener here.
        if (m_nCanDrag == 1) {
            add->setVisible(false);
            add->setEnabled(false);
        } else {
            add->setVisible(true);
            add->setEnabled(true);
            add->setTouchEnabled(true);
            add->addTouchEventListener(this, &CFriendHomeLayer::onAddFriendTouchCallback);
        }
    }
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    // A house for which no node is created is skipped and the others still appear.
    for (const stHourseInfo& h : m_HourseList)
        if (CFriendHourseNode* node = CFriendHourseNode::create(h)) m_pHousesLayer->addChild(node);
}

bool CFriendHomeLayer::onTouchBegan(ve::Touch* touch) {
    m_TouchStart = touch->getLocation();
    m_LastTouch = m_TouchStart;
    // Any non-zero value accepts the touch; with 0, a player who isn't a friend, it is refused.
    return m_nCanDrag != 0;
}

void CFriendHomeLayer::onTouchMoved(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    const float offset = m_MapOffset.y + (p.y - m_LastTouch.y);
    // Keeps the map covering the window: with a window height of 960 and a map height of 2000,
    // offsets from -1040 up to just below 0 pass. A move outside is dropped whole and m_LastTouch
    // keeps the last accepted point. From offset -50 at y 350, a move to 420 would give 20 and is
    // ignored; coming back to 380 gives -20 and is applied.
    if (!(offset < 0 && offset >= m_WinSize.height - m_nMapHeight)) return;
    m_MapOffset.y = offset;
    // Backdrop and houses take the same offset, or the houses would slide off their places on the
    // map.
    m_pParallax->setPositionY(offset);
    m_pHousesLayer->setPositionY(offset);
    m_LastTouch = p;
}

void CFriendHomeLayer::onTouchEnded(ve::Touch*) {}

void CFriendHomeLayer::onAddFriendTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    onRequestAddFriend();
}

void CFriendHomeLayer::onRequestAddFriend() {
    const int self = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_ADD_FRIEND, CMessageCatalogue::buildAddFriendRequest(self, m_nFriendUserId),
                                                 this, &CFriendHomeLayer::onRequestAddFriendCallback);
}

void CFriendHomeLayer::onRequestAddFriendCallback() {
    // Dragging is allowed from now on. The stored record is changed too, because onEnter of a
    // newly created layer reads the friend state from there.
    m_nCanDrag = 1;
    CDataManager::getInstance()->getRadFriendInfoData()->IsFriend = 1;
    if (m_pAddFriendBtn) {
        m_pAddFriendBtn->setEnabled(false);
        m_pAddFriendBtn->setVisible(false);
    }
    addChild(CMessageBox::create("", CommonFunction::getChineseStringByKey("friendtishi2"), this, nullptr, nullptr, 0));
}

void CFriendHomeLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // The flag kept in the data manager picks the scene to return to: 1 for the friend scene, 2
    // for the rank scene.
    const int flag = CDataManager::getInstance()->getFlagBackRankAndFriend();
    if (flag == 1)
        CSceneManager::getInstance()->runFriendScene();
    else if (flag == 2)
        CSceneManager::getInstance()->runRankScene();
}
