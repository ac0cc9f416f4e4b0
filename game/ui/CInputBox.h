#pragma once

#include <string>

#include "engine/core/Layer.h"
#include "engine/render/TextFieldDelegate.h"

namespace ve {
class TextFieldTTF;
class Touch;
}  // namespace ve

enum InputBoxInputMode {
    INPUT_MODE_ANY = 0,
};

// The game's single-line text entry: an engine text field with a byte limit
// that never cuts a character, an insertion cut to the box's width, and a
// blinking cursor drawn by hand.
class CInputBox : public ve::Layer, public ve::TextFieldDelegate {
public:
    static constexpr int kTouchPriority = -129;
    static constexpr const char* kNodeName = "CInputBox";
    // Points of ink drawn around the light grey cursor on every side.
    static constexpr float kCaretRim = 2.0f;

    static CInputBox* create(const char* placeholder, const ve::Size& size, int maxLength,
                             InputBoxInputMode mode);
    bool Init(const char* placeholder, const ve::Size& size, int maxLength, InputBoxInputMode mode);

    std::string GetContent() const;

    // True when the bytes of value 0x80 or above number a multiple of 3 (the text
    // ends on a whole three-byte character).
    static bool IsGouHZLS(const std::string& text);
    // The first n bytes, without a trailing partial character; "" for n <= 0.
    static std::string SubMaxLength(const std::string& text, int n);
    // The text up to its first newline.
    static std::string FilterSpecialChar(const std::string& text);
    // Without the ASCII and ideographic (U+3000) spaces around it, as the server stores a name.
    static std::string TrimSpaces(const std::string& text);

    void onEnter() override;
    void onExit() override;
    void draw(ve::Renderer* renderer, const ve::AffineTransform& transform) override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    bool onTextFieldAttachWithIME(ve::TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(ve::TextFieldTTF* sender) override;
    bool onTextFieldInsertText(ve::TextFieldTTF* sender, const char* text, size_t len) override;
    bool onTextFieldDeleteBackward(ve::TextFieldTTF* sender, const char* delText, size_t len) override;

    // One frame of the cursor: moves the blink counter (0..80) and the cursor x;
    // true when the cursor is to be drawn this frame (editing, counter <= 59).
    bool stepCursor();
    int getBlinkCounter() const { return m_blinkCounter; }
    float getCursorX() const { return m_cursorX; }
    bool isEditing() const { return m_editing; }
    ve::TextFieldTTF* getTextField() const { return m_pTextField; }

private:
    ve::TextFieldTTF* m_pTextField = nullptr;
    ve::Size m_boxSize;
    float m_cursorX = 0;
    int m_maxLength = 0;
    InputBoxInputMode m_inputMode = INPUT_MODE_ANY;
    int m_blinkCounter = 0;
    bool m_editing = false;
    int m_touchPriority = kTouchPriority;
};
