#include "app/AppEntry.h"

#include <jni.h>

#include "app/AppDelegate.h"
#include "engine/core/Director.h"
#include "engine/core/NotificationCenter.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/GLContextState.h"

namespace {
AppDelegate* g_delegate = nullptr;
}

void AppEntry::nativeInit(int width, int height) {
    if (!g_delegate) {
        ve::Director::getInstance()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        g_delegate = new AppDelegate();  // lives with the process, like the host
        g_delegate->applicationDidFinishLaunching();
        return;
    }
    // GL names of the old context are void; textures and programs re-upload
    // lazily when they next draw.
    ve::GLContextState::contextCreated();
    ve::NotificationCenter::getInstance()->postNotification(kComeToForegroundEvent, nullptr);
}

bool AppEntry::isLaunched() {
    return g_delegate != nullptr;
}

void AppEntry::resetForTesting() {
    delete g_delegate;
    g_delegate = nullptr;
}

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    ve::JniHelper::setJavaVM(vm);
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeInit(JNIEnv*, jobject, jint width,
                                                                       jint height) {
    AppEntry::nativeInit(width, height);
}

}  // extern "C"
