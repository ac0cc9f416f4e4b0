/*
 * Declares a number pad that reports keys through a single integer callback. An owner calls the
 * typed create(), which wraps its member function and forwards to the general create(), and then
 * adds the pad to its own layer.
 */
#pragma once

#include "engine/core/Callback.h"
#include "engine/core/ControlButton.h"
#include "engine/core/Layer.h"

// A small number pad: ten digits, backspace and confirm, reporting each key to
// its owner (0..9, 10 backspace, 11 confirm; confirm also closes the pad).
class CNumberInput : public ve::Layer {
public:
    static constexpr int kTouchPriority = -129;
    // The two codes follow directly after 9, so they cannot be mistaken for a digit.
    static constexpr int kBackspaceKey = 10;
    static constexpr int kConfirmKey = 11;
    static constexpr const char* kBackgroundFrame = "UI_qiandao_1.png";
    static constexpr const char* kDigitKeyFrame = "numpad_key.png";
    static constexpr const char* kWordKeyFrame = "numpad_word.png";

    // T must derive from ve::Ref, or the cast below does not compile.
    template <class T>
    static CNumberInput* create(T* target, void (T::*callback)(int)) {
        return create(static_cast<ve::Ref*>(target), ve::Callback<int>(target, callback));
    }
    static CNumberInput* create(ve::Ref* target, const ve::Callback<int>& callback);
    using ve::Layer::init;
    // This overload would hide the base class's init(), hence the using declaration above it.
    bool init(ve::Ref* target, const ve::Callback<int>& callback);

    void onDigitTouchCallback(ve::Ref* sender, ve::ControlEvent event);
    void onBackspaceTouchCallback(ve::Ref* sender, ve::ControlEvent event);
    void onConfirmTouchCallback(ve::Ref* sender, ve::ControlEvent event);

private:
    // With word left false the key gets the digit picture.
    ve::ControlButton* addKey(const char* title, const char* name, float x, float y, bool word = false);

    ve::Ref* m_pTarget = nullptr;
    ve::Callback<int> m_Callback;
};
