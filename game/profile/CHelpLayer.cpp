/*
 * Shows a paged book: init loads a fixed frame plus an empty container, and onShowCurPage refills
 * that container from the file of the current page. The frame's buttons take no touches
 * themselves; the layer claims each touch, and onTouchEnded turns the release point into close,
 * next or previous. m_nCurPage is the shared state, so a method that changes it must call
 * onShowCurPage afterwards to keep page, label and arrows in step.
 */
#include "profile/CHelpLayer.h"

#include <cstdio>

#include "engine/core/Touch.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "ui/CUiHelper.h"

namespace {

// The widget's content rectangle centred on its world position, borders in.
bool hits(const ve::Widget* w, const ve::Vec2& p) {
    if (!w) return false;
    const ve::Node* parent = w->getParent();
    // Takes the position as the centre and leaves the widget's own scale and visibility out: a 100
    // by 40 widget centred on (200, 100) is hit from x 150 to 250 and y 80 to 120.
    const ve::Vec2 c = parent ? parent->convertToWorldSpace(w->getPosition()) : w->getPosition();
    const ve::Size s = w->getContentSize();
    return p.x >= c.x - s.width / 2 && p.x <= c.x + s.width / 2 && p.y >= c.y - s.height / 2 &&
           p.y <= c.y + s.height / 2;
}

}  // namespace

CHelpLayer* CHelpLayer::create() { return ve::createAutoreleased<CHelpLayer>(); }

bool CHelpLayer::init() {
    if (!ve::Layer::init()) return false;
    setName("CHelpLayer");
    m_nPageCount = kPageCount;
    m_nCurPage = 1;

    ve::TouchGroup* frame = CUiHelper::loadUi(kFrameFile);
    addChild(frame);
    m_pCloseBtn = frame->seekWidgetByName("Button_close");
    m_pNextBtn = frame->seekWidgetByName("Button_next");
    m_pPreBtn = frame->seekWidgetByName("Button_pre");
    m_pPageLabel = frame->seekWidget<ve::LabelWidget>("Label_7");
    // The book handles every touch itself.
    for (ve::Widget* w : {m_pCloseBtn, m_pNextBtn, m_pPreBtn})
        if (w) w->setTouchEnabled(false);

    // Must exist before onShowCurPage, which clears it without a null check.
    m_pPage = ve::TouchGroup::create();
    addChild(m_pPage);
    onShowCurPage();
    return true;
}

void CHelpLayer::onEnter() {
    ve::Layer::onEnter();
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
}

void CHelpLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

void CHelpLayer::onShowCurPage() {
    m_pPage->clear();
    char file[64];
    // Page 3 gives LayoutRes/VesmoraProject_32_3.ExportJson, 40 characters, well inside the
    // buffer.
    std::snprintf(file, sizeof file, kPageFile, m_nCurPage);
    m_pPage->addWidget(ve::LayoutReader::widgetFromFile(file));
    if (m_pPageLabel) {
        char text[16];
        std::snprintf(text, sizeof text, "%d/%d", m_nCurPage, m_nPageCount);
        m_pPageLabel->setText(text);
    }
    if (m_pPreBtn) m_pPreBtn->setVisible(m_nCurPage != 1);
    if (m_pNextBtn) m_pNextBtn->setVisible(m_nCurPage != m_nPageCount);
}

bool CHelpLayer::onTouchBegan(ve::Touch*) { return true; }

void CHelpLayer::onTouchMoved(ve::Touch*) {}

void CHelpLayer::onTouchEnded(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    if (hits(m_pCloseBtn, p))
        onCloseTouch();
    else if (hits(m_pNextBtn, p))
        onNextTouch();
    else if (hits(m_pPreBtn, p))
        onPreTouch();
}

void CHelpLayer::onPreTouch() {
    // Needed although the button is hidden on page 1, because hits does not look at visibility.
    if (m_nCurPage <= 1) return;
    --m_nCurPage;
    onShowCurPage();
}

void CHelpLayer::onNextTouch() {
    if (m_nCurPage >= m_nPageCount) return;
    ++m_nCurPage;
    onShowCurPage();
}

void CHelpLayer::onCloseTouch() { removeFromParent(); }
