#include "ui/CDimLayer.h"

#include <algorithm>
#include <vector>

#include "engine/core/Director.h"

namespace {

// The veils on the stage, in no order; a handful at most.
std::vector<const CDimLayer*>& liveDims() {
    static std::vector<const CDimLayer*> dims;
    return dims;
}

bool visibleUpToRoot(const ve::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

const ve::Node* rootOf(const ve::Node* node) {
    while (node->getParent()) node = node->getParent();
    return node;
}

// Whether `a` is drawn after `b` (neither holds the other): children are kept
// in drawing order, so the branches under the nearest common parent decide.
bool drawnAfter(const ve::Node* a, const ve::Node* b) {
    std::vector<const ve::Node*> pathA, pathB;
    for (const ve::Node* n = a; n; n = n->getParent()) pathA.push_back(n);
    for (const ve::Node* n = b; n; n = n->getParent()) pathB.push_back(n);
    auto ia = pathA.rbegin(), ib = pathB.rbegin();
    while (ia + 1 != pathA.rend() && ib + 1 != pathB.rend() && *(ia + 1) == *(ib + 1)) ++ia, ++ib;
    if (ia + 1 == pathA.rend() || ib + 1 == pathB.rend()) return false;
    const auto& siblings = (*ia)->getChildren();
    const auto posA = std::find(siblings.begin(), siblings.end(), *(ia + 1));
    const auto posB = std::find(siblings.begin(), siblings.end(), *(ib + 1));
    return posA > posB;
}

void forget(const CDimLayer* dim) {
    auto& dims = liveDims();
    dims.erase(std::remove(dims.begin(), dims.end(), dim), dims.end());
}

}  // namespace

CDimLayer* CDimLayer::create(std::uint8_t opacity) {
    auto* dim = new CDimLayer();
    const ve::Size win = ve::Director::getInstance()->getWinSize();
    if (!dim->initWithColor(ve::Color4B(0, 0, 0, opacity), win.width, win.height)) {
        delete dim;
        return nullptr;
    }
    dim->setAnchorPoint(ve::Vec2(0, 0));
    dim->setPosition(0, 0);
    dim->autorelease();
    return dim;
}

void CDimLayer::onEnter() {
    ve::LayerColor::onEnter();
    liveDims().push_back(this);
}

// Also here: a veil freed without leaving the stage (a torn-down director) must not stay listed.
CDimLayer::~CDimLayer() { forget(this); }

void CDimLayer::onExit() {
    forget(this);
    ve::LayerColor::onExit();
}

bool CDimLayer::isShown() const {
    if (!isRunning() || !visibleUpToRoot(this)) return false;
    const ve::Node* root = rootOf(this);
    for (const CDimLayer* other : liveDims()) {
        if (other == this || rootOf(other) != root || !visibleUpToRoot(other)) continue;
        if (drawnAfter(other, this)) return false;
    }
    return true;
}

void CDimLayer::draw(ve::Renderer* renderer, const ve::AffineTransform& transform) {
    if (isShown()) ve::LayerColor::draw(renderer, transform);
}
