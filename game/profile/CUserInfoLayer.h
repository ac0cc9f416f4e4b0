/*
 * Declares the layer on which a player edits a nickname and gender and flips two sound switches.
 * Touch callbacks are the way in, private helpers redraw the gender and the switches, and a
 * request with its callback forms the round trip to the server. The getters give outside code the
 * chosen gender, the panel and the input box.
 */
#pragma once

#include <string>

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"

namespace ve {
// Pointers need no full type, so forward declarations are enough here; code that calls through
// these pointers must include the widget headers itself.
class Button;
class ImageView;
class Scene;
class TouchGroup;
}  // namespace ve

class CInputBox;

// The player's profile: nickname and gender saved to the server, music and
// sound-effect switches kept in the device settings.
class CUserInfoLayer : public ve::Layer {
public:
    static constexpr int kUiTag = 1000;
    static constexpr int kInputBoxTag = 200;
    static constexpr int kNicknameBytes = 22;
    static constexpr float kSwitchTravel = 60.0f;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_17.ExportJson";
    static constexpr const char* kMusicKey = "set_music";
    static constexpr const char* kEffectKey = "set_effect";
    static constexpr const char* kSwitchOn = "UI_anniu_11_2.png";
    static constexpr const char* kSwitchOff = "UI_anniu_11_3.png";
    static constexpr const char* kBoyFace = "UI_ui_31.png";
    static constexpr const char* kGirlFace = "UI_ui_32.png";
    static constexpr const char* kChoiceOn = "profile_small.png";
    static constexpr const char* kChoiceOff = "profile_choice_off.png";

    static ve::Scene* scene();
    static CUserInfoLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;

    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onSaveTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onBoyTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onGirlTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onMusicTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onEffectTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    void onRequestChangeUserInfo();
    void onRequestChangeUserInfoCallback();

    int getChosenGender() const { return m_nGender; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }
    CInputBox* getInputBox() const;

private:
    void showGender(int gender);
    // Puts a switch in its on or off place and picture.
    void showSwitch(ve::Button* button, ve::ImageView* picture, bool on, bool move);
    // The key, button and picture come in as arguments, so one routine can serve both switches;
    // the music flag tells them apart.
    void toggle(const char* key, ve::Button* button, ve::ImageView* picture, bool music);

    ve::ImageView* m_pHead = nullptr;
    int m_nGender = 0;
    std::string m_strNickName;
    ve::Button* m_pMusicBtn = nullptr;
    ve::ImageView* m_pMusicImg = nullptr;
    ve::Button* m_pEffectBtn = nullptr;
    ve::ImageView* m_pEffectImg = nullptr;
    // Held per layer and starting at kSwitchTravel, so one instance can use another distance
    // without a change to the constant.
    float m_fSwitchTravel = kSwitchTravel;

    // Null until a panel is set; getTouchGroup() hands it out unchecked, so an early caller gets
    // null.
    ve::TouchGroup* m_pUi = nullptr;
};
