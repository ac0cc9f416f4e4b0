#pragma once

#include <string>

#include "engine/platform/HostBridge.h"

namespace ve {

// Calls the Java host class: static playVideo(String) and static String getMyUUID().
// A missing class or method logs a line; playVideo then does nothing and
// getDeviceId gives "".
class JniHostBridge : public HostBridge {
public:
    explicit JniHostBridge(std::string className = "com/krv/vesmora/Vesmora");
    void playVideo(const std::string& path) override;
    std::string getDeviceId() override;

private:
    std::string className_;
};

}  // namespace ve
