#pragma once

#include "engine/core/FiniteTimeAction.h"

namespace ve {

// An action that runs over a duration. The first frame after the action starts
// already counts its dt; the action ends on the frame where its elapsed time
// reaches the duration (within a microsecond per second, against float dt
// rounding) and then gets update(1) exactly. Subclasses implement update(t).
class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float duration);

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    double getElapsed() const { return elapsed_; }

    // True when `elapsed` reaches `duration` within the engine's time tolerance.
    static bool reached(double elapsed, double duration);

protected:
    double elapsed_ = 0;
};

}  // namespace ve
