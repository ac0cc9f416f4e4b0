#include "app/AppEntry.h"

#include <jni.h>

#include "app/AppDelegate.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/NotificationCenter.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/GLContextState.h"
#include "engine/render/GLRenderer.h"

namespace {
AppDelegate* g_delegate = nullptr;
ve::GLRenderer* g_surface = nullptr;  // draws into the host's surface
}  // namespace

void AppEntry::nativeInit(int width, int height) {
    if (!g_delegate) {
        ve::Director::getInstance()->setFrameSize(static_cast<float>(width), static_cast<float>(height));
        // The host made its GL context current before this call: the renderer
        // draws into that context's surface.
        ve::GLContextState::contextCreated();
        g_surface = new ve::GLRenderer(width, height);  // lives with the process, like the host
        if (!g_surface->isValid()) {
            ve::log("AppEntry: no usable GL context; the game runs without drawing");
            delete g_surface;
            g_surface = nullptr;
        }
        g_delegate = new AppDelegate(g_surface);
        g_delegate->applicationDidFinishLaunching();
        return;
    }
    // GL names of the old context are void: the renderer makes its own again at
    // its next frame, and textures decode and upload again as they draw.
    ve::GLContextState::contextCreated();
    ve::NotificationCenter::getInstance()->postNotification(kComeToForegroundEvent, nullptr);
}

bool AppEntry::isLaunched() {
    return g_delegate != nullptr;
}

void AppEntry::resetForTesting() {
    delete g_delegate;
    g_delegate = nullptr;
    if (g_surface && ve::Director::getInstance()->getRenderer() == g_surface)
        ve::Director::getInstance()->setRenderer(nullptr);
    delete g_surface;
    g_surface = nullptr;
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
