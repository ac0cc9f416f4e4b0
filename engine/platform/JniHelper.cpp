/*
 * Keeps the process-wide Java VM pointer and hands native threads a JNI environment from it.
 * setJavaVM has to run before getEnv: besides storing the pointer it creates the thread key whose
 * destructor detaches the threads getEnv attached. Method lookups go through getEnv, and a failed
 * lookup clears the pending Java exception so that the caller can go on using JNI.
 */
#include "engine/platform/JniHelper.h"

#include <pthread.h>

#include <atomic>

#include "engine/core/Log.h"

namespace ve {
namespace {

std::atomic<JavaVM*> g_vm{nullptr};
pthread_key_t g_detachKey;
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;

// Destructor of the thread key. pthreads runs it at thread exit only where the slot is non-null,
// and getEnv fills the slot only on threads it attached itself, so threads that Java owns stay
// attached.
void detachThread(void*) {
    if (JavaVM* vm = g_vm.load()) vm->DetachCurrentThread();
}

void makeKey() { pthread_key_create(&g_detachKey, detachThread); }

}  // namespace

void JniHelper::setJavaVM(JavaVM* vm) {
    g_vm = vm;
    pthread_once(&g_keyOnce, makeKey);
}

JavaVM* JniHelper::getJavaVM() { return g_vm; }

JNIEnv* JniHelper::getEnv() {
    JavaVM* vm = g_vm;
    if (!vm) {
        log("JniHelper: no Java VM");
        return nullptr;
    }
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) {
        log("JniHelper: cannot get the JNI environment (%d)", static_cast<int>(rc));
        return nullptr;
    }
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) {
        log("JniHelper: cannot attach the thread to the Java VM");
        return nullptr;
    }
    // Threads we attached detach themselves on exit.
    pthread_setspecific(g_detachKey, env);
    return env;
}

bool JniHelper::clearException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return false;
    jthrowable ex = env->ExceptionOccurred();
    // Cleared before the lookups below, since most JNI calls are not allowed while an exception is
    // pending; ex still refers to the throwable.
    env->ExceptionClear();
    std::string text = "unknown";
    if (ex) {
        jclass throwable = env->FindClass("java/lang/Throwable");
        jmethodID toString = throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
        if (toString) {
            auto s = static_cast<jstring>(env->CallObjectMethod(ex, toString));
            // toString may throw as well; the text then stays "unknown" and the second exception
            // is dropped.
            if (!env->ExceptionCheck()) text = jstring2string(env, s);
            env->ExceptionClear();
            if (s) env->DeleteLocalRef(s);
        }
        env->ExceptionClear();
        if (throwable) env->DeleteLocalRef(throwable);
        env->DeleteLocalRef(ex);
    }
    log("JniHelper: Java exception: %s", text.c_str());
    return true;
}

bool JniHelper::getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature) {
    info = JniMethodInfo{};
    if (!className || !methodName || !signature) return false;
    JNIEnv* env = getEnv();
    if (!env) return false;
    jclass cls = env->FindClass(className);
    if (!cls) {
        env->ExceptionClear();
        log("JniHelper: class %s not found", className);
        return false;
    }
    jmethodID mid = env->GetStaticMethodID(cls, methodName, signature);
    if (!mid) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        log("JniHelper: static method %s.%s%s not found", className, methodName, signature);
        return false;
    }
    // Filled in only once both lookups have succeeded, so after a false return info is empty and
    // holds no reference to release.
    info.env = env;
    info.classID = cls;
    info.methodID = mid;
    return true;
}

std::string JniHelper::jstring2string(JNIEnv* env, jstring s) {
    if (!env || !s) return {};
    // Modified UTF-8 equals UTF-8 outside NUL and supplementary characters, which ids and paths avoid.
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (!chars) return {};
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}

}  // namespace ve
