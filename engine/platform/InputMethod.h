#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/InputMethodDelegate.h"

union SDL_Event;

namespace ve {

// Routes keyboard text to the one attached delegate. Attaching asks the
// current delegate's canDetach and the new one's canAttach; text and
// deletions go to the attached delegate, which decides what to keep.
// The desktop feeds SDL events through handleEvent; tests call the dispatch
// functions directly. Main thread.
class InputMethod {
public:
    static InputMethod* getInstance();

    bool attach(InputMethodDelegate* d);
    // True when `d` was attached and agreed to go.
    bool detach(InputMethodDelegate* d);
    InputMethodDelegate* getAttached() const { return attached_; }
    bool isAttached(const InputMethodDelegate* d) const { return d && attached_ == d; }

    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    // The attached delegate's text, "" when none.
    std::string getContentText();

    // SDL_TEXTINPUT inserts its text, Backspace deletes, Return inserts "\n".
    // True when the event was used.
    bool handleEvent(const SDL_Event& event);

    // Called with true when a delegate attaches, false when the last detaches;
    // the default starts/stops SDL text input when SDL video is up.
    void setKeyboardHook(std::function<void(bool open)> hook);

    // Delegates register themselves; used by InputMethodDelegate.
    void addDelegate(InputMethodDelegate* d);
    void removeDelegate(InputMethodDelegate* d);

private:
    InputMethod();
    std::vector<InputMethodDelegate*> delegates_;
    InputMethodDelegate* attached_ = nullptr;
    std::function<void(bool)> keyboardHook_;
};

}  // namespace ve
