/*
 * Dims the window around a round hole and turns a tap in that hole into the guided action. init
 * builds an inverted clipper for the dim, a rim cut by the same disc and a finger; onEnter then
 * shifts them into the window, which needs the parent chain that init does not have yet. Taps are
 * measured from m_centre in parent coordinates, while placeInsideWindow moves only the drawn
 * nodes. The done flags live apart in the settings, and neither showing nor closing the overlay
 * sets them.
 */
#include "house/CNbGuideLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/ScaleTo.h"
#include "engine/core/Sequence.h"
#include "engine/core/Touch.h"
#include "engine/platform/Settings.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "net/CDataManager.h"
#include "ui/CMessageBox.h"

namespace {

// Player 7 at step 2 gives "7guide2". The UserID is read at the call, so the user record must be
// filled in before a flag is read or set.
std::string flagKey(GuideStep step) {
    char key[40];
    std::snprintf(key, sizeof key, "%dguide%d", CDataManager::getInstance()->getUserInfoData()->UserID,
                  static_cast<int>(step));
    return key;
}

// The hole breathes: a quick squeeze and back, over and over.
ve::Action* pulse() {
    // One cycle lasts 0.175 s. Each call makes a new action, so the stencil and the rim run one
    // each, with equal timing that keeps their edges together.
    return ve::RepeatForever::create(
        ve::Sequence::create(ve::ScaleTo::create(0.05f, 0.95f), ve::ScaleTo::create(0.125f, 1.0f)));
}

}  // namespace

bool CNbGuideLayer::getStepGuided(GuideStep step) { return ve::Settings::getInstance()->getBool(flagKey(step), false); }

void CNbGuideLayer::setStepGuided(GuideStep step) {
    ve::Settings::getInstance()->setBool(flagKey(step), true);
    ve::Settings::getInstance()->flush();
}

CNbGuideLayer* CNbGuideLayer::create(const ve::Vec2& centre, int radius, ve::Ref* target,
                                     const ve::Callback<>& action) {
    auto* layer = new CNbGuideLayer();
    if (!layer->init(centre, radius, target, action)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool CNbGuideLayer::init(const ve::Vec2& centre, int radius, ve::Ref* target, const ve::Callback<>& action) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_centre = centre;
    m_nRadius = radius;
    // Not retained here, so whoever shows the guide must keep the target alive until the tap.
    m_pTarget = target;
    m_action = action;

    const ve::Size win = ve::Director::getInstance()->getWinSize();
    m_pClipper = ve::ClippingNode::create();
    m_pClipper->setInverted(true);
    addChild(m_pClipper);
    m_pDim = ve::LayerColor::create(ve::Color4B{0, 0, 0, kDimOpacity}, win.width, win.height);
    m_pClipper->addChild(m_pDim);

    // The dim stops at the rim's outer edge; the rim fades it out to clear at the radius.
    const float outer = static_cast<float>(radius) / kRimInnerShare;
    std::vector<ve::Vec2> circle;
    circle.reserve(kPolygonVertices);
    // Radius 90 gives outer = 90 / 0.75 = 120; k = 50 is a quarter turn, the point (0, 120).
    for (int k = 0; k < kPolygonVertices; ++k) {
        const double a = k * 2 * std::numbers::pi / kPolygonVertices;
        circle.emplace_back(static_cast<float>(outer * std::cos(a)), static_cast<float>(outer * std::sin(a)));
    }
    auto disc = [&circle] {
        ve::DrawNode* d = ve::DrawNode::create();
        d->drawSolidPolygon(circle, ve::Color4F{1, 1, 1, 1});
        return d;
    };
    ve::DrawNode* stencil = disc();
    stencil->setPosition(centre);
    stencil->runAction(pulse());
    m_pClipper->setStencil(stencil);

    // The rim picture runs past the hole at full dim and is cut by the same disc, so its edge
    // meets the dim without a seam.
    m_pRim = ve::ClippingNode::create(disc());
    m_pRim->setPosition(centre);
    m_pRim->runAction(pulse());
    addChild(m_pRim);
    if (ve::Sprite* rim = ve::Sprite::create(kRimFile)) {
        rim->setScale(2 * outer * kRimOverreach / rim->getContentSize().width);
        rim->setOpacity(kDimOpacity);
        m_pRim->addChild(rim);
    }

    ve::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("houseui.plist");  // the finger's sheet
    m_pFinger = ve::Sprite::createWithSpriteFrameName("UI_shouzhi.png");
    // An empty node stands in for a missing frame, so the placing below has something to work on.
    if (!m_pFinger) m_pFinger = ve::Node::create();
    m_pFinger->setPosition(centre.x + radius, centre.y - radius);
    addChild(m_pFinger, 10);

    setTouchEnabled(true);
    setTouchMode(ve::Layer::TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

void CNbGuideLayer::onEnter() {
    ve::Layer::onEnter();
    // The guide may sit on a scrolled map; the dimming must cover the window, not the map's origin.
    if (m_pDim) m_pDim->setPosition(convertToNodeSpace(ve::Vec2(0, 0)));
    placeInsideWindow();
}

void CNbGuideLayer::placeInsideWindow() {
    const ve::Size win = ve::Director::getInstance()->getWinSize();
    // Keeps v at least margin from both edges. In a window 640 wide, margin 90 turns 30 into 90
    // and 600 into 550; a margin above half the size makes both bounds size / 2, which centres v
    // and keeps std::clamp's low bound from passing its high one.
    auto clampInto = [](float v, float margin, float size) {
        return std::clamp(v, std::min(margin, size / 2), std::max(size - margin, size / 2));
    };
    const float r = static_cast<float>(m_nRadius);
    // Starts from m_centre, not from the last shown place, so entering again does not add up
    // shifts.
    ve::Vec2 hole = convertToWorldSpace(m_centre);
    hole = ve::Vec2(clampInto(hole.x, r, win.width), clampInto(hole.y, r, win.height));
    const ve::Vec2 local = convertToNodeSpace(hole);
    if (ve::Node* stencil = m_pClipper ? m_pClipper->getStencil() : nullptr) stencil->setPosition(local);
    if (m_pRim) m_pRim->setPosition(local);
    if (!m_pFinger) return;
    const ve::Size half(m_pFinger->getContentSize().width / 2, m_pFinger->getContentSize().height / 2);
    const ve::Vec2 hand = convertToWorldSpace(local + ve::Vec2(r, -r));
    m_pFinger->setPosition(convertToNodeSpace(
        ve::Vec2(clampInto(hand.x, half.width, win.width), clampInto(hand.y, half.height, win.height))));
}

ve::Vec2 CNbGuideLayer::getShownCentre() const {
    ve::Node* stencil = m_pClipper ? m_pClipper->getStencil() : nullptr;
    return stencil ? stencil->getPosition() : m_centre;
}

void CNbGuideLayer::onExit() { ve::Layer::onExit(); }

// Refusing the touch while a message box is up leaves it for the box; otherwise it is claimed and,
// being swallowed, goes no further.
bool CNbGuideLayer::onTouchBegan(ve::Touch*) { return !CMessageBox::isUpOnSceneOf(this); }

void CNbGuideLayer::onTouchMoved(ve::Touch*) {}

bool CNbGuideLayer::isInsideHole(const ve::Vec2& p) const {
    // The edge is outside: with radius 90, a tap 54 across and 72 up is exactly 90 away and does
    // not count.
    const double dx = p.x - m_centre.x, dy = p.y - m_centre.y;
    return std::sqrt(dx * dx + dy * dy) < m_nRadius;
}

void CNbGuideLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_bAcceptsTaps) return;
    ve::Vec2 p = getParent() ? getParent()->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    if (!isInsideHole(p)) return;
    // The action may itself remove the guide; this reference keeps the object alive until
    // removeFromParent below has returned.
    ve::RefPtr<CNbGuideLayer> keep(this);
    if (m_pTarget && m_action) m_action();
    removeFromParent();
}
