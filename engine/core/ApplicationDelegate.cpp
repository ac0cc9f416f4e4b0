#include "engine/core/ApplicationDelegate.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ve {

namespace {
ApplicationDelegate* g_current = nullptr;
}

ApplicationDelegate::ApplicationDelegate() {
    g_current = this;
#ifdef __GLIBC__
    // Decoded pictures and the GL driver's texture stores are the large blocks:
    // always mapped on their own, they go back to the system when freed. glibc's
    // sliding threshold would otherwise move them into arenas after the first
    // free, where the holes they leave stay resident.
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}

ApplicationDelegate::~ApplicationDelegate() {
    if (g_current == this) g_current = nullptr;
}

ApplicationDelegate* ApplicationDelegate::getInstance() {
    return g_current;
}

}  // namespace ve
