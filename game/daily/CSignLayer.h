#pragma once

#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Layer.h"
#include "net/stSignData.h"

namespace ve {
class Node;
class Sprite;
class Touch;
}  // namespace ve

// The daily sign-in card: one cell per day of the server's calendar, dimmed
// ahead of the player's progress and checked behind it. Touching today's cell
// signs in; the close sprite removes the card.
class CSignLayer : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    static constexpr int kCloseTag = 100;
    static constexpr int kTallShift = 50;
    static constexpr int kTallDays = 31;
    static constexpr int kCellsPerRow = 5;
    static constexpr float kCheckLift = 12.0f;
    static constexpr const char* kNodeName = "CSignLayer";
    // Names of the nodes drawn in code, so scripts and tests can find them.
    static constexpr const char* kCellName = "CSignLayer_cell";
    static constexpr const char* kDimName = "CSignLayer_dim";
    static constexpr const char* kCheckName = "CSignLayer_check";
    static constexpr const char* kCloseName = "CSignLayer_close";
    static constexpr const char* kBackgroundName = "CSignLayer_background";
    static constexpr const char* kTitleName = "CSignLayer_title";
    static constexpr const char* kVeilName = "CSignLayer_veil";
    static constexpr const char* kDayName = "CSignLayer_day";
    static constexpr const char* kAmountName = "CSignLayer_amount";
    static constexpr const char* kGlowName = "CSignLayer_glow";

    static CSignLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestSign();
    void onRequestSignCallback();
    // Runs after a sign has granted its reward to the store (the map shows the new figures).
    void setSignedCallback(const ve::Callback<>& callback) { m_Signed = callback; }
    // The day's reward added to the store as the server grants it: 1 gold, 2 diamonds,
    // 3 that many of the bag item `MallId`, 4 power.
    static void grantReward(const stSignData& day);

    ve::Sprite* getCurrentCell() const { return m_pCurCell; }
    // The day cells, day 0 first.
    std::vector<ve::Sprite*> getCells() const;

private:
    void addDim(const ve::Node* cell);
    void addCheck(const ve::Node* cell);
    // The day's number in the month (the cell's place) and its amount, none when 0.
    void addDayLabels(const ve::Node* cell, int dayOfMonth, int amount);
    void addGlow(const ve::Node* cell);

    ve::Sprite* m_pCurCell = nullptr;
    ve::Callback<> m_Signed;
};
