/*
 * Drives the help book the way a player does: it taps where named widgets stand and then reads
 * back which page root is in the page container and what the page label says. A fixture puts the
 * book in a running scene and holds a reference to it, so a test can still question the book once
 * its close button has taken it out. The tests cover paging and its two ends, the wording of one
 * page, and the exact edges and order of the hit test.
 */
#include <string>

#include "../GameStage.h"
#include "engine/core/Scene.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "profile/CHelpLayer.h"

namespace {

using namespace gametest;

class CHelpLayerTest : public GameStage {
protected:
    CHelpLayer* open() {
        ve::Scene* scene = ve::Scene::create();
        director()->runWithScene(scene);
        CHelpLayer* book = CHelpLayer::create();
        scene->addChild(book);
        kept_ = book;  // the close button removes it from the scene
        frames(1);
        return book;
    }
    ve::RefPtr<CHelpLayer> kept_;
    // Searches the touch groups that are direct children of the book and returns the first match,
    // or null when none has the name.
    static ve::Widget* find(CHelpLayer* book, const char* name) {
        for (ve::Node* c : book->getChildren())
            if (auto* g = dynamic_cast<ve::TouchGroup*>(c))
                if (ve::Widget* w = g->seekWidgetByName(name)) return w;
        return nullptr;
    }
    // Taps at the widget's own position without converting it, so the parent's origin must lie at
    // the screen's origin. A missing widget ends this helper only, and the calling test runs on.
    void tapWidget(CHelpLayer* book, const char* name) {
        ve::Widget* w = find(book, name);
        ASSERT_NE(w, nullptr) << name;
        tap(w->getPositionX(), w->getPositionY());
    }
    // The page shown: the page container's root widget name and the page label.
    static std::string shown(CHelpLayer* book) {
        std::string pages;
        // Collects every page root present, not just the first, so a page left behind after
        // turning would give "Panel_page1Panel_page2 2/6" and fail the comparison.
        for (int n = 1; n <= CHelpLayer::kPageCount; ++n) {
            const std::string name = "Panel_page" + std::to_string(n);
            if (book->getPageContainer()->seekWidgetByName(name.c_str())) pages += name;
        }
        auto* label = dynamic_cast<ve::LabelWidget*>(find(book, "Label_7"));
        return pages + " " + (label ? label->getStringValue() : "<no label>");
    }
};

TEST_F(CHelpLayerTest, PagesThroughAllSixAndHiddenButtonsDoNothingAtTheEnds) {
    CHelpLayer* book = open();
    EXPECT_EQ(book->getTouchPriority(), CHelpLayer::kTouchPriority);
    EXPECT_EQ(shown(book), "Panel_page1 1/6");
    EXPECT_FALSE(find(book, "Button_pre")->isVisible());
    tapWidget(book, "Button_pre");  // hidden but still tested: stays on page 1
    EXPECT_EQ(book->getCurPage(), 1);

    for (int page = 2; page <= 6; ++page) {
        tapWidget(book, "Button_next");
        EXPECT_EQ(shown(book), "Panel_page" + std::to_string(page) + " " + std::to_string(page) + "/6");
    }
    EXPECT_FALSE(find(book, "Button_next")->isVisible());
    EXPECT_TRUE(find(book, "Button_pre")->isVisible());
    tapWidget(book, "Button_next");
    EXPECT_EQ(book->getCurPage(), 6);

    tapWidget(book, "Button_pre");
    EXPECT_EQ(shown(book), "Panel_page5 5/6");
    tap(320, 480);  // the middle of a page is no button
    EXPECT_EQ(book->getCurPage(), 5);
    // Looks at the audio calls made up to here; the tap on the close button comes after it.
    for (const auto& call : audio()->calls()) EXPECT_NE(call.op, "playEffect") << "the book plays no sound";
    tapWidget(book, "Button_close");
    EXPECT_EQ(book->getParent(), nullptr);
}

// The shop page once said goods cost gold or diamonds; every good costs diamonds.
TEST_F(CHelpLayerTest, TheShopPageSaysGoodsCostDiamonds) {
    CHelpLayer* book = open();
    // Four taps lead from page 1 to page 5.
    for (int page = 2; page <= 5; ++page) tapWidget(book, "Button_next");
    ASSERT_EQ(shown(book), "Panel_page5 5/6");
    auto* first = dynamic_cast<ve::LabelWidget*>(book->getPageContainer()->seekWidgetByName("Label_text_1"));
    ASSERT_NE(first, nullptr);
    const std::string text = first->getStringValue();
    EXPECT_NE(text.find("钻石"), std::string::npos) << text;
    EXPECT_EQ(text.find("金币"), std::string::npos) << text;
}

TEST_F(CHelpLayerTest, HitsAreFloatRectanglesWithBordersTestedCloseFirst) {
    CHelpLayer* book = open();
    ve::Widget* next = find(book, "Button_next");
    const ve::Size s = next->getContentSize();
    // Just outside the right border: nothing; on it: next.
    tap(next->getPositionX() + s.width / 2 + 0.01f, next->getPositionY());
    EXPECT_EQ(book->getCurPage(), 1);
    // The corner lies on the right and the upper border at once, so both must count as inside.
    tap(next->getPositionX() + s.width / 2, next->getPositionY() + s.height / 2);
    EXPECT_EQ(book->getCurPage(), 2);

    // Close sits first in the order: a button moved over it loses.
    next->setPosition(find(book, "Button_close")->getPosition());
    tapWidget(book, "Button_close");
    EXPECT_EQ(book->getParent(), nullptr);
}

}  // namespace
