#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "net/stHourseInfo.h"

namespace ve {
class Touch;
}

// One house on a visited player's map: its picture (inert), its local profit
// timer and the bouncing coin that a friend may grab.
class CFriendHourseNode : public ve::Layer {
public:
    static constexpr int kHourseMenuTag = 105;
    static constexpr int kCoinTag = 110;
    // A wait too long to run out in play, standing for "no coin is due".
    static constexpr float kSpent = 100000000.0f;
    static constexpr float kProfitTickInterval = 0.1f;
    static constexpr float kTapSlop = 15.0f;
    static constexpr int kFlyingCoins = 5;

    static CFriendHourseNode* create(const stHourseInfo& info);
    using ve::Layer::init;
    // The using declaration above keeps the base init() visible, which this overload would
    // otherwise hide.
    virtual bool init(const stHourseInfo& info);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onCreateHourseBtn();
    void onHourseTouchCallback(ve::Ref* sender);
    void onCreateCoinBtn();
    void onLocalUpdateProfit(float dt);
    void onGetProfit();
    void onGetProfitCallback();
    void onGetProfitFailed();
    void onUpdateCoinValue(int64_t delta);

    const stHourseInfo& getHourseInfo() const { return m_Info; }
    const ve::Vec2& getHoursePos() const { return m_HoursePos; }
    const ve::Vec2& getCoinPos() const { return m_CoinPos; }
    float getProfitWait() const { return m_fProfitWait; }
    bool hasCoin() const { return getChildByTag(kCoinTag) != nullptr; }

private:
    static int getProfitCycle();

    stHourseInfo m_Info;
    ve::Vec2 m_HoursePos;
    ve::Size m_HourseSize;
    ve::Vec2 m_CoinPos;
    ve::Size m_CoinSize;
    float m_fProfitWait = kSpent;
    ve::Vec2 m_TouchStart;
    bool m_bBuilt = false;
    // A grab is on its way: the coin takes no second one until it is answered.
    bool m_bGrabbing = false;
};
