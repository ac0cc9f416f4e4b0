#pragma once

#include <jni.h>

#include <string>

namespace gametest {

// One VM per process, with the test host classes on its class path.
inline JavaVM* testVm() {
    static JavaVM* vm = [] {
        std::string cp = std::string("-Djava.class.path=") + VESMORA_TEST_HOST_CLASSES;
        JavaVMOption opts[2];
        opts[0].optionString = const_cast<char*>(cp.c_str());
        opts[1].optionString = const_cast<char*>("-Xrs");
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = opts;
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) != JNI_OK)
            return static_cast<JavaVM*>(nullptr);
        return created;
    }();
    return vm;
}

}  // namespace gametest
