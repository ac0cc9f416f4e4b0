/*
 * Keeps children at positions computed from this node's own position, a ratio and an offset. An
 * entry is recorded per accepted child, and setPosition() places them all again.
 */
#include "engine/render/ParallaxNode.h"

#include <algorithm>

namespace ve {

ParallaxNode* ParallaxNode::create() { return createAutoreleased<ParallaxNode>(); }

// With position 100, ratio 0.5 and offset 10 the child sits at 10 - 50 = -40, which is 60 in the
// parent's space.
void ParallaxNode::place(const Entry& e) {
    Vec2 p = getPosition();
    e.child->setPosition(e.offset.x + p.x * (e.ratio.x - 1), e.offset.y + p.y * (e.ratio.y - 1));
}

void ParallaxNode::addChild(Node* child, int zOrder, const Vec2& ratio, const Vec2& offset) {
    if (!child || child->getParent()) {
        Node::addChild(child, zOrder, child ? child->getTag() : kInvalidTag);  // logs the misuse
        return;
    }
    Node::addChild(child, zOrder, child->getTag());
    // If the base class refused the child, no entry is kept for it.
    if (child->getParent() != this) return;
    entries_.push_back({child, ratio, offset});
    place(entries_.back());
}

void ParallaxNode::addChild(Node* child, int zOrder, int tag) {
    if (!child || child->getParent()) {
        Node::addChild(child, zOrder, tag);
        return;
    }
    Vec2 offset = child->getPosition();
    Node::addChild(child, zOrder, tag);
    if (child->getParent() != this) return;
    entries_.push_back({child, {1, 1}, offset});
    place(entries_.back());
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
    // Entries hold plain pointers, so they go before the base class lets go of the child.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [child](const Entry& e) { return e.child == child; }),
                   entries_.end());
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildren(bool cleanup) {
    entries_.clear();
    Node::removeAllChildren(cleanup);
}

void ParallaxNode::setPosition(const Vec2& p) {
    Node::setPosition(p);
    for (const auto& e : entries_) place(e);
}

}  // namespace ve
