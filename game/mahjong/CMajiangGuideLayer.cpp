#include "mahjong/CMajiangGuideLayer.h"

#include <cstdio>

#include "engine/ui/LayoutReader.h"
#include "engine/ui/TouchGroup.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"

CMajiangGuideLayer* CMajiangGuideLayer::create(ve::Ref* target, const ve::Callback<>& callback) {
    return ve::createAutoreleased<CMajiangGuideLayer>(target, callback);
}

bool CMajiangGuideLayer::init(ve::Ref* target, const ve::Callback<>& callback) {
    if (!ve::Layer::init()) return false;
    setName("CMajiangGuideLayer");  // found by QA scripts
    m_pageCount = kPageCount;
    m_curPage = 1;
    m_target = target;
    m_callback = callback;
    ve::TouchGroup* frame = CUiHelper::loadUi("LayoutRes/VesmoraProject_31.ExportJson");
    addChild(frame);
    m_page = ve::TouchGroup::create();
    addChild(m_page);
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    onShowCurPage();
    return true;
}

void CMajiangGuideLayer::onShowCurPage() {
    if (m_curPage > m_pageCount) {
        // Keep what we call alive past our own removal.
        ve::RefPtr<ve::Ref> target(m_target);
        ve::Callback<> callback = m_callback;
        removeFromParent();
        callback();
        return;
    }
    char file[64];
    std::snprintf(file, sizeof file, "LayoutRes/VesmoraProject_31_%d.ExportJson", m_curPage);
    m_page->clear();
    m_page->addWidget(ve::LayoutReader::widgetFromFile(file));
}

void CMajiangGuideLayer::onNextTouch() {
    ++m_curPage;
    onShowCurPage();
}

bool CMajiangGuideLayer::onTouchBegan(ve::Touch*) { return !CMessageBox::isUpOnSceneOf(this); }

void CMajiangGuideLayer::onTouchEnded(ve::Touch*) { onNextTouch(); }
