#pragma once

#include "engine/core/ActionInterval.h"

namespace ve {

// Runs its action `times` times back to back (restarting it from the target's
// state at each round); a frame that spans several rounds completes each of them.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;
    bool init(FiniteTimeAction* action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    FiniteTimeAction* getInnerAction() const { return inner_; }

private:
    FiniteTimeAction* inner_ = nullptr;
    unsigned times_ = 0;
    unsigned done_ = 0;  // rounds completed
    bool innerRunning_ = false;
};

}  // namespace ve
