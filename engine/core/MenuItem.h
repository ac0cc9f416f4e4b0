/*
 * Declares a node that holds a callback, an enabled flag and a selected flag. The
 * target-and-selector and function forms all end in the same stored callback, which activate()
 * runs while the item is enabled; the selected flag has no say in that.
 */
#pragma once

#include <functional>

#include "engine/core/Callback.h"
#include "engine/core/Node.h"

namespace ve {

// Something a Menu can activate. The callback gets the item as sender.
class MenuItem : public Node {
public:
    static MenuItem* create();
    template <class T, class U>
    static MenuItem* create(T* target, void (U::*selector)(Ref*)) {
        return createWithCallback(Callback<Ref*>(target, selector));
    }
    static MenuItem* createWithCallback(const Callback<Ref*>& cb);
    // An item initialised this way has an empty callback, so activate() does nothing until one is
    // set.
    bool init() override { return initWithCallback({}); }
    virtual bool initWithCallback(const Callback<Ref*>& cb);

    void setCallback(const Callback<Ref*>& cb) { callback_ = cb; }
    template <class T, class U>
    void setTarget(T* target, void (U::*selector)(Ref*)) {
        callback_ = Callback<Ref*>(target, selector);
    }
    void setCallback(std::function<void(Ref*)> fn) { callback_ = Callback<Ref*>::function(std::move(fn)); }

    // Runs the callback when enabled.
    virtual void activate();
    // Virtual so that a subclass can refresh its looks when the flag changes.
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    virtual void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    // The item's rectangle in its parent's space.
    Rect rect() const { return getBoundingBox(); }

private:
    Callback<Ref*> callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

}  // namespace ve
