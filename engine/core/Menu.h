#pragma once

#include <vector>

#include "engine/core/Layer.h"

namespace ve {

class MenuItem;

// A layer of menu items, a targeted touch handler at priority -128 that
// swallows. It claims only a touch beginning on an enabled, visible item (with
// the menu and its ancestors visible and the menu enabled), highlights the item
// under the finger while it moves and activates the item the touch ends on, if
// it is the one highlighted. Like a full-window layer placed at the window's
// centre, its origin is at its position, so set position (0, 0) to place items
// in the parent's coordinates.
class Menu : public Layer {
public:
    static constexpr int kHandlerPriority = -128;

    static Menu* create();
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    template <class... I>
    static Menu* create(MenuItem* first, I*... rest) {
        return createWithArray(std::vector<MenuItem*>{first, rest...});
    }
    bool init() override { return initWithArray({}); }
    virtual bool initWithArray(const std::vector<MenuItem*>& items);

    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    void alignItemsVertically(float padding = 5);
    void alignItemsHorizontally(float padding = 5);

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;
    // Dropping out of the dispatcher mid-touch ends the tracking (no end event will come).
    void unregisterWithTouchDispatcher() override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override;

protected:
    MenuItem* itemForTouch(const Touch* touch) const;

private:
    bool enabled_ = true;
    MenuItem* selected_ = nullptr;  // highlighted item of the tracked touch
    Touch* tracked_ = nullptr;
};

}  // namespace ve
