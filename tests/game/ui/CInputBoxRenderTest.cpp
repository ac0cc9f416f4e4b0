#include <gtest/gtest.h>

#include <cmath>

#include "ShellUiFixture.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Window.h"
#include "ui/CInputBox.h"

namespace {

// One offscreen window for the whole process (closing it would unload the GL driver).
ve::Window* sharedWindow() {
    static ve::Window* w = [] {
        ve::Window::Options o;
        o.width = 640;
        o.height = 960;
        o.hidden = true;
        return ve::Window::open(o).release();
    }();
    return w;
}

double luminance(const ve::Color4B& c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast(const ve::Color4B& a, const ve::Color4B& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class CInputBoxRenderTest : public ShellUiFixture {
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
    ve::Window* window_ = nullptr;
};

}  // namespace

// On a white field the cursor keeps its light grey and still stands out: its rim, not its
// colour, carries it (the field's white against the rim well over 3:1, the non-text minimum).
TEST_F(CInputBoxRenderTest, CursorOnAWhiteFieldIsLightGreyInsideAnInkRim) {
    scene_->addChild(ve::LayerColor::create(ve::Color4B(255, 255, 255, 255), 640, 960));
    CInputBox* box = CInputBox::create("", ve::Size(300, 40), 22, INPUT_MODE_ANY);
    box->setPosition(100, 200);
    scene_->addChild(box);
    frame();
    tap(110, 210);
    frame();
    ASSERT_GT(box->getBlinkCounter(), 0);
    ASSERT_LE(box->getBlinkCounter(), 59) << "drawn in the shown part of the blink";
    ve::Image img;
    ASSERT_TRUE(window_->getRenderer()->readFrame(img));
    const int x = 100 + static_cast<int>(box->getCursorX()), y = 220;
    const ve::Color4B bar = img.at(x, y), rim = img.at(x - 1, y), field = img.at(x + 40, y);
    EXPECT_NEAR(bar.r, 200, 2);
    EXPECT_NEAR(bar.g, 200, 2);
    EXPECT_NEAR(bar.b, 200, 2);
    EXPECT_GE(contrast(rim, field), 3.0);
    EXPECT_GE(contrast(img.at(x, 200 + 41), field), 3.0) << "the rim closes over the bar's top";
}
