/*
 * Keeps an unowned global pointer to the current delegate; destroying an older delegate leaves a
 * newer one registered.
 */
#include "engine/core/ApplicationDelegate.h"

namespace ve {

namespace {
ApplicationDelegate* g_current = nullptr;
}

ApplicationDelegate::ApplicationDelegate() {
    g_current = this;
}

ApplicationDelegate::~ApplicationDelegate() {
    if (g_current == this) g_current = nullptr;
}

ApplicationDelegate* ApplicationDelegate::getInstance() {
    return g_current;
}

}  // namespace ve
