#pragma once

namespace ve {

// Which GL context is live. GL names made in one context mean nothing in the
// next, so objects holding them compare generations before use.
class GLContextState {
public:
    // 0 while no context is current.
    static unsigned generation();
    static unsigned contextCreated();
    static void contextDestroyed();
};

}  // namespace ve
