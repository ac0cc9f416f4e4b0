#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ve {

class Ref;
class Touch;
class TargetedTouchDelegate;
class StandardTouchDelegate;

// Routes touches to handlers. Targeted handlers are asked about a new touch in
// ascending priority, equal priorities in registration order; one that claims
// it gets its later events, and a claiming handler that swallows hides the
// touch from every handler after it. Standard handlers then get the touches
// nobody swallowed, as sets. Handlers added or removed during a dispatch take
// effect after it, except that a removed handler gets nothing more at once.
// A handler that is a Ref is retained while registered.
class TouchDispatcher {
public:
    TouchDispatcher() = default;
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    // Adding a registered handler again updates its priority and swallow flag
    // (it then counts as registered last among its priority).
    void addTargetedDelegate(TargetedTouchDelegate* d, int priority, bool swallowsTouches);
    void addStandardDelegate(StandardTouchDelegate* d, int priority);
    // Removing a handler that is not registered does nothing.
    void removeDelegate(TargetedTouchDelegate* d);
    void removeDelegate(StandardTouchDelegate* d);
    void removeAllDelegates();
    void setPriority(int priority, TargetedTouchDelegate* d);
    bool isRegistered(const TargetedTouchDelegate* d) const;
    bool isRegistered(const StandardTouchDelegate* d) const;
    size_t getTargetedCount() const;
    size_t getStandardCount() const;

    void setDispatchEvents(bool on) { enabled_ = on; }
    bool isDispatchEvents() const { return enabled_; }
    bool isDispatching() const { return dispatching_ > 0; }

    void touchesBegan(const std::vector<Touch*>& touches);
    void touchesMoved(const std::vector<Touch*>& touches);
    void touchesEnded(const std::vector<Touch*>& touches);
    void touchesCancelled(const std::vector<Touch*>& touches);

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    struct Targeted {
        TargetedTouchDelegate* delegate;
        Ref* ref;
        int priority;
        bool swallows;
        bool removed;
        std::vector<Touch*> claimed;
    };
    struct Standard {
        StandardTouchDelegate* delegate;
        Ref* ref;
        int priority;
        bool removed;
    };
    struct Op {
        enum Kind { AddTargeted, AddStandard, RemoveTargeted, RemoveStandard, RemoveAll } kind;
        void* delegate;
        int priority;
        bool swallows;
    };

    void dispatch(Phase phase, const std::vector<Touch*>& touches);
    void applyAddTargeted(TargetedTouchDelegate* d, int priority, bool swallows);
    void applyAddStandard(StandardTouchDelegate* d, int priority);
    void applyRemoveTargeted(TargetedTouchDelegate* d);
    void applyRemoveStandard(StandardTouchDelegate* d);
    void applyRemoveAll();
    void applyPending();

    std::vector<Targeted*> targeted_;  // sorted by priority, stable
    std::vector<Standard*> standard_;
    std::vector<Op> pending_;
    int dispatching_ = 0;
    bool enabled_ = true;
};

}  // namespace ve
