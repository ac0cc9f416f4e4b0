#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"

namespace ve {
class Touch;
class TouchGroup;
class Widget;
}  // namespace ve
class CInputBox;

// The friend search: a game id typed into an input box, confirmed or cancelled
// by hand-tested images; the answer fills the friends layer below it.
class FindDialogLayer : public ve::Layer {
public:
    static constexpr int kPanelTag = 123;
    static constexpr int kInputBoxTag = 124;
    static constexpr int kPanelZ = 100;
    static constexpr int kInputBoxZ = 101;
    static constexpr int kTouchPriority = -1;
    static constexpr int kMaxInputBytes = 22;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_48.ExportJson";
    static constexpr const char* kNodeName = "FindDialogLayer";

    static FindDialogLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onConfirmTouchCallback();
    void onCancelTouchCallback();
    void onRequestSearchFriend();
    void onRequestSearchFriendCallback();

    CInputBox* getInputBox() const { return m_pInputBox; }
    ve::TouchGroup* getPanel() const { return m_pPanel; }

private:
    ve::Widget* widget(const char* name) const;

    ve::TouchGroup* m_pPanel = nullptr;
    CInputBox* m_pInputBox = nullptr;
};
