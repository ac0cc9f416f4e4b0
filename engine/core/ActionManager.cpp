/*
 * Runs each node's actions from one entry per target, reached through a map for lookup and a
 * vector for frame order. The entry holds a reference to its target and to each action in it.
 * While update() runs, removals only null their slots and emptied entries stay, so the indexes of
 * its loops remain valid; the clean-up follows after the loops. Outside a frame, removals take
 * effect in the lists at once. Callbacks can re-enter the manager, so slots are checked again
 * after calls into an action.
 */
#include "engine/core/ActionManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Action.h"
#include "engine/core/Node.h"

namespace ve {

// live counts the non-null slots, so every place that nulls or erases a slot must lower it too. An
// entry with live at 0 is due for deletion.
struct ActionManager::Entry {
    Node* target = nullptr;
    std::vector<Action*> actions;  // null slots while a frame runs
    size_t live = 0;
    bool paused = false;
};

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = byTarget_.find(target);
    return it == byTarget_.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* e = find(target);
    if (!e) {
        e = new Entry;
        e->target = target;
        // The paused argument counts only for a target's first action. A target that already has
        // an entry keeps its current state.
        e->paused = paused;
        target->retain();
        byTarget_.emplace(target, e);
        entries_.push_back(e);
    }
    // Adding an action already in this target's list does nothing: it is neither retained twice
    // nor restarted.
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;
    action->retain();
    e->actions.push_back(action);
    ++e->live;
    action->startWithTarget(target);
}

// A removed action is stopped at once, also from inside its own step: a
// sequence stopped by its own callback runs nothing after it.
void ActionManager::removeAt(Entry* e, size_t i) {
    Action* a = e->actions[i];
    if (!a) return;
    RefPtr<Action> keep(a);
    a->stop();
    // During a frame, stop() may lead to a nested removal of the same action. That call has
    // already done the count and the release, which must not happen twice.
    if (e->actions[i] != a) return;
    --e->live;
    if (updating_) {
        e->actions[i] = nullptr;
    } else {
        e->actions.erase(e->actions.begin() + static_cast<std::ptrdiff_t>(i));
    }
    a->release();
    dropIfEmpty(e);
}

void ActionManager::dropIfEmpty(Entry* e) {
    if (updating_ || e->live > 0) return;
    byTarget_.erase(e->target);
    entries_.erase(std::find(entries_.begin(), entries_.end(), e));
    // The target is read before its entry is deleted, and released last because this may destroy
    // the node.
    Node* target = e->target;
    delete e;
    target->release();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // Uses the original target because stop() clears the current one. For an action that was never
    // started this is null, which find() never matches, since addAction refuses null targets.
    Node* target = action->getOriginalTarget();
    Entry* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i] == action) {
            removeAt(e, i);
            return;
        }
    }
}

// Removes only the first match in the order of adding; others with the same tag keep running.
void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* e = find(target);
    if (!e) return;
    for (size_t i = 0; i < e->actions.size(); ++i) {
        if (e->actions[i] && e->actions[i]->getTag() == tag) {
            removeAt(e, i);
            return;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    RefPtr<Node> keep(target);
    std::vector<Action*> gone;
    // Empties all slots before stopping anything, so a stop() that calls back finds none of these
    // actions still listed. Their references are kept until the end.
    for (auto& a : e->actions) {
        if (a) gone.push_back(a);
        a = nullptr;
    }
    e->live = 0;
    if (!updating_) e->actions.clear();
    for (Action* a : gone) a->stop();
    dropIfEmpty(e);
    for (Action* a : gone) a->release();
}

void ActionManager::removeAllActions() {
    // Copies the targets first, because removing their actions also erases from entries_.
    std::vector<Node*> targets;
    for (Entry* e : entries_) targets.push_back(e->target);
    for (Node* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* e = find(target);
    if (!e) return nullptr;
    for (Action* a : e->actions)
        if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = find(target);
    return e ? e->live : 0;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
    // Negative, NaN and infinite steps become 0. The comparison is negated because NaN fails every
    // comparison. The frame still runs, so an action can finish in it.
    if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
    if (updating_) return;  // no re-entrant frames
    updating_ = true;
    // Actions and targets added during the frame start at the next one.
    size_t nEntries = entries_.size();
    for (size_t i = 0; i < nEntries; ++i) {
        Entry* e = entries_[i];
        size_t nActions = e->actions.size();
        // The pause flag is read before each action, so a callback that pauses its own target also
        // holds back that target's remaining actions in this frame.
        for (size_t j = 0; j < nActions && !e->paused; ++j) {
            Action* a = e->actions[j];
            if (!a) continue;
            RefPtr<Action> keep(a);
            a->step(dt);
            // step() may have removed the action, and so may stop() below. Only a slot that still
            // holds it is counted down and released.
            if (e->actions[j] == a && a->isDone()) {
                a->stop();
                if (e->actions[j] == a) {
                    e->actions[j] = nullptr;
                    --e->live;
                    a->release();
                }
            }
        }
    }
    updating_ = false;

    // Drop finished slots and emptied targets; releasing may destroy nodes, so do it last.
    std::vector<Node*> released;
    std::erase_if(entries_, [&](Entry* e) {
        std::erase(e->actions, nullptr);
        if (e->live > 0) return false;
        byTarget_.erase(e->target);
        released.push_back(e->target);
        delete e;
        return true;
    });
    for (Node* n : released) n->release();
}

}  // namespace ve
