/*
 * Shows a modal box with a confirm and, if wanted, a cancel button, and runs the matching callback
 * on a tap. init builds the veil and panel and settles the button layout. The buttons have no
 * listeners of their own: the layer claims the touch in onTouchBegan, and onTouchEnded tests the
 * release point against the two images with hitWidget, calls back, then removes the box.
 */
#include "ui/CMessageBox.h"

#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/Touch.h"
#include "engine/platform/Audio.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "ui/CDimLayer.h"
#include "ui/CUiHelper.h"

namespace {

constexpr const char* kLayoutFile = "VesmoraProject_15.ExportJson";
constexpr const char* kButtonSound = "effect_button.ogg";

}  // namespace

CMessageBox* CMessageBox::create(const std::string& title, const std::string& content, ve::Ref* target,
                                 const ve::Callback<>& confirm, const ve::Callback<>& cancel,
                                 int twoButtons) {
    auto* box = new CMessageBox();
    if (!box->init(title, content, target, confirm, cancel, twoButtons)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool CMessageBox::init(const std::string& title, const std::string& content, ve::Ref* target,
                       const ve::Callback<>& confirm, const ve::Callback<>& cancel, int twoButtons) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);

    // Added before the panel, so the veil is drawn under it.
    addChild(CDimLayer::create());

    m_title = title;
    m_content = content;
    ui_ = CUiHelper::loadUi(kLayoutFile);
    addChild(ui_, 0, 0);

    CUiHelper::setLabel(ui_, "Label_title", m_title);
    CUiHelper::setLabel(ui_, "Label_con", m_content);
    if (ve::Widget* band = ui_->seekWidgetByName("Image_band")) band->setVisible(!m_title.empty());

    m_target = target;
    m_confirm = confirm;
    m_cancel = cancel;
    // Two buttons need a confirm callback plus either a cancel callback or a nonzero twoButtons.
    // Confirm with 1 and no cancel gives a second button that only closes; confirm with 0 and no
    // cancel gives one button.
    twoButtons_ = m_confirm && (m_cancel || twoButtons != 0);
    if (!twoButtons_) {
        ve::Widget* center = ui_->seekWidgetByName("Label_center");
        for (const char* hidden : {"Image_fou", "Label_fou"})
            if (ve::Widget* w = ui_->seekWidgetByName(hidden)) w->setVisible(false);
        if (center) {
            for (const char* moved : {"Image_que", "Label_que"})
                if (ve::Widget* w = ui_->seekWidgetByName(moved)) w->setPosition(center->getPosition());
        }
    }

    setTouchEnabled(true);
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

// An empty string keeps the title already shown, so one button can be renamed alone.
void CMessageBox::setButtonTitles(const std::string& confirm, const std::string& cancel) {
    if (!confirm.empty()) CUiHelper::setLabel(ui_, "Label_que", confirm);
    if (!cancel.empty()) CUiHelper::setLabel(ui_, "Label_fou", cancel);
}

void CMessageBox::onEnter() {
    ve::Layer::onEnter();
}

void CMessageBox::onExit() {
    ve::Layer::onExit();
}

bool CMessageBox::onTouchBegan(ve::Touch*) {
    return true;
}

void CMessageBox::onTouchMoved(ve::Touch*) {}

// The position counts as the widget's centre, edges included: at (200, 100) with size 80 x 40 it
// covers x 160 to 240 and y 80 to 120. The point must be in the space of the widget's parent. A
// null widget is never hit.
bool CMessageBox::hitWidget(const ve::Widget* widget, const ve::Vec2& p) {
    if (!widget) return false;
    const ve::Vec2& pos = widget->getPosition();
    const ve::Size& size = widget->getContentSize();
    return std::fabs(p.x - pos.x) <= size.width / 2 && std::fabs(p.y - pos.y) <= size.height / 2;
}

void CMessageBox::onTouchEnded(ve::Touch* touch) {
    // With no target, no tap calls back or closes the box.
    if (!m_target) return;
    ve::RefPtr<CMessageBox> keepAlive(this);  // a callback may remove our parent
    ve::Vec2 p = touch->getLocation();
    bool close = false;
    if (hitWidget(ui_->seekWidgetByName("Image_que"), p)) {
        ve::Audio::getInstance()->playEffect(kButtonSound, false);
        // Called while the box is still attached; without a callback the tap only closes it.
        if (m_confirm) m_confirm();
        close = true;
    }
    // Tested even while hidden: the one-button box also closes there.
    if (hitWidget(ui_->seekWidgetByName("Image_fou"), p)) {
        ve::Audio::getInstance()->playEffect(kButtonSound, false);
        if (m_cancel) m_cancel();
        close = true;
    }
    if (close) removeFromParent();
}

// Climbs to the root and looks at its direct children only, so a box held deeper, such as the
// time-out box inside a CMask, is not found. A null node gives false.
bool CMessageBox::isUpOnSceneOf(const ve::Node* node) {
    if (!node) return false;
    while (node->getParent()) node = node->getParent();
    for (ve::Node* child : node->getChildren())
        if (dynamic_cast<CMessageBox*>(child) && child->isVisible()) return true;
    return false;
}
