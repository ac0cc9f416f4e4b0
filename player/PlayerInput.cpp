/*
 * Translates SDL events into calls on the director, the input method and the application delegate,
 * one event per call. Requests the host must act on come back as a Result; other events are
 * delivered or ignored and yield None. Two flags carry state from call to call, so a touch or a
 * stay in the background that has begun is ended once.
 */
#include "PlayerInput.h"

#include <SDL.h>

#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Director.h"
#include "engine/platform/InputMethod.h"

namespace vesmora_player {
namespace {

ve::Vec2 toDesign(int x, int y) {
    return ve::Director::getInstance()->convertToDesign(
        ve::Vec2(static_cast<float>(x), static_cast<float>(y)));
}

}  // namespace

PlayerInput::Result PlayerInput::handle(const SDL_Event& e) {
    ve::Director* director = ve::Director::getInstance();
    switch (e.type) {
        case SDL_QUIT:
            return Result::Quit;
        case SDL_MOUSEBUTTONDOWN:
            // A second press during a held touch is dropped, and a release counts only after an
            // accepted press, so touchBegin and touchEnd alternate.
            if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                mouseDown_ = true;
                director->touchBegin(toDesign(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) director->touchMove(toDesign(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                director->touchEnd(toDesign(e.button.x, e.button.y));
            }
            break;
        case SDL_KEYDOWN:
            // Returning here keeps F12 and F8 from both the tap and the input method.
            if (e.key.keysym.sym == SDLK_F12) return Result::Screenshot;
            if (e.key.keysym.sym == SDLK_F8) return Result::BugReport;
            // Recorded as what the input method makes of them, which is what a replay hands it.
            if (e.key.keysym.sym == SDLK_BACKSPACE)
                tap(Recording::Input::DeleteBackward);
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                tap(Recording::Input::Text, "\n");
            ve::InputMethod::getInstance()->handleEvent(e);
            break;
        case SDL_TEXTINPUT:
            tap(Recording::Input::Text, e.text.text);
            ve::InputMethod::getInstance()->handleEvent(e);
            break;
        case SDL_WINDOWEVENT:
            // If a restore brings both RESTORED and SHOWN, the second finds background_ already
            // false and does nothing. The flag and the tap are updated even when app_ is null.
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !background_) {
                background_ = true;
                tap(Recording::Input::Background);
                if (app_) app_->applicationDidEnterBackground();
            } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED ||
                        e.window.event == SDL_WINDOWEVENT_SHOWN) &&
                       background_) {
                background_ = false;
                tap(Recording::Input::Foreground);
                if (app_) app_->applicationWillEnterForeground();
            }
            break;
        default:
            break;
    }
    return Result::None;
}

}  // namespace vesmora_player
