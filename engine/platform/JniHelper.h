#pragma once

#include <jni.h>

#include <string>

namespace ve {

struct JniMethodInfo {
    JNIEnv* env = nullptr;
    jclass classID = nullptr;  // a local reference: DeleteLocalRef it when done
    jmethodID methodID = nullptr;
};

// The Java VM of the process and lookups into it. The host's JNI_OnLoad (or a
// test that starts a VM) hands the VM over with setJavaVM.
class JniHelper {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();

    // The calling thread's env, attaching the thread first when needed (it is
    // detached again when the thread ends). nullptr without a VM.
    static JNIEnv* getEnv();

    // Finds a static method, e.g. ("com/krv/vesmora/Vesmora", "getMyUUID",
    // "()Ljava/lang/String;"). False, with a log line and any Java exception
    // cleared, when the class or method does not exist.
    static bool getStaticMethodInfo(JniMethodInfo& info, const char* className, const char* methodName,
                                    const char* signature);

    // UTF-8 text of a Java string; "" for null.
    static std::string jstring2string(JNIEnv* env, jstring s);
    // Logs and clears a pending Java exception; true if there was one.
    static bool clearException(JNIEnv* env);
};

}  // namespace ve
