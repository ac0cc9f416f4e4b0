#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ShellUiFixture.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/render/LayerColor.h"
#include "ui/CMask.h"
#include "ui/CMessageBox.h"

namespace {

class Opener : public ve::Node {
public:
    static Opener* create() { return ve::createAutoreleased<Opener>(); }
    void onConfirm() {}
    void onCancel() {}
};

// Each channel may differ by up to 12, so small drawing differences don't count. Alpha is left
// out.
bool near(const ve::Color4B& c, int r, int g, int b) {
    return std::abs(c.r - r) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - b) <= 12;
}

// One offscreen window for the whole process: closing it would unload the GL
// driver, whose allocations then look like leaks.
ve::Window* sharedWindow() {
    // Opened on the first call only. release() gives up ownership, so the window isn't closed when
    // the lambda returns. A failed opening is remembered as null, and later tests skip as well.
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
        // The skip returns from SetUp, so the renderer below is never taken from a null window.
        if (!window_) GTEST_SKIP() << "no offscreen GL here";
        ve::Director::getInstance()->setRenderer(window_->getRenderer());
    }
    void TearDown() override {
        // Also runs after a skip. The director lets go of the renderer before the base fixture is
        // torn down.
        ve::Director::getInstance()->setRenderer(nullptr);
        ShellUiFixture::TearDown();
    }
    ve::Image render(bool twoButtons) {
        // Clears the box of an earlier call, which would otherwise show through in the second
        // picture. With the flag at 0, the cancel callback alone decides between one button and
        // two.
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

// The box's own pictures: the confirm and cancel buttons' colours a little below their titles
// (19 points under the centre, clear of the text), on the cream card.
TEST_F(CMessageBoxRenderTest, OneButtonLayoutDrawsOnlyTheCentredConfirm) {
    auto below = [](const char* file) {
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        const std::string path = ve::FileUtils::getInstance()->fullPathForFilename(file);
        EXPECT_TRUE(ve::Texture::decodeFile(path, w, h, px)) << file;
        // Four bytes per pixel, rows from the top. A 140 by 64 picture gives (51 * 140 + 70) * 4 =
        // 28840. If decoding fails, px stays empty and the size check below returns a zero colour.
        const size_t i = (static_cast<size_t>(h / 2 + 19) * w + w / 2) * 4;
        return px.size() > i + 2 ? ve::Color4B{px[i], px[i + 1], px[i + 2], 255} : ve::Color4B{0, 0, 0, 0};
    };
    const ve::Color4B ok = below("box_ok.png"), cancel = below("box_cancel.png");
    auto is = [](const ve::Color4B& c, const ve::Color4B& want) { return near(c, want.r, want.g, want.b); };
    ve::Image one = render(false);
    // 386 is the buttons' centre at 405 less the same 19 points. The confirm must be in the middle
    // and absent from its two-button place at 170.
    EXPECT_TRUE(is(one.at(320, 386), ok));
    EXPECT_FALSE(is(one.at(470, 386), cancel));
    EXPECT_FALSE(is(one.at(170, 386), ok));
    ve::Image two = render(true);
    EXPECT_TRUE(is(two.at(170, 386), ok));
    EXPECT_TRUE(is(two.at(470, 386), cancel));
    EXPECT_TRUE(window_->saveScreenshot(std::string(VESMORA_BINARY_DIR) + "/message-box-two-buttons.png"));
}

// However many boxes and masks stack, the scene under them is dimmed once: a pixel clear of the
// card reads the same under one box, two boxes, and a spinning mask with its time-out box.
TEST_F(CMessageBoxRenderTest, StackedBoxesAndMasksDimTheSceneOnce) {
    ve::RefPtr<Opener> opener(Opener::create());
    auto box = [&] { return CMessageBox::create("", "Content", opener.get(), &Opener::onConfirm, nullptr, 0); };
    struct Stack {
        const char* what;
        int boxes;
        bool mask;
    };
    const Stack stacks[] = {{"nothing", 0, false}, {"one box", 1, false}, {"two boxes", 2, false},
                            {"mask and box", 1, true}, {"mask, box on it, box", 2, true}};
    std::vector<ve::Color4B> under;
    for (const Stack& s : stacks) {
        scene_->removeAllChildren();
        scene_->addChild(ve::LayerColor::create(ve::Color4B(200, 160, 120, 255), 640, 960));
        ve::Node* holder = scene_;
        if (s.mask) {
            CMask* mask = CMask::create(0, true);
            scene_->addChild(mask, 99999);
            ve::Director::getInstance()->advance(1.1f);  // its dim and loading sign are up
            ASSERT_NE(mask->getChildByName("CMask_dim"), nullptr);
            holder = mask;
        }
        for (int i = 0; i < s.boxes; ++i) holder->addChild(box(), 100000);
        frame();
        frame();
        ve::Image img;
        ASSERT_TRUE(window_->getRenderer()->readFrame(img));
        under.push_back(img.at(30, 30));
    }
    const ve::Color4B plain = under[0], once = under[1];
    EXPECT_TRUE(std::abs(once.r - plain.r) > 20) << "one box dims the scene";
    for (size_t i = 2; i < under.size(); ++i)
        EXPECT_TRUE(near(under[i], once.r, once.g, once.b) && std::abs(under[i].r - once.r) <= 1)
            << stacks[i].what << ": " << int(under[i].r) << " vs " << int(once.r);
}
