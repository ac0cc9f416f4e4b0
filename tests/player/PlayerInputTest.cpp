/*
 * Feeds hand-made SDL events to the player's input handler and checks what reaches the game:
 * touches on a layer, background and foreground calls on the application delegate, and text for
 * the input method. The handler is given only the delegate, so the fixture first sets up a running
 * scene in the shared Director for the touches to land on. The events go straight to handle(),
 * without an SDL window or queue.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PlayerInput.h"
#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/Touch.h"
#include "engine/platform/InputMethod.h"
#include "engine/platform/InputMethodDelegate.h"

using vesmora_player::PlayerInput;

namespace {

// Writes each touch down as a line of text in order of arrival, so comparing one list checks kind,
// place and order together and also exposes an event too many.
class Touches : public ve::Layer {
public:
    static Touches* create() { return ve::createAutoreleased<Touches>(); }
    bool init() override {
        if (!ve::Layer::init()) return false;
        setTouchEnabled(true);
        return true;
    }
    bool onTouchBegan(ve::Touch* t) override { return note("began", t); }
    void onTouchMoved(ve::Touch* t) override { note("moved", t); }
    void onTouchEnded(ve::Touch* t) override { note("ended", t); }
    bool note(const char* what, ve::Touch* t) {
        std::ostringstream s;
        s << what << " " << t->getLocation().x << "," << t->getLocation().y;
        events.push_back(s.str());
        // The result matters only to onTouchBegan, which returns it; the other two handlers drop
        // it.
        return true;
    }
    std::vector<std::string> events;
};

// Counts the calls where a flag would do for one, so that a notice sent twice is noticed.
class App : public ve::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++background; }
    void applicationWillEnterForeground() override { ++foreground; }
    int background = 0, foreground = 0;
};

class Keys : public ve::InputMethodDelegate {
public:
    void insertText(const char* text, size_t len) override { text_.append(text, len); }
    void deleteBackward() override {
        // Removes one byte, so text typed in these tests has to be ASCII for a backspace to take
        // away a whole character.
        if (!text_.empty()) text_.pop_back();
    }
    std::string text_;
};

// SDL_Event is a union in which motion and button events keep their coordinates in different
// members, so the type decides which one is filled. The button is ignored for a motion event.
SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return e;
}

SDL_Event window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}

SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

class PlayerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director* d = ve::Director::getInstance();
        d->reset();
        d->setFrameSize(320, 480);  // half the design size: pixels are doubled
        ve::Scene* scene = ve::Scene::create();
        touches_ = Touches::create();
        scene->addChild(touches_);
        d->runWithScene(scene);
        d->step(1.0f / 60);
    }
    void TearDown() override {
        // The Director outlives the test, so its scene is dropped and the frame size put back to
        // 640 by 960 for the tests that follow.
        ve::Director::getInstance()->reset();
        ve::Director::getInstance()->setFrameSize(640, 960);
    }
    // Not owned here: the layer belongs to the scene and must not be used after the Director is
    // reset.
    Touches* touches_ = nullptr;
    // Each test passes its address to a local PlayerInput, which is gone before the fixture and
    // this member are.
    App app_;
};

}  // namespace

// Window pixels are doubled, and y is turned over because the window counts from the top and the
// design from the bottom. The press at (160, 240) becomes x = 320 and y = 960 - 480 = 480; the
// move to (170, 230) becomes 340 and 960 - 460 = 500. Motion before the press and after the
// release leaves no entry.
TEST_F(PlayerInputTest, TheLeftMouseButtonIsOneTouchInDesignCoordinates) {
    PlayerInput in(&app_);
    in.handle(mouse(SDL_MOUSEMOTION, 10, 10));  // no button held: nothing
    in.handle(mouse(SDL_MOUSEBUTTONDOWN, 160, 240, SDL_BUTTON_RIGHT));
    in.handle(mouse(SDL_MOUSEBUTTONDOWN, 160, 240));
    in.handle(mouse(SDL_MOUSEMOTION, 170, 230));
    in.handle(mouse(SDL_MOUSEBUTTONDOWN, 170, 230));  // a second press while held is ignored
    in.handle(mouse(SDL_MOUSEBUTTONUP, 180, 220));
    in.handle(mouse(SDL_MOUSEMOTION, 0, 0));
    const std::vector<std::string> expected = {"began 320,480", "moved 340,500", "ended 360,520"};
    EXPECT_EQ(touches_->events, expected);
}

// The delegate is told about changes, not about each window event: two minimise events give one
// background call, and restored followed by shown gives one foreground call.
TEST_F(PlayerInputTest, MinimisingAndRestoringAreBackgroundAndForeground) {
    PlayerInput in(&app_);
    in.handle(window(SDL_WINDOWEVENT_RESTORED));  // not in the background yet
    EXPECT_EQ(app_.foreground, 0);
    in.handle(window(SDL_WINDOWEVENT_MINIMIZED));
    in.handle(window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(app_.background, 1);
    EXPECT_TRUE(in.isInBackground());
    in.handle(window(SDL_WINDOWEVENT_RESTORED));
    in.handle(window(SDL_WINDOWEVENT_SHOWN));
    EXPECT_EQ(app_.foreground, 1);
    EXPECT_FALSE(in.isInBackground());
}

TEST_F(PlayerInputTest, KeysFeedTheInputMethodAndF12AsksForAScreenshot) {
    PlayerInput in(&app_);
    Keys keys;
    // Typed text goes to the attached delegate, so attaching has to succeed before an event is
    // sent.
    ASSERT_TRUE(keys.attachWithIME());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text is copied into a small fixed array inside the event, so it must stay short.
    std::strcpy(text.text.text, "ab");
    EXPECT_EQ(in.handle(text), PlayerInput::Result::None);
    in.handle(key(SDLK_BACKSPACE));
    EXPECT_EQ(keys.text_, "a");
    EXPECT_EQ(in.handle(key(SDLK_F12)), PlayerInput::Result::Screenshot);
    // F12 is answered through the result alone and must neither insert nor delete text.
    EXPECT_EQ(keys.text_, "a");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(in.handle(quit), PlayerInput::Result::Quit);
    // keys is a local variable, so it is detached before it goes out of scope.
    keys.detachWithIME();
}
