#pragma once

#include "engine/core/ActionInterval.h"

namespace ve {

// Restarts its action whenever it ends, carrying the frame's leftover time into
// the next round. Never done; stop it or its node.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    bool init(ActionInterval* action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    ActionInterval* getInnerAction() const { return inner_; }

private:
    ActionInterval* inner_ = nullptr;
};

}  // namespace ve
