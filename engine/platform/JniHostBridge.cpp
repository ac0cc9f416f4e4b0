/*
 * Forwards two requests to static methods of the Java host class, looking the method up anew on
 * each call and releasing the local references before returning.
 */
#include "engine/platform/JniHostBridge.h"

#include "engine/platform/JniHelper.h"

namespace ve {

JniHostBridge::JniHostBridge(std::string className) : className_(std::move(className)) {}

void JniHostBridge::playVideo(const std::string& path) {
    JniMethodInfo mi;
    if (!JniHelper::getStaticMethodInfo(mi, className_.c_str(), "playVideo", "(Ljava/lang/String;)V")) return;
    jstring jpath = mi.env->NewStringUTF(path.c_str());
    if (jpath) {
        mi.env->CallStaticVoidMethod(mi.classID, mi.methodID, jpath);
        mi.env->DeleteLocalRef(jpath);
    }
    // Also reached when NewStringUTF failed, which leaves an exception pending in the same way.
    JniHelper::clearException(mi.env);
    mi.env->DeleteLocalRef(mi.classID);
}

std::string JniHostBridge::getDeviceId() {
    JniMethodInfo mi;
    if (!JniHelper::getStaticMethodInfo(mi, className_.c_str(), "getMyUUID", "()Ljava/lang/String;")) return {};
    auto js = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID));
    std::string id;
    // The exception is checked first because the result of a call that threw must not be read; id
    // then stays empty.
    if (!JniHelper::clearException(mi.env)) id = JniHelper::jstring2string(mi.env, js);
    if (js) mi.env->DeleteLocalRef(js);
    mi.env->DeleteLocalRef(mi.classID);
    return id;
}

}  // namespace ve
