// The bridge of a build without a Java host (VESMORA_JNI=OFF): the engine's host bridge answers.
#include "app/PlatformBridge.h"

namespace platform_bridge {

bool hasJavaVM() { return false; }
bool playVideoWithClass(const char*, const std::string&) { return false; }
bool getGUIDWithClass(const char*, std::string& guid) {
    guid.clear();
    return false;
}

}  // namespace platform_bridge
