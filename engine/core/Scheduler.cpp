/*
 * Drives callbacks by target: update() runs updates_ in priority order, then walks entries_ for
 * timers. One Entry per target, found through byTarget_, holds its timers, its single update, its
 * pause flag and one reference to the target. While updating_ is set, removals only mark and new
 * updates queue, so the positions being walked stay valid. The outermost update() then calls
 * compact(), which merges the additions and frees what was marked.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ActionInterval.h"
#include "engine/core/Ref.h"

namespace ve {

struct Scheduler::Timer {
    Callback<float> cb;
    double interval = 0;
    double delay = 0;
    double elapsed = 0;
    unsigned repeat = kRepeatForever;
    unsigned fired = 0;
    // True until the first fire when a delay was given; after that the interval applies.
    bool useDelay = false;
    bool removed = false;
};

struct Scheduler::Entry {
    Ref* target = nullptr;
    bool paused = false;
    std::vector<Timer*> timers;
    // Timers not marked removed. The entry may go only when this is 0 and hasUpdate is false.
    size_t liveTimers = 0;
    bool hasUpdate = false;
    // Stays set after the update is unscheduled, because the stale slot remains in updates_ until
    // compaction.
    bool inUpdates = false;
    int priority = 0;
    Callback<float> updateCb;
    size_t slot = 0;  // index in entries_
};

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    unscheduleAll();
}

Scheduler::Entry* Scheduler::find(const Ref* target) const {
    auto it = byTarget_.find(target);
    return it == byTarget_.end() ? nullptr : it->second;
}

// `paused` counts only for a new entry; a known target keeps its current state. The retain is
// paired with the release in releaseIfEmpty().
Scheduler::Entry* Scheduler::findOrAdd(Ref* target, bool paused) {
    if (Entry* e = find(target)) return e;
    auto* e = new Entry;
    e->target = target;
    e->paused = paused;
    e->slot = entries_.size();
    target->retain();
    entries_.push_back(e);
    byTarget_.emplace(target, e);
    return e;
}

void Scheduler::schedule(const Callback<float>& cb, Ref* target, float interval, unsigned repeat, float delay,
                         bool paused) {
    if (!target || !cb) return;
    // Written as !(x > 0) so that NaN also becomes 0, along with negative and infinite values.
    if (!(interval > 0) || !std::isfinite(interval)) interval = 0;
    if (!(delay > 0) || !std::isfinite(delay)) delay = 0;
    Entry* e = findOrAdd(target, paused);
    // A live timer is changed in place and keeps its elapsed time. One marked removed is passed
    // over, so a key unscheduled earlier in the frame gets a fresh timer starting from 0.
    for (Timer* t : e->timers) {
        if (!t->removed && t->cb.getKey() == cb.getKey()) {
            t->cb = cb;
            t->interval = interval;
            t->repeat = repeat;
            t->fired = 0;
            t->delay = delay;
            t->useDelay = delay > 0;
            return;
        }
    }
    auto* t = new Timer;
    t->cb = cb;
    t->interval = interval;
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = delay > 0;
    e->timers.push_back(t);
    ++e->liveTimers;
}

void Scheduler::unschedule(const CallbackKey& key, Ref* target) {
    Entry* e = find(target);
    if (!e) return;
    for (Timer* t : e->timers) {
        if (!t->removed && t->cb.getKey() == key) {
            t->removed = true;
            --e->liveTimers;
            break;
        }
    }
    releaseIfEmpty(e);
}

bool Scheduler::isScheduled(const CallbackKey& key, const Ref* target) const {
    Entry* e = find(target);
    if (!e) return false;
    return std::any_of(e->timers.begin(), e->timers.end(),
                       [&](const Timer* t) { return !t->removed && t->cb.getKey() == key; });
}

void Scheduler::scheduleUpdate(const Callback<float>& cb, Ref* target, int priority, bool paused) {
    if (!target || !cb) return;
    Entry* e = findOrAdd(target, paused);
    e->updateCb = cb;
    // The callback has already been replaced, so the same priority keeps its place among its
    // equals.
    if (e->hasUpdate && e->priority == priority) return;
    if (e->inUpdates) {
        auto it = std::find(updates_.begin(), updates_.end(), e);
        // Blanked, not erased: update() may be walking this list by index.
        if (it != updates_.end()) *it = nullptr;
    }
    e->hasUpdate = true;
    e->priority = priority;
    e->inUpdates = true;
    if (updating_) {
        // Inserting now would shift the list being walked.
        updatesToAdd_.push_back(e);
        // Without this, compact() might not run after the frame and the addition would stay
        // queued.
        dirty_ = true;
        return;
    }
    insertUpdate(e);
}

void Scheduler::insertUpdate(Entry* e) {
    // Null slots keep their place; skip them when looking for the insertion point.
    auto it = std::find_if(updates_.begin(), updates_.end(),
                           [&](const Entry* u) { return u && u->priority > e->priority; });
    // Lands behind equal priorities: with 0, 0, 5 in the list, a new 0 goes just before the 5.
    updates_.insert(it, e);
}

void Scheduler::unscheduleUpdate(Ref* target) {
    Entry* e = find(target);
    if (!e || !e->hasUpdate) return;
    e->hasUpdate = false;
    releaseIfEmpty(e);
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    Entry* e = find(target);
    if (!e) return;
    for (Timer* t : e->timers) t->removed = true;
    e->liveTimers = 0;
    e->hasUpdate = false;
    releaseIfEmpty(e);
}

void Scheduler::unscheduleAll() {
    std::vector<Entry*> all = entries_;
    for (Entry* e : all)
        if (e) unscheduleAllForTarget(e->target);
}

// Outside a frame an empty entry goes at once; during a frame at its end.
void Scheduler::releaseIfEmpty(Entry* e) {
    // The entry or one of its timers may be in use further up the stack, so freeing waits for
    // compact().
    if (updating_) {
        dirty_ = true;
        return;
    }
    std::erase_if(e->timers, [](Timer* t) {
        if (!t->removed) return false;
        delete t;
        return true;
    });
    if (e->liveTimers > 0 || e->hasUpdate) return;
    if (e->inUpdates) {
        auto it = std::find(updates_.begin(), updates_.end(), e);
        if (it != updates_.end()) *it = nullptr;
    }
    byTarget_.erase(e->target);
    entries_[e->slot] = nullptr;
    dirty_ = true;
    Ref* target = e->target;
    delete e;
    // Last, because this may destroy the target; a destructor that calls back into the scheduler
    // must no longer find the entry.
    target->release();
}

void Scheduler::compact() {
    dirty_ = false;
    std::vector<Entry*> toAdd;
    toAdd.swap(updatesToAdd_);
    for (Entry* e : toAdd)
        if (e->hasUpdate && std::find(updates_.begin(), updates_.end(), e) == updates_.end()) insertUpdate(e);
    std::vector<Entry*> snapshot = entries_;
    for (Entry* e : snapshot)
        if (e) releaseIfEmpty(e);
    std::erase(entries_, nullptr);
    // releaseIfEmpty() blanks entries_ by slot, so the indexes must follow the compaction.
    for (size_t i = 0; i < entries_.size(); ++i) entries_[i]->slot = i;
    std::erase_if(updates_, [](Entry* e) {
        if (!e) return true;
        if (!e->hasUpdate) {
            e->inUpdates = false;
            return true;
        }
        return false;
    });
    // Cleared again because releaseIfEmpty() sets it for the slots just squeezed out.
    dirty_ = false;
}

void Scheduler::pauseTarget(Ref* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void Scheduler::resumeTarget(Ref* target) {
    if (Entry* e = find(target)) e->paused = false;
}

bool Scheduler::isTargetPaused(const Ref* target) const {
    Entry* e = find(target);
    return e && e->paused;
}

void Scheduler::update(float dt) {
    // A bad dt becomes 0 and does not skip the frame: updates and timers with interval 0 still
    // run.
    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
    dt *= timeScale_;
    bool outer = !updating_;
    updating_ = true;

    size_t nUpdates = updates_.size();
    for (size_t i = 0; i < nUpdates; ++i) {
        Entry* e = updates_[i];
        if (!e || !e->hasUpdate || e->paused) continue;
        // A copy, since the callback may reschedule its own target and overwrite updateCb while
        // running.
        Callback<float> cb = e->updateCb;
        cb(dt);
    }

    // Counted before any timer fires, so targets added by the timer callbacks wait for the next
    // frame; nTimers does the same within a target.
    size_t nEntries = entries_.size();
    for (size_t i = 0; i < nEntries; ++i) {
        Entry* e = entries_[i];
        if (!e || e->paused || e->liveTimers == 0) continue;
        size_t nTimers = e->timers.size();
        for (size_t j = 0; j < nTimers; ++j) {
            Timer* t = e->timers[j];
            if (t->removed || e->paused) continue;
            t->elapsed += dt;
            double due = t->useDelay ? t->delay : t->interval;
            if (due > 0 && !ActionInterval::reached(t->elapsed, due)) continue;
            double fireDt = t->elapsed;
            // The excess is handed over in fireDt, not carried on: with interval 0.25 and frames
            // of 0.1, the timer fires on the third frame with 0.3 and starts again from 0.
            t->elapsed = 0;
            t->useDelay = false;
            ++t->fired;
            // `repeat` counts the fires after the first: with repeat 2, fired reaches 3 on the
            // third fire, 3 > 2, and the timer ends.
            bool last = t->repeat != kRepeatForever && t->fired > t->repeat;
            Callback<float> cb = t->cb;
            if (last) {
                // Marked before the callback runs, so a callback that schedules the same key again
                // gets a new timer and does not revive this one.
                t->removed = true;
                --e->liveTimers;
                dirty_ = true;
            }
            cb(static_cast<float>(fireDt));
        }
    }

    // An update() called from a callback leaves the cleanup to the outer one, which is still
    // walking the lists.
    if (outer) {
        updating_ = false;
        if (dirty_) compact();
    }
}

size_t Scheduler::getTimerCount() const {
    size_t n = 0;
    for (const Entry* e : entries_)
        if (e) n += e->liveTimers;
    return n;
}

}  // namespace ve
