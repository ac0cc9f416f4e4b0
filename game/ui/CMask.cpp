/*
 * Takes touches away from the layers behind it as soon as it is on stage, and shows its loading
 * picture later. onEnter starts a delay that leads to onAddLoadingAnimation; when the sign there
 * has finished turning, onOverTimeCallback puts up a box whose confirm calls removeSelf.
 */
#include "ui/CMask.h"

#include "engine/core/CallFunc.h"
#include "engine/core/DelayTime.h"
#include "engine/core/Director.h"
#include "engine/core/Repeat.h"
#include "engine/core/RotateBy.h"
#include "engine/core/Sequence.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "ui/CDimLayer.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

CMask* CMask::create(int priorityOffset, bool showLoading) {
    auto* mask = new CMask();
    if (!mask->init(priorityOffset, showLoading)) {
        delete mask;
        return nullptr;
    }
    mask->autorelease();
    return mask;
}

bool CMask::init(int priorityOffset, bool showLoading) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_priorityOffset = priorityOffset;
    m_showLoading = showLoading;
    setTouchEnabled(true);
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority + priorityOffset);
    setSwallowsTouches(true);
    return true;
}

void CMask::onEnter() {
    ve::Layer::onEnter();
    runAction(ve::Sequence::create(ve::DelayTime::create(1.0f),
                                   ve::CallFunc::create(this, &CMask::onAddLoadingAnimation)));
}

void CMask::onExit() {
    ve::Layer::onExit();
}

bool CMask::onTouchBegan(ve::Touch*) {
    return true;
}

void CMask::onAddLoadingAnimation() {
    // Without the flag the mask shows nothing and never times out; it blocks until other code
    // removes it.
    if (!m_showLoading) return;
    ve::Director* director = ve::Director::getInstance();
    CDimLayer* dim = CDimLayer::create();
    dim->setName("CMask_dim");
    addChild(dim);

    ve::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gameui.plist");
    ve::Node* sign = ve::Sprite::createWithSpriteFrameName("UI_ui_34.png");
    // Without the sheet the wait still times out; only the picture is missing.
    if (!sign) sign = ve::Node::create();
    sign->setName(kLoadingName);
    ve::Size visible = director->getVisibleSize();
    ve::Vec2 origin = director->getVisibleOrigin();
    sign->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    addChild(sign);
    // 60 turns of 0.5 s make 30 s, so the time-out comes about 31 s after onEnter. The sign itself
    // runs these actions, which is why an empty node must replace a missing picture.
    sign->runAction(ve::Sequence::create(ve::Repeat::create(ve::RotateBy::create(0.5f, 360), 60),
                                         ve::CallFunc::create(this, &CMask::onOverTimeCallback)));
}

void CMask::onOverTimeCallback() {
    // No cancel callback and a 0 give the one-button box. The target must not be null, since the
    // box ignores taps without one.
    CMessageBox* box = CMessageBox::create("", CommonFunction::getChineseStringByKey("wangluochaoshi"), this,
                                           &CMask::removeSelf, nullptr, 0);
    if (box) addChild(box);
}

void CMask::removeSelf() {
    // Takes the veil, sign and box along as children. It may free the mask, so nothing may follow.
    removeFromParent();
}
