/*
 * Checks that text, backspaces and SDL events sent to the input-method singleton reach only the
 * field attached at that moment. A test attaches a fake field, feeds input through the singleton,
 * then reads the field's text and counters. The fixture's keyboard hook records each open and
 * close in order, so a test can compare the whole sequence. The singleton outlives each test, so
 * the fixture detaches what is left and drops its hook at the end.
 */
#include "engine/platform/InputMethod.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

using ve::InputMethod;
using ve::InputMethodDelegate;

namespace {

// The two flags let a test make the field refuse to attach or detach; the counters show how often
// each change really took place.
class Field : public InputMethodDelegate {
public:
    bool allowAttach = true, allowDetach = true;
    int attached = 0, detached = 0;
    std::string text;
    bool canAttach() override { return allowAttach; }
    void didAttach() override { ++attached; }
    bool canDetach() override { return allowDetach; }
    void didDetach() override { ++detached; }
    void insertText(const char* t, size_t len) override { text.append(t, len); }
    void deleteBackward() override {
        // Removes one byte, not one UTF-8 character, so the tests only backspace over ASCII. The
        // check matters because pop_back on an empty string is undefined.
        if (!text.empty()) text.pop_back();
    }
    std::string getContentText() override { return text; }
};

class InputMethodTest : public ::testing::Test {
protected:
    void SetUp() override {
        im = InputMethod::getInstance();
        // The lambda holds the fixture's this pointer, so TearDown has to clear the hook before
        // the fixture is destroyed.
        im->setKeyboardHook([this](bool open) { keyboard.push_back(open); });
    }
    void TearDown() override {
        if (auto* d = im->getAttached()) im->detach(d);
        im->setKeyboardHook(nullptr);
    }
    InputMethod* im = nullptr;
    std::vector<bool> keyboard;
};

}  // namespace

TEST_F(InputMethodTest, TextGoesOnlyToTheAttachedField) {
    Field a, b;
    ASSERT_TRUE(a.attachWithIME());
    im->dispatchInsertText("12", 2);
    im->dispatchInsertText("345", 1);  // only len bytes count
    // "12" plus the first byte of "345" makes "123"; the backspace brings it back to "12".
    im->dispatchDeleteBackward();
    im->dispatchInsertText("\xe4\xbd\xa0", 3);
    EXPECT_EQ(a.text, "12\xe4\xbd\xa0");
    EXPECT_EQ(b.text, "");
    EXPECT_EQ(im->getContentText(), a.text);

    // Moving to another field detaches the first.
    ASSERT_TRUE(b.attachWithIME());
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(b.attached, 1);
    im->dispatchInsertText("x", 1);
    EXPECT_EQ(b.text, "x");
    EXPECT_EQ(a.text, "12\xe4\xbd\xa0");

    ASSERT_TRUE(b.detachWithIME());
    im->dispatchInsertText("y", 1);
    EXPECT_EQ(b.text, "x");
    EXPECT_EQ(im->getContentText(), "");
    // The keyboard opened once and closed once, not on the switch between fields.
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
}

TEST_F(InputMethodTest, DelegatesMayRefuse) {
    Field a, b;
    a.allowAttach = false;
    EXPECT_FALSE(a.attachWithIME());
    EXPECT_EQ(im->getAttached(), nullptr);

    ASSERT_TRUE(b.attachWithIME());
    b.allowDetach = false;
    a.allowAttach = true;
    // a is willing by now, so the refusal can only come from the field that already holds the
    // input.
    EXPECT_FALSE(a.attachWithIME());  // b will not let go
    EXPECT_FALSE(b.detachWithIME());
    EXPECT_TRUE(im->isAttached(&b));
    EXPECT_FALSE(a.detachWithIME());  // not attached
    // b is still attached when it goes out of scope, so it is made willing to detach again first.
    b.allowDetach = true;
}

TEST_F(InputMethodTest, ADestroyedFieldIsForgotten) {
    {
        Field gone;
        ASSERT_TRUE(gone.attachWithIME());
    }
    EXPECT_EQ(im->getAttached(), nullptr);
    im->dispatchInsertText("x", 1);  // must not touch the dead field
    im->dispatchDeleteBackward();
    // Destroying the attached field closes the keyboard just as an explicit detach does.
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false}));
}

TEST_F(InputMethodTest, SdlEventsFeedTheAttachedField) {
    Field f;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "ab");
    SDL_Event back{};
    back.type = SDL_KEYDOWN;
    back.key.keysym.sym = SDLK_BACKSPACE;
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    SDL_Event other{};
    other.type = SDL_KEYDOWN;
    other.key.keysym.sym = SDLK_a;

    EXPECT_FALSE(im->handleEvent(text));  // nobody attached
    ASSERT_TRUE(f.attachWithIME());
    EXPECT_TRUE(im->handleEvent(text));
    EXPECT_TRUE(im->handleEvent(back));
    EXPECT_TRUE(im->handleEvent(enter));
    EXPECT_FALSE(im->handleEvent(other));
    // "ab" loses its last letter to the backspace and Return adds a newline. The plain letter key
    // is not consumed, because typed letters arrive as SDL_TEXTINPUT.
    EXPECT_EQ(f.text, "a\n");
}
