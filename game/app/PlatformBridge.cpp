/*
 * Plays a video and reads the device identifier through static methods of a Java class, or through
 * the desktop host when there is no Java VM. The Platform_ functions choose the route, and the
 * functions in the namespace do the path and JNI work. The presence of the VM alone decides: a
 * failed Java call does not fall back to the desktop host.
 */
#include "app/PlatformBridge.h"

#include <jni.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/JniHelper.h"

namespace platform_bridge {

// Only the file name of the path survives: "a/b/clip.mp4" becomes the writable folder plus
// "clip.mp4", while "a/b/" has an empty last segment and gives "".
std::string videoPathInWritableFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    return ve::FileUtils::getInstance()->getWritablePath() + name;
}

bool playVideoWithClass(const char* className, const std::string& fullPath) {
    if (!ve::JniHelper::getJavaVM()) return false;
    ve::JniMethodInfo mi;
    if (!ve::JniHelper::getStaticMethodInfo(mi, className, "playVideo", "(Ljava/lang/String;)V"))
        return false;
    jstring jpath = mi.env->NewStringUTF(fullPath.c_str());
    if (jpath) {
        mi.env->CallStaticVoidMethod(mi.classID, mi.methodID, jpath);
        mi.env->DeleteLocalRef(jpath);
    }
    // Either a failed string creation or the Java method itself can leave an exception pending,
    // and ordinary JNI calls are not allowed until it is cleared.
    ve::JniHelper::clearException(mi.env);
    mi.env->DeleteLocalRef(mi.classID);
    // True means the method was found and not that playback began, since an exception was cleared
    // just above.
    return true;
}

bool getGUIDWithClass(const char* className, std::string& guid) {
    guid.clear();
    if (!ve::JniHelper::getJavaVM()) return false;
    ve::JniMethodInfo mi;
    if (!ve::JniHelper::getStaticMethodInfo(mi, className, "getMyUUID", "()Ljava/lang/String;")) return false;
    auto js = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID));
    // The result is converted only if nothing was thrown; otherwise guid keeps the empty text set
    // at the start, though the function still returns true.
    if (!ve::JniHelper::clearException(mi.env)) guid = ve::JniHelper::jstring2string(mi.env, js);
    if (js) mi.env->DeleteLocalRef(js);
    mi.env->DeleteLocalRef(mi.classID);
    return true;
}

}  // namespace platform_bridge

void Platform_PlayVideo(const char* path) {
    std::string full = platform_bridge::videoPathInWritableFolder(path ? path : "");
    if (full.empty()) {
        ve::log("Platform_PlayVideo: refused a path without a file name");
        return;
    }
    if (ve::JniHelper::getJavaVM()) {
        platform_bridge::playVideoWithClass(kVesmoraHostClass, full);
        return;
    }
    ve::HostBridge::getInstance()->playVideo(full);
}

std::string Platform_GetGUID() {
    if (ve::JniHelper::getJavaVM()) {
        std::string guid;
        platform_bridge::getGUIDWithClass(kVesmoraHostClass, guid);
        return guid;
    }
    return ve::HostBridge::getInstance()->getDeviceId();
}
