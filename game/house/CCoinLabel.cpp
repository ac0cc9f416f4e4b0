/*
 * Wraps a text label in a node that keeps the raw number beside its formatted text, with setValue
 * changing both together.
 */
#include "house/CCoinLabel.h"

#include "engine/render/Label.h"
#include "ui/CommonFunction.h"

CCoinLabel* CCoinLabel::create(int64_t value, int fontSize) {
    auto* label = new CCoinLabel();
    if (!label->init(value, fontSize)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool CCoinLabel::init(int64_t value, int fontSize) {
    if (!ve::Node::init()) return false;
    // Created empty because setValue supplies the text. The label must exist before that call,
    // which uses it without a null check.
    m_pLabel = ve::Label::create("", CommonFunction::kFontName, static_cast<float>(fontSize));
    m_pLabel->setAnchorPoint(ve::Vec2(0, 0.5f));
    addChild(m_pLabel);
    setValue(value);
    return true;
}

void CCoinLabel::setValue(int64_t value) {
    m_nValue = value;
    m_pLabel->setString(CommonFunction::formateCoinValue(value));
}
