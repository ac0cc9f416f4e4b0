/*
 * Steps through the frames of a chosen movement and puts them on the owner's display sprite.
 * `play` resolves a name to an index, and `playWithIndex` resets the state and shows frame 0.
 * `advance` then adds scaled time and derives the frame from the total.
 */
#include "engine/render/ArmatureAnimation.h"

#include "engine/core/Log.h"
#include "engine/render/Armature.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace ve {

void ArmatureAnimation::playWithIndex(int index, int loop) {
    if (index < 0 || index >= int(movements_.size())) {
        log("Armature: \"%s\" has no animation %d", owner_->getArmatureName().c_str(), index);
        return;
    }
    current_ = index;
    loop_ = loop < 0 ? movements_[size_t(index)].loop : loop != 0;
    paused_ = false;
    finished_ = false;
    time_ = 0;
    show(0);
}

void ArmatureAnimation::play(const std::string& name, int loop) {
    for (size_t i = 0; i < movements_.size(); ++i)
        if (movements_[i].name == name) return playWithIndex(int(i), loop);
    log("Armature: \"%s\" has no animation \"%s\"", owner_->getArmatureName().c_str(), name.c_str());
}

// Only deselects the movement; the sprite keeps the last frame shown.
void ArmatureAnimation::stop() {
    current_ = -1;
    finished_ = false;
}

std::string ArmatureAnimation::getCurrentMovementID() const {
    return current_ >= 0 ? movements_[size_t(current_)].name : std::string();
}

void ArmatureAnimation::show(int frame) {
    frame_ = frame;
    const auto& m = movements_[size_t(current_)];
    if (frame >= 0 && frame < int(m.frames.size())) owner_->getDisplay()->setDisplayFrame(m.frames[size_t(frame)].get());
}

void ArmatureAnimation::advance(float dt) {
    if (!isPlaying()) return;
    const auto& m = movements_[size_t(current_)];
    int n = int(m.frames.size());
    // Such a movement stays on its current picture and does not become complete; this also avoids
    // dividing by zero.
    if (n == 0 || m.delay <= 0) return;
    time_ += dt * speed_;
    auto step = int(time_ / m.delay + 1e-4f);
    if (step >= n) {
        if (loop_) {
            // Removes whole loops but keeps the remainder. With 4 frames of 0.1 s and time 0.95,
            // step is 9: time drops by 0.8 to 0.15 and step becomes 1.
            time_ -= m.delay * float(n) * float(step / n);
            step %= n;
        } else {
            step = n - 1;
            finished_ = true;
        }
    }
    if (step != frame_) show(step);
}

}  // namespace ve
