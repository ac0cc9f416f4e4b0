#pragma once

#include "engine/core/ActionInterval.h"
#include "engine/core/Ref.h"
#include "engine/render/Animation.h"
#include "engine/render/SpriteFrame.h"

namespace ve {


// Runs an Animation on a Sprite: frame i shows during [i, i+1) x delay of each
// loop; the last frame stays at the end (or the original frame comes back when
// the animation asks for it). Lasts frames x delay x loops.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    bool init(Animation* animation);
    ~Animate() override;

    Animation* getAnimation() const { return animation_.get(); }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    // Index of the frame shown last, -1 before the first.
    int getCurrentFrameIndex() const { return current_; }

private:
    RefPtr<Animation> animation_;
    RefPtr<SpriteFrame> original_;
    int current_ = -1;
};

}  // namespace ve
