// The bridge's calls into the Java host (builds with VESMORA_JNI).
#include <jni.h>

#include "app/PlatformBridge.h"
#include "engine/platform/JniHelper.h"

namespace platform_bridge {

bool hasJavaVM() { return ve::JniHelper::getJavaVM() != nullptr; }

// True means the Java method was found, not that the video plays: a Java exception is cleared and
// still returns true.
bool playVideoWithClass(const char* className, const std::string& fullPath) {
    if (!ve::JniHelper::getJavaVM()) return false;
    ve::JniMethodInfo mi;
    if (!ve::JniHelper::getStaticMethodInfo(mi, className, "playVideo", "(Ljava/lang/String;)V"))
        return false;
    // NewStringUTF gives null when memory runs out and leaves an exception pending; the call is
    // then skipped and the exception cleared below.
    jstring jpath = mi.env->NewStringUTF(fullPath.c_str());
    if (jpath) {
        mi.env->CallStaticVoidMethod(mi.classID, mi.methodID, jpath);
        mi.env->DeleteLocalRef(jpath);
    }
    ve::JniHelper::clearException(mi.env);
    // The class is a local reference that the lookup leaves to its caller to release.
    mi.env->DeleteLocalRef(mi.classID);
    return true;
}

bool getGUIDWithClass(const char* className, std::string& guid) {
    guid.clear();
    if (!ve::JniHelper::getJavaVM()) return false;
    ve::JniMethodInfo mi;
    if (!ve::JniHelper::getStaticMethodInfo(mi, className, "getMyUUID", "()Ljava/lang/String;")) return false;
    auto js = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID));
    // The string is read only if the call threw nothing; otherwise guid stays empty, though the
    // result is still true.
    if (!ve::JniHelper::clearException(mi.env)) guid = ve::JniHelper::jstring2string(mi.env, js);
    if (js) mi.env->DeleteLocalRef(js);
    mi.env->DeleteLocalRef(mi.classID);
    return true;
}

}  // namespace platform_bridge
