#pragma once

#include <cstdint>

#include "engine/core/Node.h"

namespace ve {
class Label;
}

// A gold or diamond figure of the top bar, shown in the coin format.
class CCoinLabel : public ve::Node {
public:
    static CCoinLabel* create(int64_t value, int fontSize);
    using ve::Node::init;
    virtual bool init(int64_t value, int fontSize);

    // Shows the new value at once (no counting animation).
    void setValue(int64_t value);
    int64_t getValue() const { return m_nValue; }
    ve::Label* getLabel() const { return m_pLabel; }

private:
    int64_t m_nValue = 0;
    ve::Label* m_pLabel = nullptr;
};
