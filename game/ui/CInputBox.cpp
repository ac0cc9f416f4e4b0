/*
 * Takes one line of typed text through an engine text field and draws the cursor over it. Init
 * makes the field and registers the box as its delegate. A tap inside the box attaches the
 * keyboard, and typed text passes through onTextFieldInsertText, which enforces the byte limit and
 * the width. draw advances the cursor once per call through stepCursor, which shows it only while
 * the box is being edited.
 */
#include "ui/CInputBox.h"

#include "engine/core/Log.h"
#include "engine/core/Touch.h"
#include "engine/core/Utf8.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/TextFieldTTF.h"
#include "ui/CommonFunction.h"

CInputBox* CInputBox::create(const char* placeholder, const ve::Size& size, int maxLength,
                             InputBoxInputMode mode) {
    auto* box = new CInputBox();
    if (!box->Init(placeholder, size, maxLength, mode)) {
        delete box;
        ve::log("Fun CInputBox* CInputBox::create Error!");
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool CInputBox::Init(const char* placeholder, const ve::Size& size, int maxLength, InputBoxInputMode mode) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    // The font takes three quarters of the height: a box 40 high gets size 30.
    m_pTextField = ve::TextFieldTTF::textFieldWithPlaceHolder(placeholder ? placeholder : "",
                                                              CommonFunction::kFontName, size.height * 0.75f);
    if (!m_pTextField) return false;
    m_pTextField->setAnchorPoint(ve::Vec2(0, 0));
    m_pTextField->setPosition(0, 0);
    m_pTextField->setDelegate(this);
    m_pTextField->setVerticalAlignment(ve::TextVAlignment::BOTTOM);
    m_pTextField->setContentSize(size);
    m_pTextField->setColor(ve::Color3B(0, 0, 0));
    addChild(m_pTextField);
    m_pTextField->setString("");

    setContentSize(size);
    m_boxSize = size;
    m_maxLength = maxLength;
    m_inputMode = mode;
    m_touchPriority = kTouchPriority;
    m_cursorX = 0;
    m_blinkCounter = 0;
    m_editing = false;
    // Registered while on stage; not swallowing, so a tap elsewhere unfocuses
    // this box and still reaches the screen.
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(m_touchPriority);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    return true;
}

std::string CInputBox::GetContent() const {
    return m_pTextField ? m_pTextField->getString() : std::string();
}

// Counts bytes without decoding: ASCII does not matter, and empty text passes with 0. A three-byte
// character cut after two bytes leaves 2 and fails.
bool CInputBox::IsGouHZLS(const std::string& text) {
    size_t high = 0;
    for (unsigned char c : text)
        if (c >= 0x80) ++high;
    return high % 3 == 0;
}

std::string CInputBox::SubMaxLength(const std::string& text, int n) {
    // Must come before the cast below, which would turn a negative n into a huge size.
    if (n <= 0) return "";
    return text.substr(0, ve::Utf8::fit(text, static_cast<size_t>(n)));
}

// "ab\ncd" gives "ab", and a lone newline gives an empty string, so it inserts nothing.
std::string CInputBox::FilterSpecialChar(const std::string& text) {
    size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

std::string CInputBox::TrimSpaces(const std::string& text) { return std::string(ve::Utf8::trim(text)); }

void CInputBox::onEnter() {
    ve::Layer::onEnter();
}

void CInputBox::onExit() {
    // Detached before leaving the stage, or the keyboard would stay tied to a box no longer shown.
    if (m_pTextField) m_pTextField->detachWithIME();
    ve::Layer::onExit();
}

bool CInputBox::onTouchBegan(ve::Touch* touch) {
    ve::Vec2 origin = convertToWorldSpace(ve::Vec2(0, 0));
    ve::Rect rect(origin.x, origin.y, m_boxSize.width, m_boxSize.height);
    if (m_pTextField) {
        if (rect.containsPoint(touch->getLocation()))
            m_pTextField->attachWithIME();
        else
            m_pTextField->detachWithIME();
    }
    return true;
}

void CInputBox::onTouchMoved(ve::Touch*) {}

void CInputBox::onTouchEnded(ve::Touch*) {}

bool CInputBox::onTextFieldAttachWithIME(ve::TextFieldTTF*) {
    m_editing = true;
    return false;
}

bool CInputBox::onTextFieldDetachWithIME(ve::TextFieldTTF*) {
    m_editing = false;
    return false;
}

// Only the insertion is shortened, never the text already there. With 18 of 22 bytes used, two
// three-byte characters have 4 bytes left and one goes in; with 20 used, neither does. Null text
// counts as empty.
bool CInputBox::onTextFieldInsertText(ve::TextFieldTTF* sender, const char* text, size_t len) {
    std::string t = FilterSpecialChar(std::string(text ? text : "", text ? len : 0));
    std::string cur = sender->getString();
    const int curLen = static_cast<int>(cur.size());
    if (curLen + static_cast<int>(t.size()) > m_maxLength) t = SubMaxLength(t, m_maxLength - curLen);
    // Too wide: the insertion is cut at the last whole character that still fits.
    sender->setString(cur + t);
    // Each pass drops at least one byte, so the loop ends, at worst with the old text alone.
    while (!t.empty() && sender->getContentSize().width > m_boxSize.width) {
        t = SubMaxLength(t, static_cast<int>(t.size()) - 1);
        sender->setString(cur + t);
    }
    return true;
}

bool CInputBox::onTextFieldDeleteBackward(ve::TextFieldTTF*, const char*, size_t) {
    return false;
}

bool CInputBox::stepCursor() {
    // A cycle is 81 calls: counts 0 to 59 can show the cursor, 60 to 80 hide it. It also runs
    // while not editing, so a new focus may start anywhere in the cycle.
    m_blinkCounter = m_blinkCounter > 79 ? 0 : m_blinkCounter + 1;
    m_cursorX = m_pTextField && !m_pTextField->getString().empty() ? m_pTextField->getContentSize().width : 0;
    return m_blinkCounter <= 59 && m_editing;
}

void CInputBox::draw(ve::Renderer* renderer, const ve::AffineTransform& transform) {
    ve::Layer::draw(renderer, transform);
    if (!stepCursor()) return;
    auto* gl = dynamic_cast<ve::GLRenderer*>(renderer);
    if (!gl) return;
    // Light grey alone vanishes on a white field: an ink rim around the bar carries it.
    gl->drawSolidRect(ve::Rect(m_cursorX - kCaretRim, -kCaretRim, 2 + 2 * kCaretRim, m_boxSize.height + 2 * kCaretRim),
                      transform, ve::Color4F{0x5a / 255.f, 0x34 / 255.f, 0x18 / 255.f, 1});
    // Painted after the rim to cover its middle: the rim spans x - 2 to x + 4, the bar x to x + 2.
    gl->drawSolidRect(ve::Rect(m_cursorX, 0, 2, m_boxSize.height), transform,
                      ve::Color4F{200 / 255.f, 200 / 255.f, 200 / 255.f, 1});
}
