#pragma once

#include <jni.h>

#include <string>

namespace javatest {

// Starts the process's one JVM with these compiled classes on its class path; nullptr when it fails.
inline JavaVM* startTestJvm(const char* classFolder) {
    std::string cp = std::string("-Djava.class.path=") + classFolder;
    JavaVMOption opts[2];
    opts[0].optionString = const_cast<char*>(cp.c_str());
    opts[1].optionString = const_cast<char*>("-Xrs");  // leave process signals to us
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = opts;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* created = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return created;
}

}  // namespace javatest
