/*
 * Routes each batch of touches first to targeted delegates, one touch at a time in ascending
 * priority, then hands the touches nobody swallowed to the standard delegates as one set. Each
 * registration is a heap record that the dispatcher owns, with a reference to the delegate if it
 * is a Ref. While dispatching_ is above 0, additions and removals are queued in pending_, and
 * removals also mark the record so that it hears nothing more. When the outermost dispatch ends,
 * applyPending() carries out the queue in order through the same apply functions that are used
 * directly at other times.
 */
#include "engine/core/TouchDispatcher.h"

#include <algorithm>

#include "engine/core/Ref.h"
#include "engine/core/StandardTouchDelegate.h"
#include "engine/core/TargetedTouchDelegate.h"
#include "engine/core/Touch.h"

namespace ve {

// Queued operations are dropped, not applied; then the records are freed and their references
// released.
TouchDispatcher::~TouchDispatcher() {
    pending_.clear();
    applyRemoveAll();
}

// During a dispatch the request only queues, so a new delegate first hears the next dispatch, and
// isRegistered() and the counts do not see it until then.
void TouchDispatcher::addTargetedDelegate(TargetedTouchDelegate* d, int priority, bool swallows) {
    if (!d) return;
    if (dispatching_) {
        pending_.push_back({Op::AddTargeted, d, priority, swallows});
        return;
    }
    applyAddTargeted(d, priority, swallows);
}

void TouchDispatcher::addStandardDelegate(StandardTouchDelegate* d, int priority) {
    if (!d) return;
    if (dispatching_) {
        pending_.push_back({Op::AddStandard, d, priority, false});
        return;
    }
    applyAddStandard(d, priority);
}

void TouchDispatcher::removeDelegate(TargetedTouchDelegate* d) {
    if (!d) return;
    if (dispatching_) {
        // Silenced at once, dropped after the dispatch.
        for (Targeted* h : targeted_)
            if (h->delegate == d) h->removed = true;
        // Queued even though the record is already marked, to keep the order of calls: remove
        // followed by add ends with a fresh record without the old claims, while add followed by
        // remove ends with none.
        pending_.push_back({Op::RemoveTargeted, d, 0, false});
        return;
    }
    applyRemoveTargeted(d);
}

void TouchDispatcher::removeDelegate(StandardTouchDelegate* d) {
    if (!d) return;
    if (dispatching_) {
        for (Standard* h : standard_)
            if (h->delegate == d) h->removed = true;
        pending_.push_back({Op::RemoveStandard, d, 0, false});
        return;
    }
    applyRemoveStandard(d);
}

void TouchDispatcher::removeAllDelegates() {
    if (dispatching_) {
        for (Targeted* h : targeted_) h->removed = true;
        for (Standard* h : standard_) h->removed = true;
        pending_.push_back({Op::RemoveAll, nullptr, 0, false});
        return;
    }
    applyRemoveAll();
}

// Goes through re-registration, so the swallow setting and the claimed touches survive. An unknown
// or removed delegate is ignored.
void TouchDispatcher::setPriority(int priority, TargetedTouchDelegate* d) {
    for (Targeted* h : targeted_) {
        if (h->delegate == d && !h->removed) {
            addTargetedDelegate(d, priority, h->swallows);
            // Must leave the loop here: outside a dispatch the call above has just rearranged the
            // list being walked.
            return;
        }
    }
}

bool TouchDispatcher::isRegistered(const TargetedTouchDelegate* d) const {
    return std::any_of(targeted_.begin(), targeted_.end(),
                       [&](const Targeted* h) { return h->delegate == d && !h->removed; });
}

bool TouchDispatcher::isRegistered(const StandardTouchDelegate* d) const {
    return std::any_of(standard_.begin(), standard_.end(),
                       [&](const Standard* h) { return h->delegate == d && !h->removed; });
}

size_t TouchDispatcher::getTargetedCount() const {
    return static_cast<size_t>(
        std::count_if(targeted_.begin(), targeted_.end(), [](const Targeted* h) { return !h->removed; }));
}

size_t TouchDispatcher::getStandardCount() const {
    return static_cast<size_t>(
        std::count_if(standard_.begin(), standard_.end(), [](const Standard* h) { return !h->removed; }));
}

void TouchDispatcher::applyAddTargeted(TargetedTouchDelegate* d, int priority, bool swallows) {
    Ref* ref = nullptr;
    std::vector<Touch*> claimed;
    auto it = std::find_if(targeted_.begin(), targeted_.end(), [&](Targeted* h) { return h->delegate == d; });
    if (it != targeted_.end()) {
        // Re-registration: keep its reference and claims, move it to its new place.
        Targeted* h = *it;
        // Taken out before the search, so that its old position does not count. Even with an
        // unchanged priority it moves behind its equals.
        targeted_.erase(it);
        h->priority = priority;
        h->swallows = swallows;
        h->removed = false;
        auto pos = std::upper_bound(targeted_.begin(), targeted_.end(), priority,
                                    [](int p, const Targeted* x) { return p < x->priority; });
        targeted_.insert(pos, h);
        return;
    }
    // Succeeds only if the delegate's class also derives from Ref. Other delegates are not kept
    // alive, so their owner must remove them before destroying them.
    ref = dynamic_cast<Ref*>(d);
    if (ref) ref->retain();
    auto* h = new Targeted{d, ref, priority, swallows, false, std::move(claimed)};
    // upper_bound keeps the list ascending with ties in order of arrival: into 1, 5, 5 a new 5
    // goes last and a 3 goes between 1 and the first 5.
    auto pos = std::upper_bound(targeted_.begin(), targeted_.end(), priority,
                                [](int p, const Targeted* x) { return p < x->priority; });
    targeted_.insert(pos, h);
}

// Follows the same rules as the targeted version: one record for each delegate, a new place on
// re-registration, and a reference only for delegates that are a Ref.
void TouchDispatcher::applyAddStandard(StandardTouchDelegate* d, int priority) {
    auto it = std::find_if(standard_.begin(), standard_.end(), [&](Standard* h) { return h->delegate == d; });
    if (it != standard_.end()) {
        Standard* h = *it;
        standard_.erase(it);
        h->priority = priority;
        h->removed = false;
        auto pos = std::upper_bound(standard_.begin(), standard_.end(), priority,
                                    [](int p, const Standard* x) { return p < x->priority; });
        standard_.insert(pos, h);
        return;
    }
    Ref* ref = dynamic_cast<Ref*>(d);
    if (ref) ref->retain();
    auto* h = new Standard{d, ref, priority, false};
    auto pos = std::upper_bound(standard_.begin(), standard_.end(), priority,
                                [](int p, const Standard* x) { return p < x->priority; });
    standard_.insert(pos, h);
}

void TouchDispatcher::applyRemoveTargeted(TargetedTouchDelegate* d) {
    auto it = std::find_if(targeted_.begin(), targeted_.end(), [&](Targeted* h) { return h->delegate == d; });
    if (it == targeted_.end()) return;
    Targeted* h = *it;
    targeted_.erase(it);
    Ref* ref = h->ref;
    delete h;
    // Released after the record is gone, because this may destroy the delegate, and a destructor
    // that calls removeDelegate() must find nothing left to remove.
    if (ref) ref->release();
}

void TouchDispatcher::applyRemoveStandard(StandardTouchDelegate* d) {
    auto it = std::find_if(standard_.begin(), standard_.end(), [&](Standard* h) { return h->delegate == d; });
    if (it == standard_.end()) return;
    Standard* h = *it;
    standard_.erase(it);
    Ref* ref = h->ref;
    delete h;
    if (ref) ref->release();
}

// Collects the references and empties both lists before releasing any, so destructors that call
// back see an empty dispatcher. An object registered in both lists appears twice here, matching
// its two retains.
void TouchDispatcher::applyRemoveAll() {
    std::vector<Ref*> refs;
    for (Targeted* h : targeted_) {
        if (h->ref) refs.push_back(h->ref);
        delete h;
    }
    for (Standard* h : standard_) {
        if (h->ref) refs.push_back(h->ref);
        delete h;
    }
    targeted_.clear();
    standard_.clear();
    for (Ref* r : refs) r->release();
}

void TouchDispatcher::applyPending() {
    // Ops queued by the handlers themselves may queue more; take them in order.
    while (!pending_.empty()) {
        std::vector<Op> ops;
        ops.swap(pending_);
        for (const Op& op : ops) {
            // The kind says which delegate type the stored pointer came from. The cast must name
            // that same type, since an object with both bases has a different address for each.
            switch (op.kind) {
                case Op::AddTargeted:
                    applyAddTargeted(static_cast<TargetedTouchDelegate*>(op.delegate), op.priority,
                                     op.swallows);
                    break;
                case Op::AddStandard:
                    applyAddStandard(static_cast<StandardTouchDelegate*>(op.delegate), op.priority);
                    break;
                case Op::RemoveTargeted:
                    applyRemoveTargeted(static_cast<TargetedTouchDelegate*>(op.delegate));
                    break;
                case Op::RemoveStandard:
                    applyRemoveStandard(static_cast<StandardTouchDelegate*>(op.delegate));
                    break;
                case Op::RemoveAll:
                    applyRemoveAll();
                    break;
            }
        }
    }
}

void TouchDispatcher::touchesBegan(const std::vector<Touch*>& t) {
    dispatch(Phase::Began, t);
}
void TouchDispatcher::touchesMoved(const std::vector<Touch*>& t) {
    dispatch(Phase::Moved, t);
}
void TouchDispatcher::touchesEnded(const std::vector<Touch*>& t) {
    dispatch(Phase::Ended, t);
}
void TouchDispatcher::touchesCancelled(const std::vector<Touch*>& t) {
    dispatch(Phase::Cancelled, t);
}

void TouchDispatcher::dispatch(Phase phase, const std::vector<Touch*>& touches) {
    if (!enabled_ || touches.empty()) return;
    // A counter, not a flag, because a handler may start another dispatch from inside this one.
    ++dispatching_;
    // Handler records stay valid through the dispatch: removals only mark them.
    std::vector<Targeted*> handlers = targeted_;
    // These references last until the function returns, after applyPending(). A delegate removed
    // and added again during the dispatch therefore survives the moment between the two
    // operations, even if the dispatcher held its last other reference.
    std::vector<RefPtr<Ref>> keep;
    keep.reserve(handlers.size());
    for (Targeted* h : handlers)
        if (h->ref) keep.emplace_back(h->ref);

    std::vector<Touch*> unswallowed;
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (Targeted* h : handlers) {
            // An earlier handler, or this one on an earlier touch, may have removed it since the
            // copy was made.
            if (h->removed) continue;
            bool claimed = false;
            if (phase == Phase::Began) {
                // A handler that removes itself inside onTouchBegan gets no claim even if it
                // returns true, and the touch goes on to the next handler.
                if (h->delegate->onTouchBegan(touch) && !h->removed) {
                    h->claimed.push_back(touch);
                    claimed = true;
                }
            } else {
                // Later phases reach only the handlers that claimed this very Touch object; the
                // comparison is by pointer.
                auto it = std::find(h->claimed.begin(), h->claimed.end(), touch);
                if (it == h->claimed.end()) continue;
                claimed = true;
                // The claim goes before the callback, while the iterator is certainly valid: a
                // nested dispatch in the handler could change the claimed list. Moves keep the
                // claim.
                if (phase != Phase::Moved) h->claimed.erase(it);
                switch (phase) {
                    case Phase::Moved:
                        h->delegate->onTouchMoved(touch);
                        break;
                    case Phase::Ended:
                        h->delegate->onTouchEnded(touch);
                        break;
                    default:
                        h->delegate->onTouchCancelled(touch);
                        break;
                }
            }
            // Claiming alone does not stop a touch. If A at priority 0 claims and swallows, B at
            // priority 1 and the standard delegates miss it; if A claims without swallowing, B is
            // asked too and both may hold the touch.
            if (claimed && h->swallows) {
                swallowed = true;
                break;
            }
        }
        // Decided afresh in each phase: once a swallowing claimer is removed, the rest of its
        // touch can reach the standard delegates.
        if (!swallowed) unswallowed.push_back(touch);
    }

    // Each standard delegate gets a single call with the whole remaining set, and none when every
    // touch was swallowed.
    if (!unswallowed.empty() && !standard_.empty()) {
        std::vector<Standard*> handlersStd = standard_;
        std::vector<RefPtr<Ref>> keepStd;
        for (Standard* h : handlersStd)
            if (h->ref) keepStd.emplace_back(h->ref);
        for (Standard* h : handlersStd) {
            if (h->removed) continue;
            switch (phase) {
                case Phase::Began:
                    h->delegate->onTouchesBegan(unswallowed);
                    break;
                case Phase::Moved:
                    h->delegate->onTouchesMoved(unswallowed);
                    break;
                case Phase::Ended:
                    h->delegate->onTouchesEnded(unswallowed);
                    break;
                case Phase::Cancelled:
                    h->delegate->onTouchesCancelled(unswallowed);
                    break;
            }
        }
    }

    // A finished touch is forgotten everywhere (a claimer that a re-prioritised
    // swallower hid must not match a later touch at the same address).
    if (phase == Phase::Ended || phase == Phase::Cancelled) {
        for (Targeted* h : targeted_)
            for (Touch* touch : touches) std::erase(h->claimed, touch);
    }
    --dispatching_;
    // Only the outermost dispatch applies the queue, since the outer loops still hold pointers to
    // records that a removal would free.
    if (!dispatching_) applyPending();
}

}  // namespace ve
