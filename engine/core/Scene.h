#pragma once

#include "engine/core/Node.h"

namespace ve {

// The root of a running tree: anchor (0, 0) at (0, 0), the design size.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

}  // namespace ve
