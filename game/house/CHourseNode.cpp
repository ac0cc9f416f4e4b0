/*
 * Keeps one house on the scrolling map: draws it, runs its profit count-down, and turns taps into
 * menus, server requests and plane flights. Data starts as a copied stHourseInfo, and onEnter
 * chooses between the house picture and an operation node. Decorating and levelling up follow one
 * path: send a request, adjust the gold in the reply callback, reload the copy from the shared
 * house list, then swap the picture for an operation node, which calls onOperatorHourseCompleted
 * at the end. The menu and picker hang on the map under fixed tags, so the houses share them,
 * while child tags on this layer double as state.
 */
#include "house/CHourseNode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/CSceneManager.h"
#include "engine/core/CallFunc.h"
#include "engine/core/DelayTime.h"
#include "engine/core/Director.h"
#include "engine/core/JumpBy.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/MoveTo.h"
#include "engine/core/RemoveSelf.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/RotateBy.h"
#include "engine/core/Sequence.h"
#include "engine/core/Touch.h"
#include "engine/platform/Audio.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "house/CHourseInfoLayer.h"
#include "house/CHourseOperationNode.h"
#include "house/CNbGuideLayer.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "net/enGameConfigId.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

namespace {

constexpr const char* kCoinFrame = "UI_icon_2.png";
constexpr const char* kMenuFrame = "UI_anniu_8.png";

// Preview x offsets inside a decoration card, by level 1..10 and type 1..3.
constexpr int kPreviewOffsets[10][3] = {
    {13, 12, 10}, {9, 11, 10}, {3, 10, 12}, {10, 8, 4}, {6, 14, 8},
    {13, 10, 2}, {8, 5, 0}, {4, 11, 4}, {2, 5, -6}, {-7, -14, 0},
};

// One action covers a full 360 degrees in 3 seconds, so each repeat starts at the angle where the
// last one ended and the wheel turns without a jump.
ve::RepeatForever* turnForever() { return ve::RepeatForever::create(ve::RotateBy::create(3.0f, 360.0f)); }

int userId() { return CDataManager::getInstance()->getUserInfoData()->UserID; }

// Both item states get their own sprite of the same frame, since one node cannot have two parents.
// A boxed caption is laid out in a width of 40; otherwise the label takes its natural width. The
// caption is a child of the item, so its position counts from the item's lower left corner, with 5
// points added to the middle height.
ve::MenuItemSprite* menuItem(const char* key, bool boxed, CHourseNode* target, void (CHourseNode::*action)(ve::Ref*)) {
    ve::Size size = HourseArt::frameSize(kMenuFrame);
    ve::MenuItemSprite* item = ve::MenuItemSprite::create(ve::Sprite::createWithSpriteFrameName(kMenuFrame),
                                                          ve::Sprite::createWithSpriteFrameName(kMenuFrame), target,
                                                          action);
    ve::Label* label =
        boxed ? ve::Label::create(CommonFunction::getChineseStringByKey(key), CommonFunction::kFontName, 20,
                                  ve::Size(40, 0), ve::TextHAlignment::CENTER, ve::TextVAlignment::CENTER)
              : ve::Label::create(CommonFunction::getChineseStringByKey(key), CommonFunction::kFontName, 20);
    label->setColor(ve::Color3B{0, 0, 0});
    label->setPosition(size.width / 2, size.height / 2 + 5);
    item->addChild(label);
    return item;
}

}  // namespace

// The node is autoreleased only after init succeeds, so a failed one can be deleted here directly.
// The caller owns nothing and must add the result to a parent to keep it.
CHourseNode* CHourseNode::create(stHourseInfo& info) {
    auto* node = new CHourseNode();
    if (!node->init(info)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool CHourseNode::init(stHourseInfo& info) {
    if (!ve::Layer::init()) return false;
    setName("CHourseNode");
    // This is a copy, so later changes in the shared house list do not show here until
    // onUpdateHourseDataAndOperateHourse copies the entry again.
    m_HourseInfo = info;
    m_fProfitCountDown = kNotCounting;
    m_HoursePos = HourseArt::slotPosition(info.RoomUnlockLevelId);
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    // Each house is a full-screen layer, so a layer that swallowed touches would keep taps from
    // the houses beneath it.
    setSwallowsTouches(false);
    return true;
}

// The picker shows this value and onRequestDecorateCallback deducts it, so a pair without a row
// both shows and costs 0.
int64_t CHourseNode::getDecorateCostByLevelAndType(int level, int type) {
    for (const stDecorateCost& row : *CDataManager::getInstance()->getDecorateCostList())
        if (row.RoomLevelNumber == level && row.RoomTypeNumber == type) return row.RenovationMoney;
    return 0;
}

// Level 9 with type 3 reads row 8, column 2 and gives -6; level 12 falls back to row 9, so type 2
// gives -14.
int CHourseNode::getDecoratePreviewOffset(int level, int type) {
    if (type < 1 || type > 3) return 0;
    const int row = (level >= 1 && level <= 10) ? level - 1 : 9;
    return kPreviewOffsets[row][type - 1];
}

// The layers nest as main, map, house. The result is null while this node or the map has no
// parent, so callers test it.
ve::Node* CHourseNode::getMainLayer() const {
    ve::Node* map = getMapLayer();
    return map ? map->getParent() : nullptr;
}

int CHourseNode::getProfitInterval() const {
    return CDataManager::getInstance()->getGameConfigData()->get(CONFIG_PROFIT_CYCLE);
}

// Touch is switched on at every entry because onExit switches it off. The rest runs once: a second
// pass would add another picture or operation node and schedule the tick again.
void CHourseNode::onEnter() {
    ve::Layer::onEnter();
    setTouchEnabled(true);
    if (m_bEnteredOnce) return;
    m_bEnteredOnce = true;

    // The sizes come from the frames here because a house under operation has no picture to
    // measure, yet the coin and the shade need its height.
    m_HourseSize = HourseArt::frameSize(HourseArt::hourseFrameName(m_HourseInfo.RoomLevelNumber, m_HourseInfo.RoomTypeNumber));
    m_CoinSize = HourseArt::frameSize(kCoinFrame);
    // The coin sits 10 points clear of the roof: a house centred at y 400 and 200 high with a coin
    // 40 high gives 400 + 100 + 20 + 10 = 530.
    m_CoinPos = ve::Vec2(m_HoursePos.x, m_HoursePos.y + m_HourseSize.height / 2 + m_CoinSize.height / 2 + 10);

    // A nonzero OperationType means work is still running, so the operation node stands in for the
    // picture, which is created when that node reports completion.
    if (m_HourseInfo.OperationType != 0)
        addOperationNode();
    else
        onCreateHourseBtn();

    if (m_HourseInfo.PoolOfMoneyState == 1) {
        // With BeginTime 1000, an interval of 300 and ServerTime 1100, the count-down starts at
        // 1000 + 300 - 1100 = 200. At exactly 1300 it starts at 0 and the first tick brings the
        // coin.
        const int interval = getProfitInterval();
        if (m_HourseInfo.ServerTime - m_HourseInfo.BeginTime > interval)
            onCreateCoinBtn();
        else
            m_fProfitCountDown = static_cast<float>(m_HourseInfo.BeginTime + interval - m_HourseInfo.ServerTime);
    }
    schedule(&CHourseNode::onLocalUpdateProfit, kProfitTickInterval);
}

void CHourseNode::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

// The operation node is a child of the map rather than of this layer, because its completion step
// looks up the main layer as its parent's parent. Without a map nothing is created.
void CHourseNode::addOperationNode() {
    ve::Node* map = getMapLayer();
    if (!map) return;
    CHourseOperationNode* op =
        CHourseOperationNode::create(m_HourseInfo, this, &CHourseNode::onOperatorHourseCompleted);
    op->setPosition(m_HoursePos);
    map->addChild(op, 0);
}

// Used both on first entry and after an operation. The sprite's tag marks the house as idle:
// isOperating and onOperatorHourseCompleted test for its presence, so the tag must be kept.
void CHourseNode::onCreateHourseBtn() {
    const std::string frame = HourseArt::hourseFrameName(m_HourseInfo.RoomLevelNumber, m_HourseInfo.RoomTypeNumber);
    ve::Sprite* hourse = ve::Sprite::createWithSpriteFrameName(frame);
    hourse->setPosition(m_HoursePos);
    const std::string turning = HourseArt::turningFrameName(m_HourseInfo.RoomLevelNumber, m_HourseInfo.RoomTypeNumber);
    if (!turning.empty()) {
        ve::Sprite* wheel = ve::Sprite::createWithSpriteFrameName(turning);
        // The wheel is a child of the picture, so its position is relative to the house and it
        // disappears together with the picture.
        wheel->setPosition(HourseArt::turningPosition(m_HourseInfo.RoomTypeNumber));
        wheel->runAction(turnForever());
        hourse->addChild(wheel, 2);
    }
    addChild(hourse, 1, kHourseSpriteTag);

    // One shade per house. It draws over the picture, so a picture that comes back after an
    // operation goes under it; it is placed by the house height known before this picture.
    if (!m_pShade) {
        m_pShade = HourseArt::frameOrFile("UI_zhedang.png");
        addChild(m_pShade, 1);
    } else {
        reorderChild(m_pShade, 1);
    }
    m_pShade->setPosition(m_HoursePos.x, m_HoursePos.y - m_HourseSize.height / 2);

    // A new level or type can change the picture's height, so the coin position is worked out
    // again from the real sprite. The operate menu uses this height as well.
    m_HourseSize = hourse->getContentSize();
    m_CoinSize = HourseArt::frameSize(kCoinFrame);
    m_CoinPos = ve::Vec2(m_HoursePos.x, m_HoursePos.y + m_HourseSize.height / 2 + m_CoinSize.height / 2 + 10);

    // This guide is shown only while the player has a single house, and it points at slot 1. The
    // step is marked before the guide is added, so a later call does not show it again.
    if (!CNbGuideLayer::getStepGuided(GUIDE_STEP_OPEN_MENU) &&
        CDataManager::getInstance()->getHourseListData()->size() == 1) {
        CNbGuideLayer::setStepGuided(GUIDE_STEP_OPEN_MENU);
        addGuide(HourseArt::slotPosition(1), 100, &CHourseNode::onShowOperateMenu);
    }
}

// The coin's presence under its tag means that profit is waiting; onLocalUpdateProfit tests it to
// avoid a second coin. The jump has no displacement, so the coin bounces on the spot.
void CHourseNode::onCreateCoinBtn() {
    ve::Sprite* coin = ve::Sprite::createWithSpriteFrameName(kCoinFrame);
    coin->setPosition(m_CoinPos);
    coin->runAction(ve::RepeatForever::create(ve::JumpBy::create(0.5f, ve::Vec2(0, 0), 5, 1)));
    addChild(coin, 2, kCoinButtonTag);
}

// While not counting, the value stays put: near 100000000 a float moves in steps of 8, so
// subtracting a tick of about 0.1 rounds back to the same number. Once a coin appears the count is
// parked there until the profit is collected.
void CHourseNode::onLocalUpdateProfit(float dt) {
    m_fProfitCountDown -= dt;
    if (!getChildByTag(kCoinButtonTag) && m_HourseInfo.PoolOfMoneyState == 1 && m_fProfitCountDown < 0) {
        onCreateCoinBtn();
        m_fProfitCountDown = kNotCounting;
    }
}

// The delta is signed: profit comes in positive, and the decoration and level-up costs are passed
// negated.
void CHourseNode::onUpdateCoinValue(int64_t delta) {
    CommonFunction::changeGold(delta);
}

bool CHourseNode::onTouchBegan(ve::Touch* touch) {
    m_TouchBeganPos = touch->getLocation();
    return true;
}

void CHourseNode::onTouchMoved(ve::Touch*) {}

void CHourseNode::onTouchEnded(ve::Touch* touch) {
    const ve::Vec2 end = touch->getLocation();
    // A drag that scrolls the map must not count as a tap. Moving 12 across and 10 up is a
    // distance of about 15.6, just over the slop of 15, and is ignored.
    if (end.distance(m_TouchBeganPos) > kTapSlop) return;
    ve::Node* map = getMapLayer();
    if (!map) return;
    // The handlers below may lead to this node being removed; the extra reference keeps it alive
    // until the method ends.
    ve::RefPtr<CHourseNode> keep(this);
    // Only the map's vertical offset is taken off, which assumes that the map scrolls vertically
    // alone. A tap at y 500 with the map at -200 becomes 700.
    const ve::Vec2 p(end.x, end.y - map->getPositionY());
    if (CommonFunction::checkBounding(getChildByTag(kCoinButtonTag), p)) onGetProfit();
    if (CommonFunction::checkBounding(getChildByTag(kHourseSpriteTag), p)) onTouchHourseCallback();
    flyPlane(p);
}

void CHourseNode::flyPlane(const ve::Vec2& p) {
    ve::Node* map = getMapLayer();
    auto* plane = map ? dynamic_cast<ve::Sprite*>(map->getChildByTag(kPlaneTag)) : nullptr;
    // The plane must have exactly one action running. The MoveTo started below adds a second, so
    // further taps, and other house layers handling the same tap, stop here until the flight ends.
    if (!plane || plane->getNumberOfRunningActions() != 1) return;
    const ve::Vec2 to = planeParkingSpot(map, plane, p);
    if (plane->getPositionX() == to.x || plane->getPositionY() == to.y) return;
    ve::Node* armature = plane->getChildByTag(kPlaneArmatureTag);
    // The pose for a flight to the left is set first, and the block below replaces it when the
    // target lies to the right. The armature has to be moved and turned by hand to match the
    // flipped sprite.
    plane->setFlipX(false);
    if (armature) {
        armature->setPosition(115, -85);
        armature->setRotation(0);
    }
    if (plane->getPositionX() < to.x) {
        plane->setFlipX(true);
        if (armature) {
            armature->setPosition(345, 110);
            armature->setRotation(-90);
        }
    }
    plane->runAction(ve::MoveTo::create(1.0f, to));
    ve::Audio::getInstance()->playEffect("plane.mp3");
}

// Searches all the houses on the map, not just this one, because whichever layer handles the tap
// first launches the plane. A tap outside them returns the tapped point unchanged.
ve::Vec2 CHourseNode::planeParkingSpot(ve::Node* map, const ve::Node* plane, const ve::Vec2& tapped) {
    if (!map || !plane) return tapped;
    // The tapped house, in map coordinates.
    ve::Rect house;
    bool onHouse = false;
    for (ve::Node* child : map->getChildren()) {
        auto* node = dynamic_cast<CHourseNode*>(child);
        ve::Node* sprite = node ? node->getChildByTag(kHourseSpriteTag) : nullptr;
        if (!sprite) continue;
        const ve::Size s = sprite->getContentSize();
        const ve::Vec2 a = map->convertToNodeSpace(sprite->convertToWorldSpace(ve::Vec2(0, 0)));
        const ve::Vec2 b = map->convertToNodeSpace(sprite->convertToWorldSpace(ve::Vec2(s.width, s.height)));
        // Taking the minimum and the absolute difference of the two converted corners gives a
        // valid rectangle even if a transform has swapped them.
        const ve::Rect r(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
        if (r.containsPoint(tapped)) {
            house = r;
            onHouse = true;
            break;
        }
    }
    if (!onHouse) return tapped;

    // Beside the house at its middle height (the coins are above it, the menu
    // below), on the side the plane comes from unless that leaves the map.
    const ve::Size size(plane->getContentSize().width * std::fabs(plane->getScaleX()),
                        plane->getContentSize().height * std::fabs(plane->getScaleY()));
    const ve::Vec2 anchor = plane->getAnchorPoint();
    const float mapWidth = ve::Director::getInstance()->getWinSize().width;
    // These are anchor positions, not edges. For a house from x 100 to 200 and a plane 80 wide
    // anchored at 0.5, left is 100 - 6 - 40 = 54 and right is 200 + 6 + 40 = 246. The plane's
    // outer edges, 14 and 286, are then checked against the map.
    const float leftX = house.getMinX() - kPlaneGap - size.width * (1 - anchor.x);
    const float rightX = house.getMaxX() + kPlaneGap + size.width * anchor.x;
    const bool leftFits = leftX - size.width * anchor.x >= 0;
    const bool rightFits = rightX + size.width * (1 - anchor.x) <= mapWidth;
    const bool preferLeft = plane->getPositionX() < house.getMidX();
    const float y = house.getMidY() + size.height * (anchor.y - 0.5f);
    // Coming from the left, the plane takes the left side if it fits; coming from the right, it
    // takes the left only when the right does not fit.
    if (preferLeft ? leftFits : !rightFits && leftFits) return ve::Vec2(leftX, y);
    if (rightFits) return ve::Vec2(rightX, y);
    // No room on either side: above the house.
    return ve::Vec2(house.getMidX() + size.width * (anchor.x - 0.5f), house.getMaxY() + kPlaneGap + size.height * anchor.y);
}

// Only the request goes out here; the coin and the gold change in onGetProfitCallback.
void CHourseNode::onGetProfit() {
    CommonFunction::playBttonMusic();
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_GET_PROFIT, CMessageCatalogue::buildRoomRequest(MSG_GET_PROFIT, m_HourseInfo.RoomId), this,
        &CHourseNode::onGetProfitCallback);
}

void CHourseNode::onGetProfitCallback() {
    ve::Node* map = getMapLayer();
    if (!map) return;
    // The next profit counts from the moment the reply arrives, with a full interval.
    m_fProfitCountDown = static_cast<float>(getProfitInterval());

    char text[32];
    std::snprintf(text, sizeof text, "+%d", m_HourseInfo.LimitMoney);
    ve::Label* gain = ve::Label::create(text, CommonFunction::kFontName, 32);
    gain->setPosition(m_CoinPos.x, m_CoinPos.y + m_CoinSize.height / 2 + 10);
    gain->runAction(ve::Sequence::create(ve::JumpBy::create(0.5f, ve::Vec2(0, 0), 32, 1), ve::RemoveSelf::create()));
    map->addChild(gain);

    ve::Audio::getInstance()->playEffect("effect_goldencoin.ogg");

    ve::Node* coinBtn = getChildByTag(kCoinButtonTag);
    // The position is read before the coin button is removed below, and the stored coin position
    // serves when there is no button.
    const ve::Vec2 from = coinBtn ? coinBtn->getPosition() : m_CoinPos;
    ve::Node* main = getMainLayer();
    ve::Node* gold = main ? main->getChildByTag(CommonFunction::kGoldLabelTag) : nullptr;
    // The gold label lives on the main layer, so the map's scroll offset is subtracted to get the
    // same point in map coordinates. Without the label the coins stay where they are.
    const ve::Vec2 to = gold ? ve::Vec2(gold->getPositionX(), gold->getPositionY() - map->getPositionY()) : from;
    for (int i = 0; i < 10; ++i) {
        ve::Sprite* coin = ve::Sprite::createWithSpriteFrameName(kCoinFrame);
        coin->setPosition(from);
        // The ten coins leave 0.08 seconds apart, so the last starts after 0.72 seconds and
        // arrives at about 1.22. Each removes itself on arrival.
        coin->runAction(ve::Sequence::create(ve::DelayTime::create(i * 0.08f), ve::MoveTo::create(0.5f, to),
                                             ve::RemoveSelf::create()));
        map->addChild(coin);
    }
    removeChildByTag(kCoinButtonTag);
    onUpdateCoinValue(m_HourseInfo.LimitMoney);
}

// A tap toggles the menu. Since the menu's tag is shared on the map, tapping one house also closes
// a menu opened by another, and it takes a second tap to open its own.
void CHourseNode::onTouchHourseCallback() {
    CommonFunction::playBttonMusic();
    ve::Node* map = getMapLayer();
    if (map && map->getChildByTag(kHourseMenuTag)) {
        map->removeChildByTag(kHourseMenuTag);
        return;
    }
    onShowOperateMenu();
}

void CHourseNode::removeMenuAndPicker() {
    if (ve::Node* map = getMapLayer()) {
        map->removeChildByTag(kHourseMenuTag);
        map->removeChildByTag(kDecoratePickerTag);
    }
}

void CHourseNode::onShowOperateMenu() {
    ve::Node* map = getMapLayer();
    if (!map) return;
    // Clearing both first keeps at most one menu or picker on the map, whichever house opened it.
    removeMenuAndPicker();

    const float w = HourseArt::frameSize(kMenuFrame).width;
    ve::MenuItemSprite* decorate = menuItem("zhuangshi", false, this, &CHourseNode::onTouchDecorateCallback);
    decorate->setPosition(0, -20);
    ve::MenuItemSprite* upgrade = menuItem("fagnwushengji", true, this, &CHourseNode::onTouchEnterHourseCallback);
    upgrade->setPosition(-1.2f * w, 20);
    ve::MenuItemSprite* play = menuItem("kaishiyouxi", true, this, &CHourseNode::onTouchPlayGameCallback);
    play->setPosition(1.2f * w, 20);
    ve::Menu* menu = ve::Menu::create(decorate, upgrade, play);
    menu->setPosition(m_HoursePos.x, m_HoursePos.y - m_HourseSize.height);
    map->addChild(menu, 10, kHourseMenuTag);

    if (!CNbGuideLayer::getStepGuided(GUIDE_STEP_START_GAME)) {
        CNbGuideLayer::setStepGuided(GUIDE_STEP_START_GAME);
        // The hole on the start-game item itself, wide enough for all of it (a
        // fixed offset lit only half of the item).
        const ve::Vec2 item = menu->getPosition() + play->getPosition();
        // The radius is half the item's diagonal plus 4, with a lower limit: an item of 120 by 50
        // gives 65 + 4 = 69, while a small one still gets 50.
        const ve::Size size = play->getContentSize();
        const int radius = std::max(kStartGuideMinRadius,
                                    static_cast<int>(std::ceil(std::hypot(size.width / 2, size.height / 2))) + 4);
        addGuide(item, radius, &CHourseNode::onGotoPlayGame);
    }
}

void CHourseNode::addGuide(const ve::Vec2& centreOnMap, int radius, void (CHourseNode::*action)()) {
    // On the main layer, above its bars and the plane, so that the dimming
    // covers the whole screen; the guide swallows every touch, so the map
    // cannot scroll from under the hole.
    ve::Node* map = getMapLayer();
    ve::Node* main = getMainLayer();
    if (!map || !main) {
        addChild(CNbGuideLayer::create(centreOnMap, radius, this, action));
        return;
    }
    // The map scrolls inside the main layer, so the point goes through world space to land on the
    // same spot of the screen.
    const ve::Vec2 centre = main->convertToNodeSpace(map->convertToWorldSpace(centreOnMap));
    main->addChild(CNbGuideLayer::create(centre, radius, this, action), kGuideZ);
}

void CHourseNode::onTouchEnterHourseCallback(ve::Ref*) {
    CommonFunction::playBttonMusic();
    removeMenuAndPicker();
    if (ve::Node* main = getMainLayer())
        main->addChild(CHourseInfoLayer::create(m_HourseInfo, this, &CHourseNode::onRequestHourseLevelUp));
}

void CHourseNode::onTouchPlayGameCallback(ve::Ref*) { onGotoPlayGame(); }

// Reached from the menu item and from the guide's hole. The bet must be stored in the shared data
// before the scene changes; a unit of 10 and a magnification of 5 give 50.
void CHourseNode::onGotoPlayGame() {
    CommonFunction::playBttonMusic();
    *CDataManager::getInstance()->getCurHourseBet() =
        CDataManager::getInstance()->getGameConfigData()->get(CONFIG_BET_UNIT) *
        m_HourseInfo.IndexMagnification;
    CSceneManager::getInstance()->runPalyScene();
}

// Builds one card for each of the three types at the current level. The holder layer carries the
// picker's tag, so removing it takes all the cards with it.
void CHourseNode::onTouchDecorateCallback(ve::Ref*) {
    CommonFunction::playBttonMusic();
    ve::Node* map = getMapLayer();
    if (!map) return;
    ve::Layer* holder = ve::Layer::create();
    map->addChild(holder, 1, kDecoratePickerTag);

    std::vector<ve::MenuItem*> cards;
    const int level = m_HourseInfo.RoomLevelNumber;
    for (int type = 1; type <= 3; ++type) {
        ve::Sprite* card = ve::Sprite::createWithSpriteFrameName("UI_ui_5.png");
        ve::Scale9Sprite* bar = ve::Scale9Sprite::createWithSpriteFrameName("UI_ui_24.png");
        // Tall enough to hold the figure: a 24-point bar ran through the text.
        bar->setPreferredSize(ve::Size(100, kCostBarHeight));
        bar->setPosition(55, 20);
        card->addChild(bar, 1);
        ve::Label* cost =
            ve::Label::create(CommonFunction::formateCoinValue(getDecorateCostByLevelAndType(level, type)),
                              CommonFunction::kFontName, 20);
        cost->setAnchorPoint(ve::Vec2(0, 0.5f));
        cost->setPosition(40, 20);
        card->addChild(cost, 1);
        ve::Sprite* coin = ve::Sprite::createWithSpriteFrameName(kCoinFrame);
        coin->setScale(0.5f);
        coin->setPosition(20, 20);
        card->addChild(coin, 1);
        ve::Sprite* preview = ve::Sprite::createWithSpriteFrameName(HourseArt::hourseFrameName(level, type));
        preview->setAnchorPoint(ve::Vec2(0, 0));
        preview->setScale(0.5f);
        preview->setPosition(static_cast<float>(getDecoratePreviewOffset(level, type) + 20), 40);
        const std::string turning = HourseArt::turningFrameName(level, type);
        if (!turning.empty()) {
            ve::Sprite* wheel = ve::Sprite::createWithSpriteFrameName(turning);
            wheel->setPosition(HourseArt::turningPosition(type));
            wheel->runAction(turnForever());
            preview->addChild(wheel, 2);
        }
        card->addChild(preview, 1);

        ve::MenuItemSprite* item =
            ve::MenuItemSprite::create(card, nullptr, this, &CHourseNode::onSelectDecorateTypeCallback);
        // The tag carries the type to onSelectDecorateTypeCallback. The x positions for types 1, 2
        // and 3 come out as -145, -25 and 95.
        item->setTag(type);
        item->setPosition((type - 2) * 1.5f * 80 - 25, 0);
        cards.push_back(item);
    }
    map->removeChildByTag(kHourseMenuTag);
    ve::Menu* menu = ve::Menu::createWithArray(cards);
    menu->setPosition(m_HoursePos.x, m_HoursePos.y - 150);
    holder->addChild(menu, 0);
}

// Choosing the type the house already has only shows a message; no request is sent and nothing is
// charged.
void CHourseNode::onSelectDecorateTypeCallback(ve::Ref* sender) {
    CommonFunction::playBttonMusic();
    auto* item = dynamic_cast<ve::Node*>(sender);
    if (!item) return;
    const int type = item->getTag();
    if (type != m_HourseInfo.RoomTypeNumber) {
        onRequestDecorateByType(type);
        return;
    }
    if (ve::Node* main = getMainLayer())
        main->addChild(CMessageBox::create("", CommonFunction::getChineseStringByKey("dangqianjiushi"), this, nullptr,
                                           nullptr, 0));
}

void CHourseNode::onRequestDecorateByType(int type) {
    // The reply callback takes no arguments, so the choice is kept here for working out the cost.
    m_nChoosedDecorateType = type;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_HOURSE_DECORATE,
        CMessageCatalogue::buildHourseDecorateRequest(userId(), m_HourseInfo.RoomId, type), this,
        &CHourseNode::onRequestDecorateCallback);
}

void CHourseNode::onRequestDecorateCallback() {
    // The cost has to be looked up before the refresh below, which may replace the level in
    // m_HourseInfo.
    const int64_t cost = getDecorateCostByLevelAndType(m_HourseInfo.RoomLevelNumber, m_nChoosedDecorateType);
    onUpdateCoinValue(-cost);
    removeMenuAndPicker();
    onUpdateHourseDataAndOperateHourse();
}

void CHourseNode::onRequestHourseLevelUp() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_HOURSE_LEVEL_UP, CMessageCatalogue::buildHourseLevelUpRequest(userId(), m_HourseInfo.RoomId),
        this, &CHourseNode::onRequestHourseLevelUpCallback);
}

void CHourseNode::onRequestHourseLevelUpCallback() {
    // OperMoney is read before the refresh, because the refresh overwrites the whole copy.
    onUpdateCoinValue(-m_HourseInfo.OperMoney);
    onUpdateHourseDataAndOperateHourse();
}

void CHourseNode::onUpdateHourseDataAndOperateHourse() {
    const std::vector<stHourseInfo>& list = *CDataManager::getInstance()->getHourseListData();
    // Slots count from 1, so slot 3 is expected at index 2. The id is compared too, since the
    // position alone does not prove that the entry is this house.
    const size_t index = static_cast<size_t>(m_HourseInfo.RoomUnlockLevelId - 1);
    if (m_HourseInfo.RoomUnlockLevelId >= 1 && index < list.size() && list[index].RoomId == m_HourseInfo.RoomId) {
        m_HourseInfo = list[index];
    } else {
        // A list not ordered by slot: find this house by its id rather than read past the end.
        for (const stHourseInfo& h : list)
            if (h.RoomId == m_HourseInfo.RoomId) m_HourseInfo = h;
    }
    m_fProfitCountDown = static_cast<float>(getProfitInterval());
    m_HourseInfo.PoolOfMoneyState = 1;
    removeChildByTag(kHourseSpriteTag);
    removeChildByTag(kCoinButtonTag);
    // No profit builds up during the operation; onOperatorHourseCompleted starts the count again.
    m_fProfitCountDown = kNotCounting;
    addOperationNode();
}

// Called by the operation node. The check for an existing picture prevents a second one under the
// same tag, and the new one is drawn from the data copied before the operation node was added.
void CHourseNode::onOperatorHourseCompleted() {
    m_fProfitCountDown = static_cast<float>(getProfitInterval());
    m_HourseInfo.PoolOfMoneyState = 1;
    if (!getChildByTag(kHourseSpriteTag)) onCreateHourseBtn();
}
