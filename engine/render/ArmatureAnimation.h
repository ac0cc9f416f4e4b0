/*
 * Holds the playback state of one armature: the movement list, the selected index, the time and
 * the flags. Starting a movement clears the paused and finished flags, and a movement that does
 * not loop sets the latter on its last frame. The owner supplies the time through `advance`.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/SpriteFrame.h"

namespace ve {

class Armature;

// The player of an armature's named animations ("movements").
class ArmatureAnimation : public Ref {
public:
    struct Movement {
        std::string name;
        float delay = 0.1f;  // seconds per frame
        bool loop = true;
        std::vector<RefPtr<SpriteFrame>> frames;
    };

    explicit ArmatureAnimation(Armature* owner) : owner_(owner) {}

    // loop: -1 = the movement's own setting, 0 = once, 1 = looped.
    void playWithIndex(int index, int loop = -1);
    void play(const std::string& name, int loop = -1);
    // Does not mark the movement complete: `isComplete` is false afterwards.
    void stop();
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPlaying() const { return current_ >= 0 && !paused_ && !finished_; }
    bool isComplete() const { return finished_; }
    int getMovementCount() const { return int(movements_.size()); }
    int getCurrentMovementIndex() const { return current_; }
    std::string getCurrentMovementID() const;
    int getCurrentFrameIndex() const { return frame_; }
    void setSpeedScale(float s) { speed_ = s; }

    // Driven by the armature's update.
    void advance(float dt);
    // Taken by value, so the caller's list stays untouched while the copy is moved in.
    void setMovements(std::vector<Movement> m) { movements_ = std::move(m); }
    const std::vector<Movement>& getMovements() const { return movements_; }

private:
    void show(int frame);
    // Not retained: the armature already holds a reference to this player, and one back would keep
    // both alive.
    Armature* owner_;
    std::vector<Movement> movements_;
    // `current_` is an index into `movements_`, with -1 for none selected.
    int current_ = -1, frame_ = 0;
    bool loop_ = true, paused_ = false, finished_ = false;
    // `time_` is in seconds after scaling by `speed_`; for a looped movement it wraps at each
    // loop's end.
    float time_ = 0, speed_ = 1;
};

}  // namespace ve
