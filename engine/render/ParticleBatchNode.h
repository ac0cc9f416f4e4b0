#pragma once

#include <string>

#include "engine/core/Node.h"

namespace ve {

class ParticleSystem;
class Texture;

// Holds particle systems that share one texture so they draw as one batch.
// Systems added take the batch's texture; particles beyond the capacity are
// not emitted.
class ParticleBatchNode : public Node {
public:
    static ParticleBatchNode* create(const std::string& imageFile, unsigned capacity = 500);
    static ParticleBatchNode* createWithTexture(Texture* texture, unsigned capacity = 500);
    ~ParticleBatchNode() override;
    bool init() override { return true; }
    bool initWithTexture(Texture* texture, unsigned capacity);

    using Node::addChild;
    // Non-particle children are refused with a log line.
    void addChild(Node* child, int zOrder, int tag) override;
    unsigned getCapacity() const { return capacity_; }
    Texture* getTexture() const { return texture_; }

private:
    void shareCapacity();
    Texture* texture_ = nullptr;
    unsigned capacity_ = 500;
};

}  // namespace ve
