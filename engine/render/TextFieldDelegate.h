#pragma once

#include <cstddef>

namespace ve {

class TextFieldTTF;

// The game's say over a text field. Each hook returns true to take the event
// itself: attach/detach are then refused, inserted text is not added, the
// last character is not deleted.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t len) { return false; }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* delText, size_t len) { return false; }
};

}  // namespace ve
