#pragma once

#include <cstddef>
#include <string>

namespace ve {

// Something that can take keyboard text (a text field). It joins the
// dispatcher when constructed and leaves it when destroyed, so the dispatcher
// never talks to a dead delegate.
class InputMethodDelegate {
public:
    InputMethodDelegate();
    virtual ~InputMethodDelegate();
    InputMethodDelegate(const InputMethodDelegate&) = delete;
    InputMethodDelegate& operator=(const InputMethodDelegate&) = delete;

    // Ask the dispatcher to make this the receiver of text / to let it go.
    bool attachWithIME();
    bool detachWithIME();

    // May refuse.
    virtual bool canAttach() { return true; }
    virtual void didAttach() {}
    virtual bool canDetach() { return true; }
    virtual void didDetach() {}
    // `text` is UTF-8, `len` bytes, not necessarily NUL-terminated; "\n" is the return key.
    virtual void insertText(const char* text, size_t len) {}
    virtual void deleteBackward() {}
    virtual std::string getContentText() { return {}; }
};

}  // namespace ve
