#pragma once

#include <functional>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Layer.h"

namespace ve {

enum class ControlEvent : unsigned {
    TouchDown = 1 << 0,
    DragInside = 1 << 1,
    DragOutside = 1 << 2,
    DragEnter = 1 << 3,
    DragExit = 1 << 4,
    TouchUpInside = 1 << 5,
    TouchUpOutside = 1 << 6,
    TouchCancel = 1 << 7,
};
constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
    return static_cast<ControlEvent>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasEvent(ControlEvent set, ControlEvent e) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(e)) != 0;
}

enum class ControlState { Normal, Highlighted, Disabled, Selected };

// A button made of any nodes: a title node centred on an optional background
// node (a nine-slice sprite stretches to the title when background adjustment
// is on). Anchor (0.5, 0.5). It is a targeted, swallowing touch handler with a
// settable priority (default 0): it claims touches that begin inside it while
// it is enabled and visible, and reports TouchUpInside when such a touch ends
// inside.
class ControlButton : public Layer {
public:
    static ControlButton* create(Node* title, Node* background = nullptr);
    bool init() override { return initWithTitleAndBackground(nullptr, nullptr); }
    virtual bool initWithTitleAndBackground(Node* title, Node* background);

    // Callback(sender, event) for each of `events`.
    template <class T, class U>
    void addTargetWithActionForControlEvents(T* target, void (U::*action)(Ref*, ControlEvent),
                                             ControlEvent events) {
        addHandler(Callback<Ref*, ControlEvent>(target, action), events);
    }
    void addHandler(const Callback<Ref*, ControlEvent>& cb, ControlEvent events);
    void addHandler(std::function<void(Ref*, ControlEvent)> fn, ControlEvent events) {
        addHandler(Callback<Ref*, ControlEvent>::function(std::move(fn)), events);
    }
    // Removes every handler of `target` for any of `events`.
    void removeTargetForControlEvents(Ref* target, ControlEvent events);
    void sendActionsForControlEvents(ControlEvent events);

    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void setSelected(bool on);
    bool isSelected() const { return selected_; }
    void setHighlighted(bool on);
    bool isHighlighted() const { return highlighted_; }
    ControlState getState() const;

    // Per-state nodes; states without their own use the Normal one.
    void setTitleNodeForState(Node* title, ControlState state);
    Node* getTitleNodeForState(ControlState state) const;
    void setBackgroundForState(Node* background, ControlState state);
    Node* getBackgroundForState(ControlState state) const;
    void setTitleColorForState(const Color3B& color, ControlState state);

    void setAdjustBackgroundImage(bool on);
    bool doesAdjustBackgroundImage() const { return adjustBackground_; }
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return preferred_; }
    void setMargins(float horizontal, float vertical);
    void setZoomOnTouchDown(bool on) { zoomOnTouchDown_ = on; }

    bool isTouchInside(const Touch* touch) const;

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void unregisterWithTouchDispatcher() override;
    ~ControlButton() override;

private:
    struct Handler {
        Callback<Ref*, ControlEvent> cb;
        ControlEvent events;
    };
    void needsLayout();
    void setSlot(Node** slots, Node* node, ControlState state);

    std::vector<Handler> handlers_;
    Node* titles_[4] = {};
    Node* backgrounds_[4] = {};
    bool hasTitleColor_[4] = {};
    Color3B titleColors_[4];
    Node* shownTitle_ = nullptr;
    Node* shownBackground_ = nullptr;
    Size preferred_;
    float marginH_ = 24, marginV_ = 12;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool adjustBackground_ = true;
    bool zoomOnTouchDown_ = false;
    bool pushed_ = false;
    bool inside_ = false;
    float baseScale_ = 1;
};

}  // namespace ve
