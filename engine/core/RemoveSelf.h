#pragma once

#include "engine/core/ActionInstant.h"

namespace ve {

// Removes the node running it from its parent (with cleanup by default).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    bool init(bool cleanup) {
        cleanup_ = cleanup;
        return true;
    }
    void update(float t) override;

private:
    bool cleanup_ = true;
};

}  // namespace ve
