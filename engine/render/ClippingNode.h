#pragma once

#include "engine/core/Node.h"

namespace ve {

// Shows its children only where its stencil node draws (or only where it does
// not, when inverted), using the GL stencil buffer. With an alpha threshold
// below 1 the stencil's pixels whose alpha is at or under it do not count.
// Without a stencil the children draw unclipped.
class ClippingNode : public Node {
public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    ~ClippingNode() override;
    bool init() override { return true; }
    bool init(Node* stencil);

    // Retained; it shares this node's transform and stage but is not a child.
    void setStencil(Node* stencil);
    Node* getStencil() const { return stencil_; }
    // 1 (default) draws the stencil's whole geometry.
    void setAlphaThreshold(float t) { alphaThreshold_ = t; }
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setInverted(bool inverted) { inverted_ = inverted; }
    bool isInverted() const { return inverted_; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

private:
    Node* stencil_ = nullptr;
    float alphaThreshold_ = 1.0f;
    bool inverted_ = false;
};

}  // namespace ve
