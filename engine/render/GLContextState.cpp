/*
 * Numbers GL contexts from a counter that contextDestroyed leaves alone, so the next context gets
 * a new number.
 */
#include "engine/render/GLContextState.h"

namespace ve {

namespace {
unsigned g_current = 0;
unsigned g_counter = 0;
}  // namespace

unsigned GLContextState::generation() { return g_current; }

unsigned GLContextState::contextCreated() {
    g_current = ++g_counter;
    return g_current;
}

void GLContextState::contextDestroyed() { g_current = 0; }

}  // namespace ve
