#pragma once

namespace vesmora_player {

// Text entry through the page's own text field, so the browser's input methods (Chinese IME, a
// phone's on-screen keyboard) work: it is focused while a game text field is attached and what is
// committed there goes to the attached field; Backspace in the empty field deletes, Return ends
// the line. Its keys never reach the canvas's keyboard handling.
class PageTextInput {
public:
    // Installs the keyboard hook of ve::InputMethod.
    static void install();
};

}  // namespace vesmora_player
