/*
 * Shows a building site with a count-down for a house under operation, and ends it either when the
 * time runs out or when the player pays diamonds. Both routes meet in
 * requestOperationCompletedCallback, which tells the owner once and removes the node. The speed-up
 * route goes through a price request, a confirmation box on the running scene and a second
 * request. Because that box can outlive this node, it reaches it through a shared pointer slot
 * that the destructor clears.
 */
#include "house/CHourseOperationNode.h"

#include <cstdio>

#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/Scene.h"
#include "engine/render/Armature.h"
#include "engine/render/ArmatureAnimation.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "house/CCoinLabel.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CMessageBox.h"
#include "ui/CTextFit.h"
#include "ui/CommonFunction.h"

namespace {

constexpr int kMainLayerDiamondTag = 112;

// The catalogue text serves as the printf format, so it must hold exactly one int placeholder, or
// two for the overload below. Results longer than 127 bytes are cut off.
std::string formatText(const char* key, int a) {
    char buf[128];
    std::snprintf(buf, sizeof buf, CommonFunction::getChineseStringByKey(key), a);
    return buf;
}

std::string formatText(const char* key, int a, int b) {
    char buf[128];
    std::snprintf(buf, sizeof buf, CommonFunction::getChineseStringByKey(key), a, b);
    return buf;
}

}  // namespace

// Shows the largest unit that applies, with at most one smaller unit: 90061 gives 1 day, 7384
// gives 2 hours and 3 minutes, 125 gives 2 minutes and 5 seconds.
std::string CHourseOperationNode::formatRemainTime(int t) {
    if (t / 86400 >= 1) return formatText("CDWaitRemainDay", t / 86400);
    if (t / 3600 >= 1) {
        const int hours = t / 3600;
        return formatText("CDWaitRemainHoursAndMin", hours, t / 60 - 60 * hours);
    }
    const int minutes = t / 60;
    if (minutes >= 1) return formatText("CDWaitRemainMinAndSec", minutes, t - 60 * minutes);
    return formatText("CDWaitRemainSec", t - 60 * minutes);
}

CHourseOperationNode* CHourseOperationNode::create(const stHourseInfo& info, ve::Ref* target,
                                                   const ve::Callback<>& completed) {
    auto* node = new CHourseOperationNode();
    if (!node->init(info, target, completed)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

CHourseOperationNode::~CHourseOperationNode() {
    // Copies of the slot held by a confirmation box now read null. The slot itself is missing if
    // the base init failed.
    if (m_pSelf) *m_pSelf = nullptr;
}

bool CHourseOperationNode::init(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& completed) {
    if (!ve::Node::init()) return false;
    setName(kNodeName);
    m_HourseInfo = info;
    m_pTarget = target;
    m_completed = completed;
    m_pSelf = std::make_shared<CHourseOperationNode*>(this);

    ve::Sprite* board = ve::Sprite::createWithSpriteFrameName("UI_jianzao_1.png");
    board->setPosition(0, 70);
    addChild(board, 0);

    m_pRemainLabel = ve::Label::create("", CommonFunction::kFontName, 20);
    m_pRemainLabel->setColor(ve::Color3B{255, 255, 255});
    // Left-aligned from the board's left end and fitted to the room before the
    // speed-up button: "剩余23小时59分" centred at -50 ran past both.
    m_pRemainLabel->setAnchorPoint(ve::Vec2(0, 0.5f));
    m_pRemainLabel->setPosition(kRemainLeft, 70);
    addChild(m_pRemainLabel, 0);

    ve::MenuItemSprite* speedUp =
        ve::MenuItemSprite::create(ve::Sprite::createWithSpriteFrameName("UI_jianzao_2.png"),
                                   ve::Sprite::createWithSpriteFrameName("UI_jianzao_2.png"), this,
                                   &CHourseOperationNode::onRquestSpeedUpMoney);
    m_pSpeedUpMenu = ve::Menu::create(speedUp);
    m_pSpeedUpMenu->setPosition(75, 70);
    speedUp->setPosition(0, 0);
    speedUp->setName("CHourseOperationNode_speedUp");  // for QA scripts
    addChild(m_pSpeedUpMenu, 0);

    ve::Label* speedUpText =
        ve::Label::create(CommonFunction::getChineseStringByKey("jiasu"), CommonFunction::kFontName, 25);
    speedUpText->setPosition(75, 70);
    addChild(speedUpText, 0);

    addChild(HourseArt::frameOrFile(HourseArt::hourseFrameName(info.RoomLevelNumber, info.RoomTypeNumber)), 0);

    ve::Armature* work = ve::Armature::create("dh1");
    work->getAnimation()->playWithIndex(0);
    addChild(work, 0);

    m_nStartMicros = ve::Clock::nowMicros();
    m_nLastTickMicros = m_nStartMicros;
    // The span is the difference of two server times, so the local clock only measures what has
    // elapsed since. An end at 1000 and server time 940 give 62.
    m_nInitRemainTime = info.OperationEndTime - info.ServerTime + 2;
    m_nRemainTime = m_nInitRemainTime;
    schedule(&CHourseOperationNode::updateRemainTime, kTickInterval);
    return true;
}

// The remainder is worked out from the start time rather than by adding up ticks, so late ticks
// cause no drift. The cast drops fractions: a start of 62 reaches 0 just after 61 seconds, about a
// second past the end time.
void CHourseOperationNode::updateRemainTime(float) {
    m_nLastTickMicros = ve::Clock::nowMicros();
    const int64_t elapsedMs = (m_nLastTickMicros - m_nStartMicros) / 1000;
    m_nRemainTime = static_cast<int>(m_nInitRemainTime - elapsedMs * 0.001);
    CTextFit::fit(m_pRemainLabel, formatRemainTime(m_nRemainTime), kRemainWidth, 0.6f);
    if (m_nRemainTime <= 0) {
        // Stopping the tick first keeps the next ones from sending the completion request again.
        unscheduleAllSelectors();
        requestOperationCompleted();
    }
}

void CHourseOperationNode::requestOperationCompleted() {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_OPERATOR_HOURSE, CMessageCatalogue::buildRoomRequest(MSG_OPERATOR_HOURSE, m_HourseInfo.RoomId),
        this, &CHourseOperationNode::requestOperationCompletedCallback);
}

void CHourseOperationNode::requestOperationCompletedCallback() {
    // A speed-up and the count-down may both finish; the owner hears of it once.
    if (m_bCompleted) return;
    m_bCompleted = true;
    unscheduleAllSelectors();
    // Removal from the parent may drop the last reference, so this one keeps the node valid until
    // the method returns. The owner is called first and can put its picture back before the site
    // disappears.
    ve::RefPtr<CHourseOperationNode> keep(this);
    if (m_pTarget && m_completed) m_completed();
    removeFromParent();
}

void CHourseOperationNode::onRquestSpeedUpMoney(ve::Ref*) {
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SPEED_UP_NEED_MONEY,
        CMessageCatalogue::buildRoomRequest(MSG_SPEED_UP_NEED_MONEY, m_HourseInfo.RoomId), this,
        &CHourseOperationNode::onRquestSpeedUpMoneyCallback);
}

void CHourseOperationNode::onRquestSpeedUpMoneyCallback() {
    ve::Scene* scene = ve::Director::getInstance()->getRunningScene();
    // The price may arrive after the operation has ended, in which case there is nothing left to
    // speed up.
    if (!scene || m_bCompleted) return;
    const int price = *CDataManager::getInstance()->getSpeedUpNeedMoney();
    std::shared_ptr<CHourseOperationNode*> self = m_pSelf;
    ve::Callback<> confirm = ve::Callback<>::function([self]() {
        // The player may confirm long after this node has gone. The slot then holds null, and a
        // node that has left the map or has completed is skipped as well.
        CHourseOperationNode* node = *self;
        if (node && node->getParent() && !node->m_bCompleted) node->onSureToSpeedUp();
    });
    CMessageBox* box = CMessageBox::create("", formatText("jiasuneedzuan", price), this, confirm,
                                           ve::Callback<>::function([] {}), 1);
    if (!box) return;
    // Asking again replaces an open box instead of stacking a second one on it.
    scene->removeChildByTag(kSpeedUpBoxTag);
    scene->addChild(box, kSpeedUpBoxZOrder, kSpeedUpBoxTag);

    const ve::Size win = ve::Director::getInstance()->getWinSize();
    ve::Label* count =
        ve::Label::create(formatText("jimiaohoucolse", kSpeedUpBoxSeconds), CommonFunction::kFontName, 20);
    count->setColor(ve::Color3B{0, 0, 0});
    count->setPosition(win.width / 2, win.height / 2 - 140);
    box->addChild(count, 3, kSpeedUpCountTag);

    // The count lives with the box, so it ends with the box whatever happens to this node.
    auto left = std::make_shared<int>(kSpeedUpBoxSeconds);
    box->schedule(
        [box, count, left](float) {
            --*left;
            if (*left <= 0) {
                box->stopAllActions();
                box->unschedule("autoClose");
                box->removeFromParent();
                // The count label is a child of the removed box, so it must not be touched after
                // this point.
                return;
            }
            count->setString(formatText("jimiaohoucolse", *left));
        },
        "autoClose", 1.0f);
}

// The price is read from the shared data when the player confirms and is sent along with the
// request.
void CHourseOperationNode::onSureToSpeedUp() {
    const int price = *CDataManager::getInstance()->getSpeedUpNeedMoney();
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SPEED_UP, CMessageCatalogue::buildSpeedUpRequest(m_HourseInfo.RoomId, price), this,
        &CHourseOperationNode::onSureToSpeedUpCallback);
}

void CHourseOperationNode::onSureToSpeedUpCallback() {
    if (m_bCompleted) return;
    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
    user->DiamondsValue -= *CDataManager::getInstance()->getSpeedUpNeedMoney();
    // The diamond figure lives on the main layer, the parent of the map layer that holds this node.
    ve::Node* mapLayer = getParent();
    ve::Node* main = mapLayer ? mapLayer->getParent() : nullptr;
    if (auto* diamonds = main ? dynamic_cast<CCoinLabel*>(main->getChildByTag(kMainLayerDiamondTag)) : nullptr)
        diamonds->setValue(user->DiamondsValue);
    // This comes last because it takes the node off the map, and the lookup of the main layer
    // above needs the parent.
    requestOperationCompletedCallback();
}
