/*
 * Forwards calls from the Android host's Java renderer class into the engine. A JNI function
 * passes each event to a static AndroidHostEntry method, which gives frames and touches to the
 * Director and the background or foreground switch to the ApplicationDelegate. Nothing here keeps
 * state or changes threads, so the engine runs on whichever thread Java calls from.
 */
#include "engine/platform/AndroidHostEntry.h"

#include <jni.h>

#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Director.h"

namespace ve {

void AndroidHostEntry::renderFrame() { Director::getInstance()->mainLoop(); }

void AndroidHostEntry::touch(TouchPhase phase, int id, float x, float y) {
    Director* director = Director::getInstance();
    const std::vector<int> ids{id};
    // The Director is given design coordinates, not window pixels, so the conversion has to happen
    // here, before any handler sees the point.
    const std::vector<Vec2> points{director->convertToDesign(Vec2(x, y))};
    switch (phase) {
        case TouchPhase::Began: director->handleTouchesBegin(ids, points); break;
        case TouchPhase::Moved: director->handleTouchesMove(ids, points); break;
        case TouchPhase::Ended: director->handleTouchesEnd(ids, points); break;
        case TouchPhase::Cancelled: director->handleTouchesCancel(ids, points); break;
    }
}

void AndroidHostEntry::pause() {
    // getInstance may give null, in which case the switch to the background is dropped without an
    // error.
    if (ApplicationDelegate* app = ApplicationDelegate::getInstance()) app->applicationDidEnterBackground();
}

void AndroidHostEntry::resume() {
    if (ApplicationDelegate* app = ApplicationDelegate::getInstance()) app->applicationWillEnterForeground();
}

}  // namespace ve

extern "C" {

using ve::AndroidHostEntry;
using Phase = ve::AndroidHostEntry::TouchPhase;

// The exported name spells out package, class and method, here
// com.krv.vesmora.VesmoraRenderer.nativeRender, and the Java VM finds the function by it. Renaming
// either side alone makes the Java call fail. The jclass parameter is what a static native method
// receives.
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeRender(JNIEnv*, jclass) {
    AndroidHostEntry::renderFrame();
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x,
                                                                               jfloat y) {
    AndroidHostEntry::touch(Phase::Began, id, x, y);
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesMove(JNIEnv*, jclass, jint id, jfloat x,
                                                                              jfloat y) {
    AndroidHostEntry::touch(Phase::Moved, id, x, y);
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x,
                                                                             jfloat y) {
    AndroidHostEntry::touch(Phase::Ended, id, x, y);
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesCancel(JNIEnv*, jclass, jint id,
                                                                                jfloat x, jfloat y) {
    AndroidHostEntry::touch(Phase::Cancelled, id, x, y);
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeOnPause(JNIEnv*, jclass) {
    AndroidHostEntry::pause();
}
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeOnResume(JNIEnv*, jclass) {
    AndroidHostEntry::resume();
}

}  // extern "C"
