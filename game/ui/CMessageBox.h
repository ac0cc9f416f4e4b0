#pragma once

#include <string>
#include <type_traits>

#include "engine/core/Callback.h"
#include "engine/core/Layer.h"

namespace ve {
class Touch;
class TouchGroup;
class Widget;
}  // namespace ve

// The shared modal box: a title, a text and one or two buttons (confirm,
// cancel) that call back into the object that opened it and close the box.
class CMessageBox : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    static constexpr const char* kNodeName = "CMessageBox";

    // Both buttons when `confirm` is set and either `cancel` is set or
    // `twoButtons` is non-zero; otherwise one centred confirm button.
    static CMessageBox* create(const std::string& title, const std::string& content, ve::Ref* target,
                               const ve::Callback<>& confirm, const ve::Callback<>& cancel, int twoButtons);

    // Member-function form: CMessageBox::create("", text, this, &CFoo::onOk, nullptr, 0).
    template <class T>
    static CMessageBox* create(const std::string& title, const std::string& content, T* target,
                               std::type_identity_t<void (T::*)()> confirm,
                               std::type_identity_t<void (T::*)()> cancel, int twoButtons) {
        return create(title, content, static_cast<ve::Ref*>(target),
                      confirm ? ve::Callback<>(target, confirm) : ve::Callback<>(),
                      cancel ? ve::Callback<>(target, cancel) : ve::Callback<>(), twoButtons);
    }

    using ve::Layer::init;

    virtual bool init(const std::string& title, const std::string& content, ve::Ref* target,
                      const ve::Callback<>& confirm, const ve::Callback<>& cancel, int twoButtons);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    // The buttons say what they do ("再次结算") rather than the text explaining
    // 确定 and 取消; an empty title keeps the designer's.
    void setButtonTitles(const std::string& confirm, const std::string& cancel);

    // Whether the cancel button is shown (the two-button layout).
    bool hasTwoButtons() const { return twoButtons_; }
    ve::TouchGroup* getTouchGroup() const { return ui_; }

    // Whether a box the request channel put up (a visible box directly on the
    // scene) is over `node`'s scene. Guides, modal at the boxes' own priority
    // but registered first, let touches through to such a box meanwhile, so an
    // error or kick-off box is never out of the player's reach.
    static bool isUpOnSceneOf(const ve::Node* node);

    // Inside the widget's size centred on its stored position, edges included.
    static bool hitWidget(const ve::Widget* widget, const ve::Vec2& p);

private:
    std::string m_title;
    std::string m_content;
    ve::Ref* m_target = nullptr;
    ve::Callback<> m_confirm;
    ve::Callback<> m_cancel;
    ve::TouchGroup* ui_ = nullptr;
    bool twoButtons_ = false;
};
