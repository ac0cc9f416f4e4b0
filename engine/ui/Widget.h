#pragma once

#include <string>

#include "engine/core/Callback.h"
#include "engine/core/Node.h"

namespace ve {

enum class TouchEventType { Began, Moved, Ended, Cancelled };

// Where a widget picture comes from: an image file found through the search
// paths, or a sprite frame of a loaded sheet.
enum class TextureType { File, Frame };

// A widget listener: object + member function `void T::f(Ref* sender, TouchEventType)`.
using TouchEventListener = Callback<Ref*, TouchEventType>;

// Base of the designer widgets. A widget is a node with touch state; its own
// pictures and texts are private render nodes drawn in draw(), so getChildren()
// holds only the widgets (and any nodes the game adds).
//
// Touch events come from the TouchGroup holding the tree, never from the
// dispatcher directly.
class Widget : public Node {
public:
    static Widget* create();
    bool init() override;

    // Stops touches; a button also shows its disabled look.
    virtual void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void setTouchEnabled(bool on) { touchEnabled_ = on; }
    bool isTouchEnabled() const { return touchEnabled_; }
    // false shows the disabled look without changing touches.
    virtual void setBright(bool on);
    bool isBright() const { return bright_; }
    // The pressed look; set while a touch is held inside.
    void setHighlighted(bool on);
    bool isHighlighted() const { return highlighted_; }

    // The size is the content size: the touch rectangle is (0, 0, size).
    void setSize(const Size& size) { setContentSize(size); }
    const Size& getSize() const { return getContentSize(); }
    void setContentSize(const Size& size) override;

    template <class T, class U>
    void addTouchEventListener(T* target, void (U::*method)(Ref*, TouchEventType)) {
        listener_ = TouchEventListener(target, method);
    }
    void addTouchEventListener(TouchEventListener listener) { listener_ = std::move(listener); }
    void removeTouchEventListener() { listener_ = {}; }

    // Visible, enabled and touch-enabled, with every ancestor node visible and
    // every ancestor widget enabled.
    bool isTouchable() const;
    // The world point lies in the size rectangle (edges included).
    bool hitTest(const Vec2& worldPoint) const;
    // The touchable widget drawn on top at this point in this subtree, or null.
    Widget* findTouchTarget(const Vec2& worldPoint);

    // Where the current or last touch began, moved to and ended (world space).
    const Vec2& getTouchStartPos() const { return touchStart_; }
    const Vec2& getTouchMovePos() const { return touchMove_; }
    const Vec2& getTouchEndPos() const { return touchEnd_; }

    // Called by the touch group. `inside`: the touch is still over this widget
    // and the widget is still touchable and in the group.
    virtual void handleTouchBegan(const Vec2& worldPoint);
    virtual void handleTouchMoved(const Vec2& worldPoint, bool inside);
    virtual void handleTouchEnded(const Vec2& worldPoint, bool inside);
    virtual void handleTouchCancelled(const Vec2& worldPoint);

    // Depth first, parent before children, first match; null when absent.
    Widget* seekWidgetByName(const std::string& name);
    Widget* seekWidgetByTag(int tag);
    template <class T>
    T* seekWidget(const std::string& name) {
        return dynamic_cast<T*>(seekWidgetByName(name));
    }
    Widget* getWidgetParent() const { return dynamic_cast<Widget*>(getParent()); }

    // "Panel", "Button", ... as written in layout files.
    virtual const char* getTypeName() const { return "Widget"; }

    using Node::addChild;

protected:
    // Hooks for the looks.
    virtual void onSizeChanged() {}
    virtual void onLookChanged() {}
    // Which look to show.
    enum class Look { Normal, Pressed, Disabled };
    Look currentLook() const;

    void fire(TouchEventType type);

private:
    bool enabled_ = true;
    bool touchEnabled_ = false;
    bool bright_ = true;
    bool highlighted_ = false;
    Vec2 touchStart_, touchMove_, touchEnd_;
    TouchEventListener listener_;
};

}  // namespace ve
