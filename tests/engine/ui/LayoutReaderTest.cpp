/*
 * Loads layout files from disk and checks the live widgets built from them: their properties,
 * their reaction to touches and typing, and the pixels they draw. The fixture points the shared
 * FileUtils at the test fixtures and puts the old settings back afterwards. Interactive tests run
 * a scene on the Director, put the loaded tree into a TouchGroup inside it, look widgets up by
 * name and then send input through the Director or the InputMethod. Widget pointers from these
 * lookups are borrowed from the tree, so the tree has to stay alive while they are used.
 */
#include "engine/ui/LayoutReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/InputMethod.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Label.h"
#include "engine/render/Window.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelBMFontWidget.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TextFieldWidget.h"
#include "engine/ui/TouchGroup.h"

namespace {

using ve::Size;
using ve::Vec2;

// Records log lines from construction to destruction. The registered lambda refers to this very
// object, so it must not be copied or moved while registered.
class LogCapture {
public:
    LogCapture() {
        id_ = ve::Log::addObserver([this](const std::string& l) { lines.push_back(l); });
    }
    ~LogCapture() { ve::Log::removeObserver(id_); }
    // Counts lines that contain the text, not occurrences: the comparison adds 1 or 0 for a line,
    // however often the text appears in it.
    size_t count(const std::string& needle) const {
        size_t n = 0;
        for (const auto& l : lines) n += l.find(needle) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;

private:
    int id_;
};

// Touch target that keeps the event types in the order they arrive. Being a Layer, it can be added
// to the scene, which keeps the autoreleased object alive for the length of the test.
class Listener : public ve::Layer {
public:
    static Listener* create() { return ve::createAutoreleased<Listener>(); }
    void onTouch(ve::Ref*, ve::TouchEventType t) { events.push_back(t); }
    std::vector<ve::TouchEventType> events;
};

class LayoutReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Director::getInstance()->reset();
        // Resource root and search paths belong to a process-wide object, so both are saved before
        // they are changed; otherwise later tests in the same program would look for their files
        // in the fixtures.
        auto* fu = ve::FileUtils::getInstance();
        savedRoot_ = fu->getResourceRoot();
        savedPaths_ = fu->getSearchPaths();
        fu->setResourceRoot(VESMORA_SOURCE_DIR "/tests/engine/ui");
        // The game's font, for labels with real sizes.
        fu->setSearchPaths({"fixtures", VESMORA_SOURCE_DIR "/resources/GameFont"});
    }
    void TearDown() override {
        // The director is reset while the fixture paths still apply, and the saved ones return
        // after that.
        ve::Director::getInstance()->reset();
        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot(savedRoot_);
        fu->setSearchPaths(savedPaths_);
    }

    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

TEST_F(LayoutReaderTest, BuildsTheTreeWithEveryProperty) {
    LogCapture log;
    // The RefPtr keeps the tree alive; the widgets looked up below are plain pointers into it.
    ve::RefPtr<ve::Widget> root(ve::LayoutReader::widgetFromFile("ui_all.ExportJson"));
    ASSERT_TRUE(root);
    // The unsupported widget is reported and left out, yet the rest of the tree is still built.
    // Lines are counted by content here, so other messages during loading do not disturb the
    // check.
    EXPECT_EQ(log.count("\"Slider_bad\""), 1u);
    EXPECT_EQ(log.count("unknown type \"Slider\""), 1u);
    EXPECT_EQ(root->seekWidgetByName("Slider_bad"), nullptr);

    auto* panel = dynamic_cast<ve::Layout*>(root.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getName(), "Panel_root");
    EXPECT_EQ(panel->getSize(), Size(640, 960));
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0, 0));
    EXPECT_TRUE(panel->isBackGroundColorEnabled());
    EXPECT_EQ(panel->getBackGroundColor(), (ve::Color3B{10, 20, 30}));
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 200);
    EXPECT_FALSE(panel->isTouchEnabled());

    auto* b = root->seekWidget<ve::Button>("Button_16");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTag(), 16);
    EXPECT_EQ(b->getPosition(), Vec2(320, 200));
    EXPECT_EQ(b->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(b->getLocalZOrder(), 3);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(b->isTouchEnabled());
    EXPECT_TRUE(b->isBright());
    EXPECT_EQ(b->getSize(), Size(120, 48));  // taken from the normal picture
    EXPECT_EQ(b->getTextureNormalName(), "ui_btn_normal.png");
    EXPECT_EQ(b->getTexturePressedName(), "ui_btn_pressed.png");
    EXPECT_EQ(b->getTextureDisabledName(), "ui_white.png");
    EXPECT_EQ(b->getTitleText(), "Start");
    EXPECT_EQ(b->getTitleFontName(), "FZLTTHBJW.ttf");
    EXPECT_EQ(b->getTitleFontSize(), 28);
    EXPECT_EQ(b->getTitleColor(), (ve::Color3B{255, 255, 0}));

    auto* stretched = root->seekWidget<ve::Button>("Button_stretch");
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->getSize(), Size(200, 100));
    EXPECT_FALSE(stretched->isEnabled());
    EXPECT_FALSE(stretched->isBright());
    EXPECT_EQ(stretched->getShowing(), ve::Button::Showing::Normal);  // no disabled picture: falls back

    auto* use = root->seekWidget<ve::Button>("Button_use");
    ASSERT_NE(use, nullptr);
    // The lookup starts at the root and finds a widget inside a nested panel, so it searches
    // deeper than the direct children.
    EXPECT_EQ(use->getWidgetParent()->getName(), "Panel_inner");
    EXPECT_FALSE(use->isTouchEnabled());
    EXPECT_EQ(use->getSize(), Size(32, 16));
    EXPECT_EQ(use->getScaleX(), 2);
    EXPECT_EQ(use->getScaleY(), 3);
    EXPECT_EQ(use->getRotation(), 45);
    EXPECT_EQ(use->getOpacity(), 128);
    EXPECT_EQ(use->getColor(), (ve::Color3B{1, 2, 3}));

    auto* frame = root->seekWidget<ve::ImageView>("Image_frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->hasTexture());
    EXPECT_EQ(frame->getSize(), Size(32, 16));
    auto* marker = root->seekWidget<ve::ImageView>("Image_3");
    ASSERT_NE(marker, nullptr);
    // An image without a texture, and hidden as well, still keeps its name, size and position, so
    // code can find it and use it as a placeholder.
    EXPECT_FALSE(marker->hasTexture());
    EXPECT_FALSE(marker->isVisible());
    EXPECT_EQ(marker->getSize(), Size(64, 64));
    EXPECT_EQ(marker->getPosition(), Vec2(80, 600));

    auto* label = root->seekWidget<ve::LabelWidget>("Label_4_2");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getStringValue(), "%d per hour");
    EXPECT_EQ(label->getFontSize(), 22);
    EXPECT_EQ(label->getTextColor(), (ve::Color3B{0, 255, 0}));
    EXPECT_EQ(label->getRenderer()->getHorizontalAlignment(), ve::TextHAlignment::LEFT);
    char buf[64];
    // The text is loaded verbatim, with its printf pattern intact, so the caller can use it as a
    // format: "%d per hour" with 1200 becomes "1200 per hour".
    std::snprintf(buf, sizeof buf, label->getStringValue().c_str(), 1200);
    label->setText(buf);
    EXPECT_EQ(label->getStringValue(), "1200 per hour");
    // Text can be measured only when the font was loaded, so the size checks are skipped without
    // one.
    if (label->getRenderer()->hasFont()) {
        EXPECT_GT(label->getSize().width, 0);
        EXPECT_EQ(label->getSize(), label->getRenderer()->getContentSize());
    }

    auto* bm = root->seekWidget<ve::LabelBMFontWidget>("Label_level");
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->getStringValue(), "12");
    EXPECT_EQ(bm->getFntFile(), "none.fnt");

    auto* bar = root->seekWidget<ve::LoadingBar>("ProgressBar_3");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPercent(), 40);
    EXPECT_EQ(bar->getSize(), Size(200, 20));
    // The setter clamps at both ends: 150 becomes 100 and -3 becomes 0.
    bar->setPercent(150);
    EXPECT_EQ(bar->getPercent(), 100);
    bar->setPercent(-3);
    EXPECT_EQ(bar->getPercent(), 0);

    auto* tf = root->seekWidget<ve::TextFieldWidget>("TextField_name");
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->getPlaceHolder(), "name");
    EXPECT_EQ(tf->getMaxLength(), 4);
    EXPECT_EQ(tf->getSize(), Size(240, 40));
    EXPECT_TRUE(tf->isTouchEnabled());
}

// A missing or malformed file: null and one line naming the file; the caller's lookups find nothing.
TEST_F(LayoutReaderTest, MissingOrMalformedFileGivesNoTreeAndOneLine) {
    struct Case {
        const char* file;
        const char* expect;
    };
    const Case cases[] = {{"LayoutRes/Nope.ExportJson", "file not found"},
                          {"ui_broken.ExportJson", "not valid JSON"},
                          {"ui_sheet.plist", "not valid JSON"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh capture for every case, and the count is checked before the second load further
        // down, which reports the same failure again.
        LogCapture log;
        EXPECT_EQ(ve::LayoutReader::widgetFromFile(c.file), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.file), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.expect), std::string::npos) << log.lines[0];
        auto* group = ve::TouchGroup::create();
        // The null tree goes straight into the group, as a caller that does not check would pass
        // it; the lookup afterwards must simply return null.
        group->addWidget(ve::LayoutReader::widgetFromFile(c.file));
        EXPECT_EQ(group->seekWidgetByName("Button_16"), nullptr);
    }
}

TEST_F(LayoutReaderTest, LoadedButtonShowsPressedWhileHeldAndReportsTheTap) {
    auto* director = ve::Director::getInstance();
    auto* scene = ve::Scene::create();
    director->runWithScene(scene);
    director->step(0);
    auto* group = ve::TouchGroup::create();
    group->addWidget(ve::LayoutReader::widgetFromFile("ui_all.ExportJson"));
    // Touches sent to the director reach the button through the running scene, so the group has to
    // be part of it.
    scene->addChild(group);
    auto* listener = Listener::create();
    scene->addChild(listener);
    auto* b = group->seekWidget<ve::Button>("Button_16");
    ASSERT_NE(b, nullptr);
    b->addTouchEventListener(listener, &Listener::onTouch);

    // Button_16 is 120 by 48 and centred on (320, 200), so it covers x 260 to 380 and y 176 to
    // 224; (300, 190) lies inside.
    director->touchBegin({300, 190});
    EXPECT_EQ(b->getShowing(), ve::Button::Showing::Pressed);
    director->touchEnd({300, 190});
    EXPECT_EQ(b->getShowing(), ve::Button::Showing::Normal);
    EXPECT_EQ(listener->events, (std::vector<ve::TouchEventType>{ve::TouchEventType::Began,
                                                                  ve::TouchEventType::Ended}));
    b->setEnabled(false);
    EXPECT_EQ(b->getShowing(), ve::Button::Showing::Disabled);
    b->setEnabled(true);
    // An enabled button that is not bright shows the disabled look as well, so either flag is
    // enough to cause it. Both are switched back on before the pictures are replaced.
    b->setBright(false);
    EXPECT_EQ(b->getShowing(), ve::Button::Showing::Disabled);
    b->setBright(true);

    // Re-texturing keeps the listener and resizes to the new picture.
    b->loadTextures("ui_white.png", "ui_white.png", "ui_white.png", ve::TextureType::Frame);
    EXPECT_EQ(b->getSize(), Size(32, 32));
    // Replacing the normal picture alone changes the size again, so the button follows that
    // picture and not the pressed or disabled one.
    b->loadTextureNormal("ui_btn_normal.png");
    EXPECT_EQ(b->getSize(), Size(120, 48));
    b->setTitleText("Go");
    EXPECT_EQ(b->getTitleText(), "Go");
}

TEST_F(LayoutReaderTest, TextFieldTapAttachesAndTypingHonoursTheLimit) {
    auto* director = ve::Director::getInstance();
    auto* scene = ve::Scene::create();
    director->runWithScene(scene);
    director->step(0);
    auto* group = ve::TouchGroup::create();
    group->addWidget(ve::LayoutReader::widgetFromFile("ui_all.ExportJson"));
    scene->addChild(group);
    auto* tf = group->seekWidget<ve::TextFieldWidget>("TextField_name");
    ASSERT_NE(tf, nullptr);
    director->tap({320, 700});
    ASSERT_TRUE(tf->isAttached());
    auto* ime = ve::InputMethod::getInstance();
    ime->dispatchInsertText("ab", 2);
    // The field takes 4 characters, counted as characters and not as bytes. "ab" uses 2 and the
    // CJK pair the other 2, which is already 8 bytes, so "xyz" is cut off. The argument 9 is the
    // byte length: 6 for the pair and 3 for the letters.
    ime->dispatchInsertText("\xE4\xB8\xAD\xE6\x96\x87xyz", 9);  // two CJK characters, then ASCII
    EXPECT_EQ(tf->getStringValue(), "ab\xE4\xB8\xAD\xE6\x96\x87");
    // Removes one whole character, here three bytes of UTF-8; removing a single byte would leave a
    // broken sequence.
    ime->dispatchDeleteBackward();
    EXPECT_EQ(tf->getStringValue(), "ab\xE4\xB8\xAD");
    // A newline ends the input and detaches the field.
    ime->dispatchInsertText("\n", 1);
    EXPECT_FALSE(tf->isAttached());
}

// Drawn through the real renderer: the button shows its normal picture, the pressed one while held.
TEST_F(LayoutReaderTest, RendersButtonLooks) {
    auto window = ve::Window::open(ve::Window::Options{.hidden = true});
    if (!window) GTEST_SKIP() << "no offscreen GL";
    auto* director = ve::Director::getInstance();
    director->setRenderer(window->getRenderer());
    auto* scene = ve::Scene::create();
    director->runWithScene(scene);
    auto* group = ve::TouchGroup::create();
    group->addWidget(ve::LayoutReader::widgetFromFile("ui_all.ExportJson"));
    scene->addChild(group);
    // Without a title, no glyph can cover the pixel sampled below.
    group->seekWidget<ve::Button>("Button_16")->setTitleText("");
    director->step(0);
    director->step(0);
    ve::Image frame;
    ASSERT_TRUE(window->getRenderer()->readFrame(frame));
    // The sample lies 10 points inside the button's left edge at x 260. The colour is that of the
    // normal picture; the same point turns green below while the touch is held.
    EXPECT_EQ(frame.at(270, 190), (ve::Color4B{200, 40, 40, 255}));
    // Loading bar at 40 %: drawn over its left 80 of 200 points.
    EXPECT_EQ(frame.at(230, 100), (ve::Color4B{40, 40, 200, 255}));
    // This sample is 80 points right of the one before, as far as the filled part is wide, so with
    // 230 inside the fill, 310 lies past its end.
    EXPECT_NE(frame.at(310, 100), (ve::Color4B{40, 40, 200, 255}));

    director->touchBegin({270, 190});
    director->step(0);
    director->step(0);
    ASSERT_TRUE(window->getRenderer()->readFrame(frame));
    EXPECT_EQ(frame.at(270, 190), (ve::Color4B{40, 200, 40, 255}));
    director->touchEnd({270, 190});
    // The director was given a plain pointer to the window's renderer, so it is cleared before the
    // window goes out of scope at the end of the test.
    director->setRenderer(nullptr);
}

}  // namespace
