/*
 * Groups particle systems under one texture and one particle budget. Adding a system gives it the
 * batch's texture, if there is one, and then divides the budget again.
 */
#include "engine/render/ParticleBatchNode.h"

#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

ParticleBatchNode* ParticleBatchNode::create(const std::string& imageFile, unsigned capacity) {
    return createWithTexture(TextureCache::getInstance()->addImage(imageFile), capacity);
}

ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture* texture, unsigned capacity) {
    auto* b = new ParticleBatchNode();
    b->initWithTexture(texture, capacity);
    b->autorelease();
    return b;
}

ParticleBatchNode::~ParticleBatchNode() {
    if (texture_) texture_->release();
}

bool ParticleBatchNode::initWithTexture(Texture* texture, unsigned capacity) {
    texture_ = texture;
    if (texture_) texture_->retain();
    capacity_ = capacity;
    return true;
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag) {
    auto* ps = dynamic_cast<ParticleSystem*>(child);
    if (!ps) {
        log("ParticleBatchNode: only particle systems can be added");
        return;
    }
    if (texture_) ps->setTexture(texture_);
    Node::addChild(child, zOrder, tag);
    shareCapacity();
}

// Children are served in list order. With a capacity of 500, two systems wanting 300 each get 300
// and 200, and a third gets 0. The comparison before the subtraction keeps the unsigned value from
// wrapping.
void ParticleBatchNode::shareCapacity() {
    unsigned used = 0;
    for (Node* n : getChildren()) {
        // The unchecked cast relies on addChild() refusing other node types.
        auto* ps = static_cast<ParticleSystem*>(n);
        unsigned want = std::min(ps->getTotalParticles(), capacity_ > used ? capacity_ - used : 0);
        ps->setTotalParticles(want);
        used += want;
    }
}

}  // namespace ve
