/*
 * Maps an action's progress from 0 to 1 onto the frames of an Animation and sets the resulting
 * frame on the target sprite. Targets that are not sprites are left alone.
 */
#include "engine/render/Animate.h"

#include <cmath>

#include "engine/render/Animation.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace ve {

Animate* Animate::create(Animation* animation) { return createAutoreleased<Animate>(animation); }

bool Animate::init(Animation* animation) {
    if (!animation) return false;
    animation_ = animation;
    // A loop count of 0 plays once. The length is fixed here, while `update` reads the frame list
    // afresh.
    return initWithDuration(animation->getDuration() * float(std::max(1u, animation->getLoops())));
}

Animate::~Animate() = default;

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = -1;
    auto* sprite = dynamic_cast<Sprite*>(target);
    original_ = (sprite && animation_->getRestoreOriginalFrame()) ? sprite->getDisplayFrame() : nullptr;
}

void Animate::update(float t) {
    auto* sprite = dynamic_cast<Sprite*>(target_);
    const auto& frames = animation_->getFrames();
    if (!sprite || frames.empty()) return;
    size_t n = frames.size();
    size_t total = n * std::max(1u, animation_->getLoops());
    // With 4 frames and 2 loops, t = 0.625 gives step 5, so index 1. The small addition keeps
    // rounding from landing one step short; t = 1 gives 8, clamped to 7.
    auto step = size_t(std::floor(double(t) * double(total) + 1e-6));
    if (step >= total) step = total - 1;
    int index = int(step % n);
    if (index != current_) {
        sprite->setDisplayFrame(frames[size_t(index)].get());
        current_ = index;
    }
}

void Animate::stop() {
    // `original_` is null unless the animation asked for restoring when the action started.
    if (original_)
        if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setDisplayFrame(original_.get());
    ActionInterval::stop();
}

}  // namespace ve
