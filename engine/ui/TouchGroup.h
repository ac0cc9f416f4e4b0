#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "engine/core/Layer.h"
#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"

namespace ve {

class Layout;

// A layer holding a widget tree and feeding it touches. On the stage it is a
// targeted handler at priority 0 that swallows; it claims a touch only when
// the touch begins on a touchable widget, so misses fall through to handlers
// after it. Widgets go into a root panel of the design size at (0, 0).
class TouchGroup : public Layer {
public:
    static constexpr int kTouchPriority = 0;

    static TouchGroup* create();
    bool init() override;

    // Null is ignored, so a missing layout file leaves an empty group.
    void addWidget(Widget* widget);
    void removeWidget(Widget* widget);
    // Drops every widget (touches in progress on them end as cancelled).
    void clear();
    Layout* getRootWidget() const { return root_.get(); }

    // Searches the whole tree; null when absent or `name` is not of kind T.
    Widget* seekWidgetByName(const std::string& name) const;
    Widget* seekWidgetByTag(int tag) const;
    template <class T>
    T* seekWidget(const std::string& name) const {
        return dynamic_cast<T*>(seekWidgetByName(name));
    }

    // Makes each named button usable and sends its touch events to target's handler; names the
    // tree does not hold are skipped.
    template <class T>
    void bindButtons(T* target,
                     std::initializer_list<std::pair<const char*, void (T::*)(Ref*, TouchEventType)>> hooks) {
        for (const auto& [name, handler] : hooks) {
            if (auto* b = seekWidget<Button>(name)) {
                b->setEnabled(true);
                b->setTouchEnabled(true);
                b->addTouchEventListener(target, handler);
            }
        }
    }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

private:
    bool holds(const Widget* w) const;

    RefPtr<Layout> root_;
    // The widget each claimed touch began on.
    std::map<const Touch*, RefPtr<Widget>> active_;
};

}  // namespace ve
