/*
 * Draws a stencil node into a mask and then the node's own subtree through it. The stencil is not
 * a child, so each lifecycle call and the visit are passed on to it by hand. It is retained for as
 * long as it is set.
 */
#include "engine/render/ClippingNode.h"

#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"

namespace ve {

ClippingNode* ClippingNode::create() { return createAutoreleased<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil) { return createAutoreleased<ClippingNode>(stencil); }

bool ClippingNode::init(Node* stencil) {
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    if (stencil_) stencil_->release();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == stencil_) return;
    if (stencil) stencil->retain();
    if (stencil_) {
        // The old stencil leaves the stage before its reference is dropped, since the release may
        // destroy it.
        if (isRunning()) stencil_->onExit();
        stencil_->release();
    }
    stencil_ = stencil;
    if (stencil_ && isRunning()) stencil_->onEnter();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_) stencil_->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (stencil_) stencil_->onEnterTransitionDidFinish();
}

void ClippingNode::onExit() {
    if (stencil_) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!isVisible()) return;
    GLRenderer* gl = drawutil::gl(renderer);
    if (!stencil_ || !gl) {
        Node::visit(renderer, parentTransform);
        return;
    }
    // `Node::visit` applies this node's transform itself, but the stencil needs it combined
    // beforehand.
    AffineTransform world = parentTransform.concat(getNodeToParentTransform());
    // If no stencil pass can begin, the children are drawn unclipped and `endStencil` is not
    // called.
    if (!gl->beginStencil(alphaThreshold_, inverted_)) {
        Node::visit(renderer, parentTransform);
        return;
    }
    // The order is fixed: mask first, then the switch to clipped content, then the children, then
    // the end of the pass.
    stencil_->visit(renderer, world);
    gl->beginClippedContent();
    Node::visit(renderer, parentTransform);
    gl->endStencil();
}

}  // namespace ve
