#pragma once

#include <vector>

#include "engine/core/ActionInterval.h"

namespace ve {

// Runs its actions one after another; the time of a frame left over when one
// ends goes to the next, so the sequence ends at the sum of the durations.
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Sequence* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Sequence() override;
    bool init(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> actions_;
    std::vector<double> ends_;  // cumulative end time of each action
    size_t current_ = 0;        // first action not yet finished
    bool currentStarted_ = false;
};

}  // namespace ve
