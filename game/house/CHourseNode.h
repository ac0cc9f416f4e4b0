#pragma once

#include <cstdint>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "net/stHourseInfo.h"

namespace ve {
class Node;
class Sprite;
class Touch;
}  // namespace ve

// One of the player's houses on the main map: a full-screen layer in the map
// layer that draws the house on its slot, counts down to the next collectable
// profit, shows the house menu and the decoration picker, hands the house to
// an operation node while the server works on it, and flies the plane on taps.
class CHourseNode : public ve::Layer {
public:
    static constexpr int kHourseMenuTag = 102;
    static constexpr int kPlaneTag = 103;
    static constexpr int kDecoratePickerTag = 104;
    static constexpr int kHourseSpriteTag = 105;
    static constexpr int kCoinButtonTag = 110;
    static constexpr int kPlaneArmatureTag = 113;
    static constexpr float kNotCounting = 100000000.0f;
    static constexpr float kProfitTickInterval = 0.1f;
    static constexpr float kTapSlop = 15.0f;
    // Guide steps 1 and 2 lie on the main layer at this z, above its bars.
    static constexpr int kGuideZ = 20;
    static constexpr int kStartGuideMinRadius = 50;
    static constexpr float kCostBarHeight = 32;  // the price bar of a decoration card

    static CHourseNode* create(stHourseInfo& info);
    using ve::Layer::init;
    virtual bool init(stHourseInfo& info);

    // RenovationMoney of the first matching decoration-cost row; 0 when none.
    static int64_t getDecorateCostByLevelAndType(int level, int type);
    // The x offset of the decoration preview by level (1..10) and type (1..3);
    // levels outside use level 10's row, types outside 0.
    static int getDecoratePreviewOffset(int level, int type);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onCreateHourseBtn();
    // A guide step over the whole screen with its hole at a map point.
    void addGuide(const ve::Vec2& centreOnMap, int radius, void (CHourseNode::*action)());
    void onCreateCoinBtn();
    void onLocalUpdateProfit(float dt);
    void onUpdateCoinValue(int64_t delta);

    void onGetProfit();
    void onGetProfitCallback();
    void onTouchHourseCallback();
    void onShowOperateMenu();
    void onTouchDecorateCallback(ve::Ref* sender);
    void onTouchEnterHourseCallback(ve::Ref* sender);
    void onTouchPlayGameCallback(ve::Ref* sender);
    void onGotoPlayGame();
    void onSelectDecorateTypeCallback(ve::Ref* sender);
    void onRequestDecorateByType(int type);
    void onRequestDecorateCallback();
    void onRequestHourseLevelUp();
    void onRequestHourseLevelUpCallback();
    void onUpdateHourseDataAndOperateHourse();
    void onOperatorHourseCompleted();

    const stHourseInfo& getHourseInfo() const { return m_HourseInfo; }
    const ve::Vec2& getHoursePos() const { return m_HoursePos; }
    const ve::Vec2& getCoinPos() const { return m_CoinPos; }
    float getProfitCountDown() const { return m_fProfitCountDown; }
    int getChoosedDecorateType() const { return m_nChoosedDecorateType; }
    bool isOperating() const { return getChildByTag(kHourseSpriteTag) == nullptr; }
    // The "UI_zhedang.png" shade (null before the first picture).
    ve::Node* getShade() const { return m_pShade; }

private:
    ve::Node* getMapLayer() const { return getParent(); }
    ve::Node* getMainLayer() const;
    int getProfitInterval() const;
    void flyPlane(const ve::Vec2& mapPoint);
    // Where a plane flying to a tapped map point stops: the point itself, or
    // beside the house tapped so that it does not hide it.
    static ve::Vec2 planeParkingSpot(ve::Node* map, const ve::Node* plane, const ve::Vec2& tapped);
    static constexpr float kPlaneGap = 6;
    void removeMenuAndPicker();
    void addOperationNode();

    stHourseInfo m_HourseInfo;
    ve::Vec2 m_HoursePos;
    ve::Size m_HourseSize;
    ve::Vec2 m_CoinPos;
    ve::Size m_CoinSize;
    int m_nChoosedDecorateType = 0;
    float m_fProfitCountDown = kNotCounting;
    ve::Vec2 m_TouchBeganPos;
    ve::Node* m_pShade = nullptr;
    bool m_bEnteredOnce = false;
};
