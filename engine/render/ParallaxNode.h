#pragma once

#include <vector>

#include "engine/core/Node.h"

namespace ve {

// Children that move by their own ratio of this node's movement: a child with
// ratio (rx, ry) and offset o sits at o + (rx - 1, ry - 1) * position in this
// node's space, so in the parent's space it is at o + ratio * position.
class ParallaxNode : public Node {
public:
    static ParallaxNode* create();

    using Node::addChild;
    void addChild(Node* child, int zOrder, const Vec2& ratio, const Vec2& offset);
    // Children added without a ratio move with the node (ratio 1, offset as placed).
    void addChild(Node* child, int zOrder, int tag) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override;

    void setPosition(const Vec2& p) override;
    using Node::setPosition;

private:
    struct Entry {
        Node* child;
        Vec2 ratio, offset;
    };
    void place(const Entry& e);
    std::vector<Entry> entries_;
};

}  // namespace ve
