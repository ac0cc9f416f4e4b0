/*
 * Acts as the phone's host: it makes a hidden window with its own GL ES 2 context, starts a Java
 * VM and binds the library's native entry point to the Java renderer class. The test then calls
 * the static Java method onSurfaceCreated, and the call comes back into nativeInit. Frames are
 * stepped by hand and read back from framebuffer 0 to see whether the engine drew into a context
 * it did not create. Set-up follows a strict order of context, VM, then native binding, and
 * tear-down releases what was made even if set-up stopped halfway.
 */
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <vector>

#include "../GameResourceScope.h"
#include "TestJavaVm.h"
#include "app/AppEntry.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/GLContextState.h"
#include "engine/render/GLRenderer.h"

// Declared here so that its address can be handed to RegisterNatives. The two jint parameters must
// agree with the "(II)V" signature used there.
extern "C" JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeInit(JNIEnv*, jobject, jint,
                                                                                  jint);

namespace {

constexpr int kWidth = 320, kHeight = 480;

// The host's side of a launch on a phone: a GL context of its own, made
// current before the Java renderer calls into the library.
class AppEntryJniTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this function early, but gtest still runs TearDown, which is why the
    // handles start as null and are tested before they are released.
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        ve::Audio::getInstance()->setBackend(nullptr);
        resources_.enter();
        ASSERT_EQ(ve::GLContextState::generation(), 0u) << "a GL context is already in use";

        // SDL reads the hints when video starts and the GL attributes when the window is created,
        // so each group must be set before that point.
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window_ = SDL_CreateWindow("host", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
        // As the engine's window does: video and the GL driver stay loaded for
        // the process, so the driver's one-off allocations are not unloaded as leaks.
        static const bool pinned = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        (void)pinned;

        ASSERT_NE(gametest::testVm(), nullptr);
        // No System.loadLibrary call takes place here to trigger JNI_OnLoad, so it is called
        // directly, before the helper is asked for an environment.
        ASSERT_EQ(JNI_OnLoad(gametest::testVm(), nullptr), JNI_VERSION_1_4);
        env_ = ve::JniHelper::getEnv();
        ASSERT_NE(env_, nullptr);
        // This is a local reference kept in a field. It stays usable because the same thread makes
        // the later calls, and TearDown deletes it.
        renderer_ = env_->FindClass("com/krv/vesmora/VesmoraRenderer");
        ASSERT_NE(renderer_, nullptr);
        // The library is linked into the test, not loaded by the VM: bind the
        // exported entry point by hand.
        const JNINativeMethod native = {
            const_cast<char*>("nativeInit"), const_cast<char*>("(II)V"),
            reinterpret_cast<void*>(&Java_com_krv_vesmora_VesmoraRenderer_nativeInit)};
        ASSERT_EQ(env_->RegisterNatives(renderer_, &native, 1), JNI_OK);
        surfaceCreated_ = env_->GetStaticMethodID(renderer_, "onSurfaceCreated", "(II)V");
        ASSERT_NE(surfaceCreated_, nullptr);
    }
    // The engine lets go of its scenes and renderer while the GL context still exists. The class
    // reference is deleted before the helper forgets the VM, and the context goes before the
    // window it was made for.
    void TearDown() override {
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        AppEntry::resetForTesting();
        if (renderer_) env_->DeleteLocalRef(renderer_);
        ve::JniHelper::setJavaVM(nullptr);
        if (context_) {
            SDL_GL_DeleteContext(context_);
            // Tells the engine that its GL names are void, so that the next set-up finds
            // generation 0 again.
            ve::GLContextState::contextDestroyed();
        }
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        resources_.restore();
    }
    void hostSurfaceCreated() {
        env_->CallStaticVoidMethod(renderer_, surfaceCreated_, kWidth, kHeight);
        // A Java exception does not unwind C++ code; it stays pending until asked for. A failure
        // here leaves only this helper, not the test that called it.
        ASSERT_FALSE(env_->ExceptionCheck());
    }
    // Pixels of the host's own framebuffer that are not the clear colour.
    int drawnPixels() {
        std::vector<unsigned char> px(size_t(kWidth) * kHeight * 4);
        // The engine may have left another framebuffer bound, and glReadPixels reads from the
        // bound one.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        // Each pixel takes four bytes. Any non-zero red, green or blue counts as drawn, which
        // works only because the test clears to black; alpha is ignored since the clear sets it to
        // opaque.
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] || px[i + 1] || px[i + 2]) ++n;
        return n;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    JNIEnv* env_ = nullptr;
    jclass renderer_ = nullptr;
    jmethodID surfaceCreated_ = nullptr;
    gametest::GameResourceScope resources_;
};

}  // namespace

TEST_F(AppEntryJniTest, FirstNativeInitDrawsIntoTheHostsContextLaterOnesKeepTheScene) {
    // Gives the host's surface a known black start, so that every pixel counted later was drawn by
    // the engine.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    hostSurfaceCreated();
    ASSERT_TRUE(AppEntry::isLaunched());
    ve::Director* director = ve::Director::getInstance();
    auto* renderer = dynamic_cast<ve::GLRenderer*>(director->getRenderer());
    ASSERT_NE(renderer, nullptr) << "the first native-init left the engine without a renderer";
    EXPECT_TRUE(renderer->isValid());
    EXPECT_EQ(director->getFrameSize().width, kWidth);
    EXPECT_EQ(director->getFrameSize().height, kHeight);

    // The launch itself draws nothing; pixels may appear only once the director steps.
    ASSERT_EQ(drawnPixels(), 0);
    director->step(1.0f / 60);
    director->step(1.0f / 60);
    ve::Scene* login = director->getRunningScene();
    ASSERT_NE(login, nullptr);
    EXPECT_GT(renderer->getLastFrameDrawCalls(), 0);
    // The surface has 320 * 480 = 153600 pixels, so more than 7680 of them, a twentieth, must have
    // changed. A few stray pixels are not enough.
    EXPECT_GT(drawnPixels(), kWidth * kHeight / 20) << "the frame never reached the host's surface";

    // The context was lost and re-created: same renderer, same scene.
    hostSurfaceCreated();
    // A scene set by the second init would become the running one in this step, so the comparison
    // below would notice it. The GL context itself stays the same throughout; only the host's call
    // is repeated.
    director->step(1.0f / 60);
    EXPECT_EQ(director->getRenderer(), renderer);
    EXPECT_EQ(director->getRunningScene(), login);
}
