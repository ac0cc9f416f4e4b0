#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ShellUiFixture.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Window.h"
#include "ui/CMessageBox.h"

namespace {

class Opener : public ve::Node {
public:
    static Opener* create() { return ve::createAutoreleased<Opener>(); }
    void onConfirm() {}
    void onCancel() {}
};

bool near(const ve::Color4B& c, int r, int g, int b) {
    return std::abs(c.r - r) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - b) <= 12;
}

// One offscreen window for the whole process: closing it would unload the GL
// driver, whose allocations then look like leaks.
ve::Window* sharedWindow() {
    static ve::Window* w = [] {
        ve::Window::Options o;
        o.width = 320;
        o.height = 480;
        o.hidden = true;
        return ve::Window::open(o).release();
    }();
    return w;
}

class CMessageBoxRenderTest : public ShellUiFixture {
protected:
    void SetUp() override {
        ShellUiFixture::SetUp();
        window_ = sharedWindow();
        if (!window_) GTEST_SKIP() << "no offscreen GL here";
        ve::Director::getInstance()->setRenderer(window_->getRenderer());
    }
    void TearDown() override {
        ve::Director::getInstance()->setRenderer(nullptr);
        ShellUiFixture::TearDown();
    }
    ve::Image render(bool twoButtons) {
        scene_->removeAllChildren();
        ve::RefPtr<Opener> opener(Opener::create());
        scene_->addChild(CMessageBox::create("Title", "Content", opener.get(), &Opener::onConfirm,
                                             twoButtons ? &Opener::onCancel : nullptr, 0));
        frame();
        frame();  // the frame after the pictures were uploaded
        ve::Image img;
        EXPECT_TRUE(window_->getRenderer()->readFrame(img));
        return img;
    }
    ve::Window* window_ = nullptr;
};

}  // namespace

// The box's own colours: confirm #e8773a, cancel #8f8f8f, on a cream panel.
TEST_F(CMessageBoxRenderTest, OneButtonLayoutDrawsOnlyTheCentredConfirm) {
    ve::Image one = render(false);
    EXPECT_TRUE(near(one.at(320, 390), 0xe8, 0x77, 0x3a));
    EXPECT_FALSE(near(one.at(450, 390), 0x8f, 0x8f, 0x8f));
    EXPECT_FALSE(near(one.at(190, 390), 0xe8, 0x77, 0x3a));
    ve::Image two = render(true);
    EXPECT_TRUE(near(two.at(190, 390), 0xe8, 0x77, 0x3a));
    EXPECT_TRUE(near(two.at(450, 390), 0x8f, 0x8f, 0x8f));
    EXPECT_TRUE(window_->saveScreenshot(std::string(VESMORA_BINARY_DIR) + "/message-box-two-buttons.png"));
}
