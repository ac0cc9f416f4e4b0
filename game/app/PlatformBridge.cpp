/*
 * Sends the two host calls to the Java activity when a Java VM is present and to the engine's host
 * bridge otherwise, deciding anew on each call.
 */
#include "app/PlatformBridge.h"

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"

namespace platform_bridge {

// "a/b/clip.mp4" gives the writable path plus "clip.mp4", while "a/b/" gives "". The name is
// appended directly, so the writable path has to end in its own separator.
std::string videoPathInWritableFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    return ve::FileUtils::getInstance()->getWritablePath() + name;
}

}  // namespace platform_bridge

void Platform_PlayVideo(const char* path) {
    std::string full = platform_bridge::videoPathInWritableFolder(path ? path : "");
    if (full.empty()) {
        ve::log("Platform_PlayVideo: refused a path without a file name");
        return;
    }
    if (platform_bridge::hasJavaVM()) {
        platform_bridge::playVideoWithClass(kVesmoraHostClass, full);
        return;
    }
    ve::HostBridge::getInstance()->playVideo(full);
}

std::string Platform_GetGUID() {
    if (platform_bridge::hasJavaVM()) {
        std::string guid;
        // The result can be ignored because a failed call leaves guid empty.
        platform_bridge::getGUIDWithClass(kVesmoraHostClass, guid);
        return guid;
    }
    return ve::HostBridge::getInstance()->getDeviceId();
}
