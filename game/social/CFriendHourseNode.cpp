/*
 * Draws one house of a visited player's map and runs the coin that can be grabbed above it. The
 * first entry works out the positions, then either shows the coin at once or sets a countdown, and
 * a scheduled tick turns a finished countdown into a coin. A tap on the coin sends one steal
 * request at a time. Its success callback reads the amount from the data store, plays the effects,
 * removes the coin, restarts the countdown and adds the gold, while the failure callback only
 * allows another try.
 */
#include "social/CFriendHourseNode.h"

#include <cstdio>
#include <string>

#include "engine/core/CallFunc.h"
#include "engine/core/DelayTime.h"
#include "engine/core/JumpBy.h"
#include "engine/core/Menu.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/MoveTo.h"
#include "engine/core/RemoveSelf.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Sequence.h"
#include "engine/core/Touch.h"
#include "engine/platform/Audio.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "house/HourseArt.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CommonFunction.h"

namespace {

constexpr const char* kCoinFrame = "UI_icon_2.png";

}  // namespace

CFriendHourseNode* CFriendHourseNode::create(const stHourseInfo& info) {
    auto* node = new CFriendHourseNode();
    if (!node->init(info)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool CFriendHourseNode::init(const stHourseInfo& info) {
    if (!ve::Layer::init()) return false;
    setName("CFriendHourseNode");
    m_Info = info;
    // kSpent means that no coin is due. A float of that size has steps of 8, so taking off a tick
    // of about 0.1 rounds back to the same value and the countdown never runs down.
    m_fProfitWait = kSpent;
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    return true;
}

int CFriendHourseNode::getProfitCycle() { return CDataManager::getInstance()->getGameConfigData()->get(2); }

void CFriendHourseNode::onEnter() {
    ve::Layer::onEnter();
    setTouchEnabled(true);
    // onEnter runs again whenever the node comes back on stage. Without this guard a second menu
    // and coin would be added, while touch has to be enabled each time because onExit turns it
    // off.
    if (m_bBuilt) return;
    m_bBuilt = true;

    m_HoursePos = HourseArt::slotPosition(m_Info.RoomUnlockLevelId);
    m_HourseSize = HourseArt::frameSize(HourseArt::hourseFrameName(m_Info.RoomLevelNumber, m_Info.RoomTypeNumber));
    m_CoinSize = HourseArt::frameSize(kCoinFrame);
    // The coin's centre sits 10 above the house's top edge: with a house 100 high and a coin 40
    // high, the offset is 50 + 20 + 10 = 80 from the house's centre.
    m_CoinPos = ve::Vec2(m_HoursePos.x, m_HoursePos.y + m_HourseSize.height * 0.5f + m_CoinSize.height * 0.5f + 10);

    if (m_Info.OperationType == 0) onCreateHourseBtn();
    if (m_Info.PoolOfMoneyState == 1) {
        const int cycle = getProfitCycle();
        // With a cycle of 600, an age of 601 shows the coin now and leaves the wait at kSpent. An
        // age of 450 leaves a wait of 150, and an age of exactly 600 leaves 0, which the next tick
        // takes below zero.
        if (m_Info.ServerTime - m_Info.BeginTime > cycle)
            onCreateCoinBtn();
        else
            m_fProfitWait = static_cast<float>(cycle - (m_Info.ServerTime - m_Info.BeginTime));
    }
    schedule(&CFriendHourseNode::onLocalUpdateProfit, kProfitTickInterval);
}

void CFriendHourseNode::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

void CFriendHourseNode::onCreateHourseBtn() {
    const std::string frame = HourseArt::hourseFrameName(m_Info.RoomLevelNumber, m_Info.RoomTypeNumber);
    // Both button states use the same frame, so pressing the house changes nothing on screen.
    ve::MenuItemSprite* item = ve::MenuItemSprite::create(ve::Sprite::createWithSpriteFrameName(frame),
                                                          ve::Sprite::createWithSpriteFrameName(frame), this,
                                                          &CFriendHourseNode::onHourseTouchCallback);
    ve::Menu* menu = ve::Menu::create(item);
    menu->setPosition(m_HoursePos);
    addChild(menu, 1, kHourseMenuTag);
}

// A friend's house offers nothing to do.
void CFriendHourseNode::onHourseTouchCallback(ve::Ref*) {}

void CFriendHourseNode::onCreateCoinBtn() {
    ve::Sprite* coin = ve::Sprite::createWithSpriteFrameName(kCoinFrame);
    coin->setName("CFriendHourseNode_coin");
    coin->setPosition(m_CoinPos);
    // A jump with no offset lands where it started, so the coin bounces 5 high in place every half
    // second.
    coin->runAction(ve::RepeatForever::create(ve::JumpBy::create(0.5f, ve::Vec2(0, 0), 5, 1)));
    addChild(coin, 2, kCoinTag);
}

void CFriendHourseNode::onLocalUpdateProfit(float dt) {
    m_fProfitWait -= dt;
    // hasCoin keeps a second coin from being stacked on the first. Resetting the wait afterwards
    // stops the tick until a grab sets a new cycle.
    if (!hasCoin() && m_Info.PoolOfMoneyState == 1 && m_fProfitWait < 0) {
        onCreateCoinBtn();
        m_fProfitWait = kSpent;
    }
}

bool CFriendHourseNode::onTouchBegan(ve::Touch* touch) {
    m_TouchStart = touch->getLocation();
    return true;
}

void CFriendHourseNode::onTouchMoved(ve::Touch*) {}

void CFriendHourseNode::onTouchEnded(ve::Touch* touch) {
    const ve::Vec2 end = touch->getLocation();
    // A finger that travelled more than kTapSlop was dragging, not tapping.
    if (end.distance(m_TouchStart) > kTapSlop) return;
    ve::Node* coin = getChildByTag(kCoinTag);
    if (!coin) return;
    // The touch is in screen coordinates but the coin moves with its parent, so the parent's
    // vertical offset is taken off: with the parent at y -200, a touch at y 300 is tested at 500.
    const float mapY = getParent() ? getParent()->getPositionY() : 0;
    const ve::Vec2 p(end.x, end.y - mapY);
    if (!CommonFunction::checkBounding(coin, p)) return;
    if (CDataManager::getInstance()->getRadFriendInfoData()->IsFriend != 1) return;
    CommonFunction::playBttonMusic();
    onGetProfit();
}

void CFriendHourseNode::onGetProfit() {
    // Both callbacks clear this flag, so a failed grab can be tried again and a quick second tap
    // sends nothing.
    if (m_bGrabbing) return;
    m_bGrabbing = true;
    const int self = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(MSG_STEAL_MONEY, CMessageCatalogue::buildStealMoneyRequest(self, m_Info.RoomId),
                                                 this, &CFriendHourseNode::onGetProfitCallback,
                                                 &CFriendHourseNode::onGetProfitFailed);
}

void CFriendHourseNode::onGetProfitFailed() { m_bGrabbing = false; }

void CFriendHourseNode::onGetProfitCallback() {
    m_bGrabbing = false;
    const int value = *CDataManager::getInstance()->getStealMoneyValue();
    // A full cycle is counted locally from this moment; m_Info keeps its old times.
    m_fProfitWait = static_cast<float>(getProfitCycle());
    ve::Node* houses = getParent();

    // The text and the flying coins hang on the parent and remove themselves when their sequences
    // end. Without a parent only these are skipped; the coin still goes and the gold is still
    // added.
    if (houses) {
        char text[24];
        std::snprintf(text, sizeof text, "+%d", value);
        ve::Label* gain = ve::Label::create(text, CommonFunction::kFontName, 32);
        gain->setName("CFriendHourseNode_gain");
        gain->setPosition(m_CoinPos.x, m_CoinPos.y + m_CoinSize.height * 0.5f + 10);
        gain->runAction(ve::Sequence::create(ve::JumpBy::create(0.5f, ve::Vec2(0, 0), 32, 1), ve::RemoveSelf::create()));
        houses->addChild(gain);
    }
    ve::Audio::getInstance()->playEffect("effect_goldencoin.ogg");
    if (houses) {
        for (int i = 0; i < kFlyingCoins; ++i) {
            ve::Sprite* flying = ve::Sprite::createWithSpriteFrameName(kCoinFrame);
            flying->setPosition(m_CoinPos);
            // Each coin starts 0.08 s after the one before: the fifth starts at 0.32 s and is gone
            // at about 0.82 s.
            flying->runAction(ve::Sequence::create(ve::DelayTime::create(static_cast<float>(i) * 0.08f),
                                                   ve::MoveTo::create(0.5f, ve::Vec2(m_CoinPos.x, m_CoinPos.y + 100)),
                                                   ve::RemoveSelf::create()));
            houses->addChild(flying);
        }
    }
    removeChildByTag(kCoinTag);
    onUpdateCoinValue(value);
}

void CFriendHourseNode::onUpdateCoinValue(int64_t delta) { CommonFunction::changeGold(delta); }
