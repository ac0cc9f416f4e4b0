#pragma once

#include <type_traits>

#include "engine/core/Callback.h"
#include "engine/core/Layer.h"
#include "net/stHourseInfo.h"

namespace ve {
class Touch;
class Widget;
}  // namespace ve

// The house information dialog: stake, coins and profit per hour, upgrade
// price, multiplier and level. Any tap closes it; a tap on the upgrade button
// first calls the owner's upgrade.
class CHourseInfoLayer : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_20.ExportJson";
    static constexpr const char* kNodeName = "CHourseInfoLayer";

    static CHourseInfoLayer* create(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& upgrade);
    template <class T>
    static CHourseInfoLayer* create(const stHourseInfo& info, T* target, std::type_identity_t<void (T::*)()> upgrade) {
        return create(info, static_cast<ve::Ref*>(target),
                      target && upgrade ? ve::Callback<>(target, upgrade) : ve::Callback<>());
    }
    using ve::Layer::init;
    virtual bool init(const stHourseInfo& info, ve::Ref* target, const ve::Callback<>& upgrade);

    // Per-hour values are worked out in single precision and truncated.
    static int perHour(int amount, int intervalSeconds);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    ve::Widget* getUpgradeButton() const { return m_pUpgradeBtn; }
    ve::Widget* getRoot() const { return m_pRoot; }

private:
    ve::Ref* m_pTarget = nullptr;
    ve::Callback<> m_upgrade;
    ve::Widget* m_pUpgradeBtn = nullptr;
    ve::Widget* m_pRoot = nullptr;
};
