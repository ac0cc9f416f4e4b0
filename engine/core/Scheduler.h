#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Callback.h"

namespace ve {

class Ref;

// Timers and per-frame updates, keyed by target. A timer fires when the time
// accumulated since its last fire reaches its interval and receives that
// accumulated time as dt (at most one fire per frame); interval 0 fires every
// frame. Scheduling a key that is already scheduled on the target changes its
// interval, repeat and delay and keeps its accumulated time. Targets are
// retained while they have a timer or an update. Timers added during a frame
// start counting at the next frame.
class Scheduler {
public:
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // `repeat` extra fires after the first (kRepeatForever: no end); the first
    // fire waits for `delay` when delay > 0, otherwise for `interval`.
    void schedule(const Callback<float>& cb, Ref* target, float interval, unsigned repeat, float delay,
                  bool paused);
    void schedule(const Callback<float>& cb, Ref* target, float interval, bool paused) {
        schedule(cb, target, interval, kRepeatForever, 0, paused);
    }
    // Unknown keys or targets are ignored.
    void unschedule(const CallbackKey& key, Ref* target);
    bool isScheduled(const CallbackKey& key, const Ref* target) const;

    // `cb` every frame, before the timers; lower priority first, ties in order of scheduling.
    // A target has at most one update; scheduling it again changes its priority.
    void scheduleUpdate(const Callback<float>& cb, Ref* target, int priority, bool paused);
    void unscheduleUpdate(Ref* target);

    void unscheduleAllForTarget(Ref* target);
    void unscheduleAll();

    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(const Ref* target) const;

    void setTimeScale(float s) { timeScale_ = s; }
    float getTimeScale() const { return timeScale_; }

    // Runs updates, then timers.
    void update(float dt);

    size_t getTimerCount() const;

private:
    struct Timer;
    struct Entry;
    Entry* find(const Ref* target) const;
    Entry* findOrAdd(Ref* target, bool paused);
    void releaseIfEmpty(Entry* e);
    void compact();
    void insertUpdate(Entry* e);

    std::unordered_map<const Ref*, Entry*> byTarget_;
    std::vector<Entry*> entries_;       // scheduling order; null slots are compacted after a frame
    std::vector<Entry*> updates_;       // sorted by priority
    std::vector<Entry*> updatesToAdd_;  // scheduled during a frame, merged after it
    bool updating_ = false;
    bool dirty_ = false;
    float timeScale_ = 1;
};

}  // namespace ve
