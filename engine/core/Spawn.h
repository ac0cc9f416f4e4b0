/*
 * Declares an interval action over a list of finite-time actions, which it starts, updates and
 * stops as a group, with a list of finished flags beside them.
 */
#pragma once

#include <vector>

#include "engine/core/ActionInterval.h"

namespace ve {

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    // Packs its arguments into a vector and forwards to the other create(), so each must convert
    // to FiniteTimeAction*.
    template <class... A>
    static Spawn* create(FiniteTimeAction* first, A*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Spawn() override;
    bool init(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<FiniteTimeAction*> actions_;
    std::vector<bool> finished_;
};

}  // namespace ve
