/*
 * Holds the one bridge of the process. Installing another destroys the previous one, so don't keep
 * old pointers; installing null brings back the desktop default.
 */
#include "engine/platform/HostBridge.h"

#include "engine/platform/DesktopHostBridge.h"

namespace ve {
namespace {
std::unique_ptr<HostBridge>& slot() {
    static auto* bridge = new std::unique_ptr<HostBridge>();
    return *bridge;
}
}  // namespace

HostBridge* HostBridge::getInstance() {
    auto& b = slot();
    if (!b) b = std::make_unique<DesktopHostBridge>();
    return b.get();
}

void HostBridge::setInstance(std::unique_ptr<HostBridge> bridge) { slot() = std::move(bridge); }

}  // namespace ve
