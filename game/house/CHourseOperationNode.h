#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/core/Callback.h"
#include "engine/core/Node.h"
#include "net/stHourseInfo.h"

namespace ve {
class Label;
class Menu;
}  // namespace ve

// Stands in for a house while the server builds, upgrades or decorates it: a
// board with a wall-clock count-down, a speed-up button paid in diamonds, the
// house picture and the construction animation. At zero it asks the server to
// finish, tells its owner and removes itself.
class CHourseOperationNode : public ve::Node {
public:
    static constexpr int kSpeedUpBoxTag = 10101;
    static constexpr int kSpeedUpBoxZOrder = 2;
    static constexpr int kSpeedUpCountTag = 10102;
    static constexpr int kSpeedUpBoxSeconds = 5;
    static constexpr float kTickInterval = 0.5f;
    // The count-down's box on the 200-point board: from its left end, inside
    // the outline, to just before the speed-up button (centred at 75, 64 wide).
    static constexpr float kRemainLeft = -92;
    static constexpr float kRemainWidth = 128;
    static constexpr const char* kNodeName = "CHourseOperationNode";

    static CHourseOperationNode* create(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& completed);
    template <class T>
    static CHourseOperationNode* create(const stHourseInfo& info, T* target,
                                        std::type_identity_t<void (T::*)()> completed) {
        return create(info, static_cast<ve::Ref*>(target),
                      target && completed ? ve::Callback<>(target, completed) : ve::Callback<>());
    }
    ~CHourseOperationNode() override;
    using ve::Node::init;
    virtual bool init(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& completed);

    // The four remaining-time texts: days; hours and minutes; minutes and seconds; seconds.
    static std::string formatRemainTime(int seconds);

    void updateRemainTime(float dt);
    void requestOperationCompleted();
    void requestOperationCompletedCallback();
    void onRquestSpeedUpMoney(ve::Ref* sender);
    void onRquestSpeedUpMoneyCallback();
    void onSureToSpeedUp();
    void onSureToSpeedUpCallback();

    int getRemainSeconds() const { return m_nRemainTime; }
    int getInitialRemainSeconds() const { return m_nInitRemainTime; }
    const stHourseInfo& getHourseInfo() const { return m_HourseInfo; }
    ve::Label* getRemainLabel() const { return m_pRemainLabel; }
    ve::Menu* getSpeedUpMenu() const { return m_pSpeedUpMenu; }

private:
    ve::Label* m_pRemainLabel = nullptr;
    int m_nRemainTime = 0;
    int m_nInitRemainTime = 0;
    stHourseInfo m_HourseInfo;
    ve::Ref* m_pTarget = nullptr;
    ve::Callback<> m_completed;
    int64_t m_nStartMicros = 0;
    int64_t m_nLastTickMicros = 0;
    ve::Menu* m_pSpeedUpMenu = nullptr;
    bool m_bCompleted = false;
    // Lets the speed-up box, which may outlive this node, reach it only while it exists.
    std::shared_ptr<CHourseOperationNode*> m_pSelf;
};
