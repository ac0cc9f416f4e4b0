/*
 * Runs the main map screen: a top bar of player figures and buttons over a vertically scrolling
 * map that holds the houses, the plane, the build marker and the sale signs. init() assembles the
 * fixed parts, and entering the screen requests the house list, whose answer fills the map.
 * Building is a chain of answers: the build request leads to a request for the next house's data,
 * that answer starts the construction node, takes the price and moves the marker, and the finished
 * construction adds the house. Answers arrive through the CDataManager store, from which the
 * callbacks refresh the copies m_HourseList and m_BuildHourseInfo.
 */
#include "house/CMainLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CSceneManager.h"
#include "daily/CSignLayer.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Settings.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Armature.h"
#include "engine/render/ArmatureAnimation.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/ParallaxNode.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "house/CCoinLabel.h"
#include "house/CHourseNode.h"
#include "house/CHourseOperationNode.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "profile/CHelpLayer.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

// Seconds between two checks of whether the guide blocker is still needed.
constexpr float kGuideBlockerCheck = 0.5f;

int userId() { return CDataManager::getInstance()->getUserInfoData()->UserID; }

// Depth-first search that tests the node itself before its children and returns the first match,
// or null for a null node or no match.
template <class T>
T* findUnder(ve::Node* node) {
    if (!node) return nullptr;
    if (auto* hit = dynamic_cast<T*>(node)) return hit;
    for (ve::Node* c : node->getChildren())
        if (T* hit = findUnder<T>(c)) return hit;
    return nullptr;
}

}  // namespace

ve::Scene* CMainLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CMainLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CMainLayer* CMainLayer::create() { return ve::createAutoreleased<CMainLayer>(); }

bool CMainLayer::checkBounding(const ve::Node* node, const ve::Vec2& p) {
    return CommonFunction::checkBounding(node, p);
}

// Drops exactly one character before the extension and puts 1 to 4 in its place: "fj2_1.png" has
// its dot at 5, the stem is "fj2_", and the result runs from "fj2_1.png" to "fj2_4.png". The
// frames are named .png whatever the extension was.
std::vector<std::string> CMainLayer::planeFrameNames(const std::string& planeImg) {
    const size_t dot = planeImg.rfind('.');
    // A dot at position 0 is turned away too, because dot - 1 below would wrap round in the
    // unsigned type.
    if (dot == std::string::npos || dot == 0) {
        // Without a numbered name the plane flies showing its own picture.
        ve::log("CMainLayer: plane picture \"%s\" has no frame number before its extension", planeImg.c_str());
        return std::vector<std::string>(4, planeImg);
    }
    const std::string stem = planeImg.substr(0, dot - 1);
    std::vector<std::string> names;
    for (int i = 1; i <= 4; ++i) names.push_back(stem + std::to_string(i) + ".png");
    return names;
}

bool CMainLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CMainLayer");
    // Comes before the build steps, which create sprites from frames by name.
    HourseArt::loadSheets();

    m_pUi = CUiHelper::loadUi(kLayoutFile);
    addChild(m_pUi, 0);
    m_nMapHeight = kMapHeight;
    m_WinSize = ve::Director::getInstance()->getWinSize();

    // The order matters: the plane is added to the map layer that buildMap() creates and takes its
    // default place from m_WinSize, and the top bar looks its widgets up in m_pUi.
    buildTopBar();
    buildMap();
    buildPlane();
    buildGuide();

    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    // onTouchBegan() claims every touch it is given, so swallowing them would keep them from the
    // listeners behind this layer.
    setSwallowsTouches(false);
    return true;
}

// Puts the coin labels where the layout has its marker widgets, wires the buttons and sets the
// face and name. A widget absent from the layout is skipped, and a coin label without its marker
// is still added, at its default position.
void CMainLayer::buildTopBar() {
    const stUserInfoData user = *CDataManager::getInstance()->getUserInfoData();
    struct Figure {
        const char* marker;
        int tag;
        const char* textName;
    };
    for (const Figure& f : {Figure{"Label_gold", kGoldLabelTag, kGoldTextName},
                            Figure{"Label_diamonds", kDiamondLabelTag, kDiamondTextName}}) {
        // Starts at 0; showUserFigures() below fills in the real figure.
        CCoinLabel* label = CCoinLabel::create(0, 20);
        label->getLabel()->setName(f.textName);
        if (ve::Widget* marker = m_pUi->seekWidgetByName(f.marker)) {
            marker->setVisible(false);
            ve::Node* parent = marker->getParent();
            // The label hangs on this layer and not inside the layout, so the marker's position is
            // taken out of its parent's space first. The result fits as long as this layer itself
            // sits unmoved at the origin.
            label->setPosition(parent ? parent->convertToWorldSpace(marker->getPosition()) : marker->getPosition());
        }
        addChild(label, 0, f.tag);
    }
    // Has to follow the loop, since it finds the two coin labels by their tags.
    showUserFigures();

    struct Wire {
        const char* name;
        void (CMainLayer::*handler)(ve::Ref*, ve::TouchEventType);
    };
    for (const Wire& w : {Wire{"Button_14", &CMainLayer::onRankTouchCallback},
                          Wire{"Button_11", &CMainLayer::onFriendTouchCallback},
                          Wire{"Button_shop", &CMainLayer::onShopTouchCallback},
                          Wire{"Button_head", &CMainLayer::onHeadTouchCallback},
                          Wire{"Button_help", &CMainLayer::onHelpTouchCallback},
                          Wire{"Button_set", &CMainLayer::onSetTouchCallback}}) {
        if (auto* button = m_pUi->seekWidget<ve::Button>(w.name)) {
            button->setEnabled(true);
            button->setTouchEnabled(true);
            button->addTouchEventListener(this, w.handler);
        }
    }
    m_pHeadBtn = m_pUi->seekWidget<ve::Button>("Button_head");
    if (m_pHeadBtn) {
        const char* face = user.Gender != 0 ? "UI_ui_32.png" : "UI_ui_31.png";
        m_pHeadBtn->loadTextures(face, face, face, ve::TextureType::Frame);
    }
    // Up to the gold icon.
    CUiHelper::setFittedLabel(m_pUi, "Label_name", user.NickName, kNameWidth);
}

// Reads the store afresh on each call, so it also serves as the sign-in card's callback once a
// reward has been granted. Power below zero is shown as 0, but power above the cap is not cut: 25
// with a cap of 20 reads "25/20".
void CMainLayer::showUserFigures() {
    const stUserInfoData& user = *CDataManager::getInstance()->getUserInfoData();
    const int powerCap = CDataManager::getInstance()->getGameConfigData()->get(CONFIG_POWER_CAP);
    if (auto* power = m_pUi->seekWidget<ve::LabelWidget>("Label_power")) {
        char text[48];
        std::snprintf(text, sizeof text, "%d/%d", std::max(user.PerVitaltNumber, 0), powerCap);
        power->setText(text);
    }
    if (auto* gold = dynamic_cast<CCoinLabel*>(getChildByTag(kGoldLabelTag))) gold->setValue(user.ScoreValue);
    if (auto* diamonds = dynamic_cast<CCoinLabel*>(getChildByTag(kDiamondLabelTag)))
        diamonds->setValue(user.DiamondsValue);
}

// The backdrop and the map layer are siblings, both at z -1 beneath the layout at 0. Neither
// carries the other, so scrolling has to move both.
void CMainLayer::buildMap() {
    ve::ParallaxNode* parallax = HourseArt::createMapBackdrop();
    addChild(parallax, -1, kParallaxTag);
    m_pParallax = parallax;

    ve::Layer* map = ve::Layer::create();
    addChild(map, -1, kMapLayerTag);
    m_pMapLayer = map;
}

void CMainLayer::buildPlane() {
    const std::string planeImg = CDataManager::getInstance()->getUserInfoData()->PlaneImg;
    ve::Sprite* plane = ve::Sprite::createWithSpriteFrameName(planeImg);
    std::vector<ve::SpriteFrame*> frames;
    // A frame name the cache does not know is left out, and the animation runs with the frames
    // that were found.
    for (const std::string& name : planeFrameNames(planeImg))
        if (ve::SpriteFrame* f = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) frames.push_back(f);
    plane->runAction(ve::RepeatForever::create(ve::Animate::create(ve::Animation::createWithSpriteFrames(frames, 0.01f))));
    if (planeImg == "fj2_1.png") {
        ve::Armature* trail = ve::Armature::create("fj2-2");
        trail->setPosition(115, -85);
        trail->getAnimation()->playWithIndex(0);
        plane->addChild(trail, 1, kPlaneArmatureTag);
    }
    // Used until a position has been saved: 10 points in from the right edge, so a 100 wide plane
    // in a 960 wide window stands at x = 960 - 50 - 10 = 900. onExit() writes the two settings
    // read here.
    const float defaultX = m_WinSize.width - plane->getContentSize().width / 2 - 10;
    auto* settings = ve::Settings::getInstance();
    plane->setPosition(settings->getFloat("PlanePosX", defaultX), settings->getFloat("PlanePosY", 220));
    m_pMapLayer->addChild(plane, 2, kPlaneTag);
}

// The step is marked as guided when the guide goes up, not when the house is built, so later calls
// return at once. The guide calls the build request directly, without the marker and level checks
// of onTouchEnded().
void CMainLayer::buildGuide() {
    if (CNbGuideLayer::getStepGuided(GUIDE_STEP_BUILD_HOURSE)) return;
    CNbGuideLayer::setStepGuided(GUIDE_STEP_BUILD_HOURSE);
    CNbGuideLayer* guide =
        CNbGuideLayer::create(HourseArt::slotPosition(1), 100, this, &CMainLayer::onRequestBuildNewHourse);
    // Building needs the marker the house-list answer places.
    guide->setAcceptsTaps(false);
    addChild(guide);
    m_pBuildGuide.reset(guide);

    CMask* blocker = CMask::create(0, false);
    blocker->setName(kBlockerName);
    addChild(blocker);
    m_pGuideBlocker.reset(blocker);
    // Polling ends the blocker because the following guide steps come from other nodes and from
    // server answers, which do not report back here.
    schedule(&CMainLayer::onCheckGuideBlocker, kGuideBlockerCheck);
}

// A guide that has left the node tree counts as gone even while m_pBuildGuide still refers to it;
// the blocker's getter follows the same rule.
CNbGuideLayer* CMainLayer::getBuildGuide() const {
    return m_pBuildGuide && m_pBuildGuide->getParent() ? m_pBuildGuide.get() : nullptr;
}

ve::Node* CMainLayer::getGuideBlocker() const {
    return m_pGuideBlocker && m_pGuideBlocker->getParent() ? m_pGuideBlocker.get() : nullptr;
}

ve::Node* CMainLayer::getBuildMarker() const {
    return m_pMapLayer ? m_pMapLayer->getChildByTag(kBuildMarkerTag) : nullptr;
}

// Tells whether the blocker must stay: a guide is showing somewhere below this layer, a request is
// pending whose answer may bring one, or a construction is running while a later step is still
// unseen. The const_cast is there because findUnder() takes a non-const node; the search changes
// nothing.
bool CMainLayer::guideMayContinue() const {
    if (getBuildGuide() || findUnder<CNbGuideLayer>(const_cast<CMainLayer*>(this))) return true;
    if (CHttpManager::getInstance()->getPendingCount() > 0) return true;
    // A construction under way leads to the first house and its menu guide.
    const bool stepOneAhead = !CNbGuideLayer::getStepGuided(GUIDE_STEP_OPEN_MENU) ||
                              !CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME);
    return stepOneAhead && findUnder<CHourseOperationNode>(m_pMapLayer) != nullptr;
}

// Stops its own timer when the blocker has already left the tree by another way.
void CMainLayer::onCheckGuideBlocker(float) {
    if (!getGuideBlocker()) {
        unschedule(&CMainLayer::onCheckGuideBlocker);
        return;
    }
    if (!guideMayContinue()) removeGuideBlocker();
}

// May be called when there is no blocker; the timer is stopped in either case.
void CMainLayer::removeGuideBlocker() {
    unschedule(&CMainLayer::onCheckGuideBlocker);
    if (m_pGuideBlocker) m_pGuideBlocker->removeFromParent();
    m_pGuideBlocker.reset();
}

void CMainLayer::onEnter() {
    ve::Layer::onEnter();
    ve::Audio::getInstance()->playBackgroundMusic("soundbg01.mp3", true);
    setTouchEnabled(true);
    requestHourseListData();
}

// Saves where the plane was left, which taps on the map may have changed, so that buildPlane() can
// put it back there next time.
void CMainLayer::onExit() {
    setTouchEnabled(false);
    if (ve::Node* plane = m_pMapLayer ? m_pMapLayer->getChildByTag(kPlaneTag) : nullptr) {
        auto* settings = ve::Settings::getInstance();
        settings->setFloat("PlanePosX", plane->getPositionX());
        settings->setFloat("PlanePosY", plane->getPositionY());
        settings->flush();
    }
    ve::Layer::onExit();
}

void CMainLayer::requestHourseListData() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_HOURSE_LIST, CMessageCatalogue::buildUserRequest(MSG_HOURSE_LIST, userId()), this,
        &CMainLayer::requestHourseListDataCallback);
}

// Lays out the map from the store. The build marker takes the slot after the last house and the
// sale signs start one further on: with 3 houses the marker stands on slot 4 and the signs begin
// at slot 5.
void CMainLayer::requestHourseListDataCallback() {
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    for (stHourseInfo& h : m_HourseList) m_pMapLayer->addChild(CHourseNode::create(h));

    m_nBuildPrice = 0;
    m_BuildHourseInfo = *CDataManager::getInstance()->getBuildHourseInfo();
    // The marker's slot is the house count plus one, so 9 houses still give a marker on slot 10,
    // while 10 houses give none and leave the price at 0.
    if (m_HourseList.size() <= 9) {
        m_nBuildPrice = static_cast<int64_t>(std::floor(m_BuildHourseInfo.UnlockMoney));
        placeBuildMarker(static_cast<int>(m_HourseList.size()) + 1);
    }
    placeSaleSigns(static_cast<int>(m_HourseList.size()) + 2);

    if (CNbGuideLayer* guide = getBuildGuide()) {
        if (m_HourseList.empty()) {
            // With no houses the marker was placed just above, so the guide's tap now has
            // something to build on.
            guide->setAcceptsTaps(true);
        } else {
            // A player who already owns houses has nothing to be led to here.
            guide->removeFromParent();
            m_pBuildGuide.reset();
            removeGuideBlocker();
        }
    }
}

// Removes the old marker first, so that the tag leads to a single one. m_nBuildPrice must be set
// before the call, because the price label is filled from it.
void CMainLayer::placeBuildMarker(int slot) {
    if (getBuildMarker()) m_pMapLayer->removeChildByTag(kBuildMarkerTag);
    ve::Sprite* marker = HourseArt::frameOrFile("UI_ui_30.png");
    marker->setName(kBuildMarkerName);
    marker->setPosition(HourseArt::slotPosition(slot));
    m_pMapLayer->addChild(marker, 1, kBuildMarkerTag);

    ve::Sprite* shade = HourseArt::frameOrFile("UI_zhedang.png");
    shade->setPosition(marker->getContentSize().width * 0.5f, 0);
    marker->addChild(shade, 1);

    // On a dark plate in the marker's lower band: at the centre the white
    // figure sat on the marker's own lettering and could not be read.
    ve::Label* price = ve::Label::create("", CommonFunction::kFontName, 20);
    price->setPosition(marker->getContentSize().width / 2, kBuildPriceY);
    ve::LayerColor* plate = ve::LayerColor::create(ve::Color4B(60, 40, 20, 190));
    plate->setAnchorPoint(ve::Vec2(0, 0));
    // As a child at z -1 the plate is drawn behind the label's text, and it moves with the label.
    // The tag lets showBuildPrice() find it again.
    price->addChild(plate, -1, kBuildPricePlateTag);
    marker->addChild(price, 1, kBuildPriceTag);
    showBuildPrice(price);
}

// Clears the old signs by name and then fills the slots from firstSlot up to the first invalid
// one. A firstSlot past the last slot therefore just clears them, which is how the callers take
// the signs away.
void CMainLayer::placeSaleSigns(int firstSlot) {
    while (ve::Node* sign = m_pMapLayer->getChildByName(kSaleSignName)) sign->removeFromParent();
    for (int slot = std::max(firstSlot, 1); HourseArt::isValidSlot(slot); ++slot) {
        ve::Sprite* sign = HourseArt::frameOrFile(kSaleSignFrame);
        sign->setName(kSaleSignName);
        sign->setPosition(HourseArt::slotPosition(slot));
        m_pMapLayer->addChild(sign, 0);
    }
}

// Refits the plate to the new text, as its size does not follow the label. Text of 60 by 24 gets a
// plate of 76 by 28 at (-8, -2), which leaves the same margin on opposite sides.
void CMainLayer::showBuildPrice(ve::Label* price) const {
    constexpr float kPadX = 8, kPadY = 2;
    price->setString(CommonFunction::formateCoinValue(m_nBuildPrice));
    if (ve::Node* plate = price->getChildByTag(kBuildPricePlateTag)) {
        const ve::Size text = price->getContentSize();
        plate->setContentSize(ve::Size(text.width + 2 * kPadX, text.height + 2 * kPadY));
        plate->setPosition(-kPadX, -kPadY);
    }
}

bool CMainLayer::onTouchBegan(ve::Touch* touch) {
    m_TouchBeganPos = touch->getLocation();
    m_LastTouchPos = m_TouchBeganPos;
    return true;
}

void CMainLayer::onTouchMoved(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    const float offset = m_MapOffset.y + (p.y - m_LastTouchPos.y);
    // The offset must stay below 0 and at or above window height minus map height: with 640 and
    // 1000 that is from -360 up to just under 0. A step outside is dropped whole and
    // m_LastTouchPos stays, so the next move is measured from the last accepted point. From -10, a
    // drag of +15 is refused, and coming back to +5 gives -5.
    if (!(offset < 0 && offset >= m_WinSize.height - m_nMapHeight)) return;
    m_MapOffset.y = offset;
    // Backdrop and map layer get the same offset, otherwise the houses would slide away from their
    // ground.
    m_pParallax->setPosition(0, offset);
    m_pMapLayer->setPositionY(offset);
    m_LastTouchPos = p;
}

// Treats a touch that ends within kTapSlop of its start as a tap and the rest as drags. A tap on
// the marker builds if the player has no house yet or the last house in the list is above level 4;
// otherwise a message box is shown.
void CMainLayer::onTouchEnded(ve::Touch* touch) {
    const ve::Vec2 end = touch->getLocation();
    if (end.distance(m_TouchBeganPos) > kTapSlop) return;
    // Children of the map layer are placed in map coordinates, so the scroll is taken out: at
    // offset -100 a tap at y 300 means map y 400.
    const ve::Vec2 p = end - m_MapOffset;
    ve::Node* marker = getBuildMarker();
    if (!marker || !checkBounding(marker, p)) return;
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    if (m_HourseList.empty() || m_HourseList.back().RoomLevelNumber > 4) {
        onRequestBuildNewHourse();
        return;
    }
    addChild(CMessageBox::create("", CommonFunction::getChineseStringByKey("fangwudaodawuji"), this, nullptr, nullptr,
                                 0));
}

// Takes a price and books it as a loss: 500 changes the gold by -500.
void CMainLayer::updateCoinValue(int64_t price) {
    CommonFunction::changeGold(-price);
}

// Reached from the marker tap and from the guide. The house to build is read from the store, not
// from the copy in m_BuildHourseInfo.
void CMainLayer::onRequestBuildNewHourse() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_BUILD_HOURSE,
        CMessageCatalogue::buildBuildHourseRequest(
            userId(), CDataManager::getInstance()->getBuildHourseInfo()->RoomUnlockLevelId),
        this, &CMainLayer::onRequestBuildNewHourseCallback);
}

// Nothing is shown or paid yet; that waits for the answer to this second request.
void CMainLayer::onRequestBuildNewHourseCallback() { requestBuildHourseInfoData(); }

void CMainLayer::requestBuildHourseInfoData() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_BUILD_HOURSE_INFO, CMessageCatalogue::buildUserRequest(MSG_BUILD_HOURSE_INFO, userId()), this,
        &CMainLayer::requestBuildHourseInfoDataCallback);
}

// Relies on m_BuildHourseInfo still describing the house just bought, and on the marker still
// standing on its slot. House 4 gives index 3; if the list holds 3 entries, the index falls back
// to 2, the last one.
void CMainLayer::onBuildHourseAnimation() {
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    if (m_HourseList.empty()) return;
    size_t index = static_cast<size_t>(std::max(m_BuildHourseInfo.RoomUnlockLevelId - 1, 0));
    // The new house is the one just appended when the slot does not index the list.
    if (index >= m_HourseList.size()) index = m_HourseList.size() - 1;
    CHourseOperationNode* op = CHourseOperationNode::create(m_HourseList[index], this,
                                                            &CMainLayer::onRequestHourseBuildCompletedCallback);
    ve::Node* marker = getBuildMarker();
    op->setPosition(marker ? marker->getPosition() : HourseArt::slotPosition(m_HourseList[index].RoomUnlockLevelId));
    m_pMapLayer->addChild(op);
}

// The store already holds the next house's data, while m_BuildHourseInfo and the marker still
// belong to the house just bought. The animation and the payment therefore come before the copy is
// refreshed; the other way round, the next house's price would be taken and its slot used.
void CMainLayer::requestBuildHourseInfoDataCallback() {
    const stBuildHourseInfo paid = m_BuildHourseInfo;
    onBuildHourseAnimation();
    updateCoinValue(static_cast<int64_t>(paid.UnlockMoney));
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    m_BuildHourseInfo = *CDataManager::getInstance()->getBuildHourseInfo();

    // Either the server says no house is left or it names a slot the map does not have, and just
    // the second case is logged. The marker and all sale signs go.
    if (m_BuildHourseInfo.RoomUnlockLevelId == kNoHourseLeft || !HourseArt::isValidSlot(m_BuildHourseInfo.RoomUnlockLevelId)) {
        if (m_BuildHourseInfo.RoomUnlockLevelId != kNoHourseLeft)
            ve::log("CMainLayer: no slot %d for the next house; the build marker is removed",
                    m_BuildHourseInfo.RoomUnlockLevelId);
        m_pMapLayer->removeChildByTag(kBuildMarkerTag);
        placeSaleSigns(HourseArt::kSlotCount + 1);
        return;
    }
    // The next house's own slot is kept for the marker, so for house 5 the signs begin at slot 6.
    placeSaleSigns(m_BuildHourseInfo.RoomUnlockLevelId + 1);
    // Set before the marker is touched, since both branches below show this figure.
    m_nBuildPrice = static_cast<int64_t>(std::floor(m_BuildHourseInfo.UnlockMoney));
    if (ve::Node* marker = getBuildMarker()) {
        marker->setPosition(HourseArt::slotPosition(m_BuildHourseInfo.RoomUnlockLevelId));
        if (auto* price = dynamic_cast<ve::Label*>(marker->getChildByTag(kBuildPriceTag))) showBuildPrice(price);
    } else {
        placeBuildMarker(m_BuildHourseInfo.RoomUnlockLevelId);
    }
}

// Called by the construction node when it is done. It takes the last entry of the refreshed list
// as the finished house, so it depends on new houses being appended; an empty list adds nothing.
void CMainLayer::onRequestHourseBuildCompletedCallback() {
    m_HourseList = *CDataManager::getInstance()->getHourseListData();
    if (m_HourseList.empty()) return;
    m_pMapLayer->addChild(CHourseNode::create(m_HourseList.back()));
}

// Buttons report the phases of a touch one by one. Acting on Ended alone makes one press change
// the scene once, and the other button handlers do the same.
void CMainLayer::onRankTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runRankScene();
}

void CMainLayer::onFriendTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runFriendScene();
}

void CMainLayer::onShopTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runShopScene();
}

void CMainLayer::onHeadTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runUserInfoScene();
}

void CMainLayer::onHelpTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    addChild(CHelpLayer::create());
}

// Opens the sign-in card, at once if its data is already in the store; otherwise the data is
// requested and the card opens with the answer.
void CMainLayer::onSetTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    if (!CDataManager::getInstance()->getSignData()->empty())
        openSignLayer();
    else
        onRequestSignData();
}

void CMainLayer::onRequestSignData() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SIGN_DATA, CMessageCatalogue::buildUserRequest(MSG_SIGN_DATA, userId()), this,
        &CMainLayer::onRequestSignDataCallback);
}

void CMainLayer::onRequestSignDataCallback() { openSignLayer(); }

void CMainLayer::openSignLayer() {
    CSignLayer* card = CSignLayer::create();
    // Signing in changes the store but not the labels here, so the card calls back to have the top
    // bar redrawn.
    card->setSignedCallback(ve::Callback<>(this, &CMainLayer::showUserFigures));
    addChild(card);
}
