/*
 * Routes keyboard text to at most one attached delegate. Delegates register in their constructor
 * and unregister in their destructor; attach and detach move the focus between them and open or
 * close the keyboard through keyboardHook_. SDL events reach the attached delegate through
 * handleEvent and the dispatch methods.
 */
#include "engine/platform/InputMethod.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace ve {

InputMethodDelegate::InputMethodDelegate() { InputMethod::getInstance()->addDelegate(this); }
InputMethodDelegate::~InputMethodDelegate() { InputMethod::getInstance()->removeDelegate(this); }
bool InputMethodDelegate::attachWithIME() { return InputMethod::getInstance()->attach(this); }
bool InputMethodDelegate::detachWithIME() { return InputMethod::getInstance()->detach(this); }

InputMethod* InputMethod::getInstance() {
    static InputMethod* instance = new InputMethod();
    return instance;
}

InputMethod::InputMethod() {
    keyboardHook_ = [](bool open) {
        // Without SDL video there is no text input to switch, so the hook does nothing.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
        if (open)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    };
}

void InputMethod::addDelegate(InputMethodDelegate* d) {
    if (d && std::find(delegates_.begin(), delegates_.end(), d) == delegates_.end()) delegates_.push_back(d);
}

// Called from the base destructor, when the derived part of the delegate is already gone.
void InputMethod::removeDelegate(InputMethodDelegate* d) {
    delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), d), delegates_.end());
    if (attached_ == d) {
        attached_ = nullptr;  // dying: no virtual calls on it
        if (keyboardHook_) keyboardHook_(false);
    }
}

bool InputMethod::attach(InputMethodDelegate* d) {
    if (!d || std::find(delegates_.begin(), delegates_.end(), d) == delegates_.end()) return false;
    if (attached_ == d) return true;
    // Both sides are asked before anything changes, so a refusal leaves the old delegate attached.
    if (!d->canAttach()) return false;
    InputMethodDelegate* old = attached_;
    if (old && !old->canDetach()) return false;
    // Set before didDetach, so code called from there already sees the new delegate.
    attached_ = d;
    if (old) old->didDetach();
    // When focus passes from one delegate to another, the keyboard is already open and stays so.
    if (!old && keyboardHook_) keyboardHook_(true);
    d->didAttach();
    return true;
}

bool InputMethod::detach(InputMethodDelegate* d) {
    if (!d || attached_ != d) return false;
    if (!d->canDetach()) return false;
    attached_ = nullptr;
    d->didDetach();
    // didDetach may have attached another delegate, which opened the keyboard again; closing it
    // now would cut that one off.
    if (!attached_ && keyboardHook_) keyboardHook_(false);
    return true;
}

void InputMethod::dispatchInsertText(const char* text, size_t len) {
    if (attached_ && text && len) attached_->insertText(text, len);
}

void InputMethod::dispatchDeleteBackward() {
    if (attached_) attached_->deleteBackward();
}

std::string InputMethod::getContentText() { return attached_ ? attached_->getContentText() : std::string(); }

// True means the event was used up; with nothing attached, every event is left to the caller.
bool InputMethod::handleEvent(const SDL_Event& e) {
    if (!attached_) return false;
    if (e.type == SDL_TEXTINPUT) {
        dispatchInsertText(e.text.text, std::strlen(e.text.text));
        return true;
    }
    if (e.type == SDL_KEYDOWN) {
        switch (e.key.keysym.sym) {
            case SDLK_BACKSPACE: dispatchDeleteBackward(); return true;
            // SDL reports Return as a key press and not as text, so the newline is supplied here.
            case SDLK_RETURN:
            case SDLK_KP_ENTER: dispatchInsertText("\n", 1); return true;
            default: return false;
        }
    }
    return false;
}

void InputMethod::setKeyboardHook(std::function<void(bool)> hook) { keyboardHook_ = std::move(hook); }

}  // namespace ve
