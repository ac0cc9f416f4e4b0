/*
 * Builds a pad of twelve keys and turns each touch into one integer passed to the stored callback.
 * Creation goes through init(), which lays out the keys with addKey() and attaches a handler to
 * each. Digit keys share one handler that reads the number from the key's tag, while backspace and
 * confirm send fixed codes. The pad keeps no typed text; that is left to whoever receives the
 * codes.
 */
#include "shop/CNumberInput.h"

#include <algorithm>
#include <string>

#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "ui/CommonFunction.h"

namespace {
const ve::Color3B kKeyColor(80, 48, 32);
}  // namespace

CNumberInput* CNumberInput::create(ve::Ref* target, const ve::Callback<int>& callback) {
    return ve::createAutoreleased<CNumberInput>(target, callback);
}

bool CNumberInput::init(ve::Ref* target, const ve::Callback<int>& callback) {
    if (!ve::Layer::init()) return false;
    setName("CNumberInput");
    m_pTarget = target;
    m_Callback = callback;

    // Must run before the background and keys are made, since those look up their frames by name.
    ve::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gameui.plist");  // the panel's and keys' sheet
    ve::Scale9Sprite* back = ve::Scale9Sprite::createWithSpriteFrameName(kBackgroundFrame);
    back->setContentSize(ve::Size(320, 120));
    back->setPosition(135, -25);
    addChild(back);

    for (int d = 0; d <= 9; ++d) {
        const std::string digit = std::to_string(d);
        // Digits fill two rows of five, 50 points apart: 7 lands at x = (7 % 5) * 50 = 100 and y =
        // -(7 / 5) * 50 = -50.
        ve::ControlButton* key = addKey(digit.c_str(), ("CNumberInput_" + digit).c_str(),
                                        static_cast<float>((d % 5) * 50), static_cast<float>(-(d / 5) * 50));
        // The tag is the digit itself, and onDigitTouchCallback() reports it unchanged.
        key->setTag(d);
        key->addTargetWithActionForControlEvents(this, &CNumberInput::onDigitTouchCallback,
                                                 ve::ControlEvent::TouchUpInside);
    }
    // The two word keys form a sixth column at x = 250, just right of the last digit column at
    // 200.
    addKey(CommonFunction::getChineseStringByKey("tuige"), "CNumberInput_back", 250, 0, true)
        ->addTargetWithActionForControlEvents(this, &CNumberInput::onBackspaceTouchCallback,
                                              ve::ControlEvent::TouchUpInside);
    addKey(CommonFunction::getChineseStringByKey("confirm"), "CNumberInput_confirm", 250, -50, true)
        ->addTargetWithActionForControlEvents(this, &CNumberInput::onConfirmTouchCallback,
                                              ve::ControlEvent::TouchUpInside);
    return true;
}

ve::ControlButton* CNumberInput::addKey(const char* title, const char* name, float x, float y, bool word) {
    ve::Label* label = ve::Label::create(title, CommonFunction::kFontName, 32);
    label->setColor(kKeyColor);
    // Word keys are wider than digits. Titles shrink to sit inside their key, clear of its rim: the
    // keys stand 50 points apart, so they are smaller than a title at full size.
    ve::Scale9Sprite* cap = ve::Scale9Sprite::createWithSpriteFrameName(word ? kWordKeyFrame : kDigitKeyFrame);
    const ve::Size capSize = cap ? cap->getContentSize() : ve::Size();
    const ve::Size text = label->getContentSize();
    // The size test prevents a division by zero for an empty title. The 1.0 cap means titles
    // shrink but do not grow: a title 104 wide on a key 60 wide gets at most (60 - 8) / 104 = 0.5.
    if (cap && text.width > 0 && text.height > 0)
        label->setScale(std::min({1.0f, (capSize.width - 8) / text.width, (capSize.height - 12) / text.height}));
    ve::ControlButton* key = ve::ControlButton::create(label, cap);
    key->setAdjustBackgroundImage(false);
    if (cap) key->setPreferredSize(capSize);
    key->setName(name);
    key->setTouchPriority(kTouchPriority);
    key->setPosition(x, y);
    addChild(key);
    return key;
}

void CNumberInput::onDigitTouchCallback(ve::Ref* sender, ve::ControlEvent) {
    m_Callback(static_cast<ve::Node*>(sender)->getTag());
}

void CNumberInput::onBackspaceTouchCallback(ve::Ref*, ve::ControlEvent) {
    m_Callback(kBackspaceKey);
}

void CNumberInput::onConfirmTouchCallback(ve::Ref*, ve::ControlEvent) {
    // Report first and remove second: removal may destroy the pad, and m_Callback with it.
    m_Callback(kConfirmKey);
    removeFromParent();
}
