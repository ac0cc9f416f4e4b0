#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace ve {

class Action;
class Node;

// Steps the running actions of every node. Retains each action and its target
// while the action runs; a finished or removed action is stopped and released.
// Removing actions (or the node) from inside an action's callback is safe, and
// actions added during a frame start stepping at the next one.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts `action` on `target`; paused actions wait until resumeTarget.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    void update(float dt);

private:
    struct Entry;
    Entry* find(const Node* target) const;
    void removeAt(Entry* e, size_t i);
    void dropIfEmpty(Entry* e);

    std::unordered_map<const Node*, Entry*> byTarget_;
    std::vector<Entry*> entries_;  // order of first action; null slots compacted after a frame
    bool updating_ = false;
};

}  // namespace ve
