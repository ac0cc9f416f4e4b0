/*
 * A layer that keeps a page number and shows the matching layout inside a fixed frame. Its touch
 * overrides feed the previous, next and close methods, which can also be called directly; both
 * page methods stop at the ends of the book.
 */
#pragma once

#include "engine/core/Layer.h"

namespace ve {
class LabelWidget;
class Touch;
class TouchGroup;
class Widget;
}  // namespace ve

// The help book: six designer pages with previous, next and close, hit-tested
// by hand in a fixed order.
class CHelpLayer : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    // Pages count from 1, so raising this needs a layout file for each new number up to it.
    static constexpr int kPageCount = 6;
    static constexpr const char* kFrameFile = "LayoutRes/VesmoraProject_32.ExportJson";
    static constexpr const char* kPageFile = "LayoutRes/VesmoraProject_32_%d.ExportJson";

    static CHelpLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onShowCurPage();
    void onPreTouch();
    void onNextTouch();
    void onCloseTouch();

    int getCurPage() const { return m_nCurPage; }
    ve::TouchGroup* getPageContainer() const { return m_pPage; }

private:
    int m_nPageCount = kPageCount;
    int m_nCurPage = 1;
    ve::Widget* m_pCloseBtn = nullptr;
    ve::Widget* m_pNextBtn = nullptr;
    ve::Widget* m_pPreBtn = nullptr;
    ve::TouchGroup* m_pPage = nullptr;
    ve::LabelWidget* m_pPageLabel = nullptr;
};
