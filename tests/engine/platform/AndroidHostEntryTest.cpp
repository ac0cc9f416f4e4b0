/*
 * Calls the native functions of the Android host directly, without a Java VM, and checks their
 * effect on the engine. Touches go in as window pixels and must reach a dispatcher handler as
 * design points with the same pointer ID. A render call must advance the director by one frame,
 * and pause and resume must reach the application delegate.
 */
#include <gtest/gtest.h>

#include <jni.h>

#include <string>
#include <vector>

#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Ref.h"
#include "engine/core/TargetedTouchDelegate.h"
#include "engine/core/Touch.h"
#include "engine/core/TouchDispatcher.h"
#include "engine/platform/AndroidHostEntry.h"

extern "C" {
// Declared here so that the test can call them as plain functions. C linkage matches by name
// alone, so these parameter lists have to be kept in step with the definitions by hand.
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeRender(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint, jfloat, jfloat);
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesMove(JNIEnv*, jclass, jint, jfloat, jfloat);
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint, jfloat, jfloat);
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeOnPause(JNIEnv*, jclass);
JNIEXPORT void JNICALL Java_com_krv_vesmora_VesmoraRenderer_nativeOnResume(JNIEnv*, jclass);
}

namespace {

class Recorder : public ve::Ref, public ve::TargetedTouchDelegate {
public:
    bool init() { return true; }
    bool onTouchBegan(ve::Touch* t) override { return record("began", t); }
    void onTouchMoved(ve::Touch* t) override { record("moved", t); }
    void onTouchEnded(ve::Touch* t) override { record("ended", t); }
    // Returns true so that onTouchBegan claims the touch; without a claim the move and the end
    // would not be delivered. Coordinates are cut to whole numbers for the log.
    bool record(const char* phase, ve::Touch* t) {
        const ve::Vec2 p = t->getLocation();
        log.push_back(std::string(phase) + " " + std::to_string(t->getID()) + " " +
                      std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
        return true;
    }
    std::vector<std::string> log;
};

// Counts background and foreground calls. The test just constructs it and never passes it on, so
// construction is enough for it to receive them.
class CountingDelegate : public ve::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { ++background; }
    void applicationWillEnterForeground() override { ++foreground; }
    int background = 0;
    int foreground = 0;
};

class AndroidHostEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        // The reset comes first, so that the sizes set below are the ones in force during the
        // test.
        director()->reset();
        director()->setDesignResolutionSize(640, 960);
        director()->setFrameSize(320, 480);  // a half-size surface: pixels are scaled to design points
    }
    void TearDown() override { director()->reset(); }
    static ve::Director* director() { return ve::Director::getInstance(); }
};

TEST_F(AndroidHostEntryTest, TouchesArriveInDesignPointsWithTheirPointerId) {
    ve::RefPtr<Recorder> recorder(ve::createAutoreleased<Recorder>());
    director()->getTouchDispatcher()->addTargetedDelegate(recorder.get(), 0, true);
    // The environment and class arguments are null, so these entry points must work without using
    // either.
    Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesBegin(nullptr, nullptr, 3, 0.0f, 0.0f);
    Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesMove(nullptr, nullptr, 3, 160.0f, 240.0f);
    Java_com_krv_vesmora_VesmoraRenderer_nativeTouchesEnd(nullptr, nullptr, 3, 320.0f, 480.0f);
    // Pixels are doubled and y is flipped: (160, 240) becomes x = 320 and y = 960 - 480 = 480, and
    // the bottom right corner (320, 480) becomes (640, 0).
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"began 3 0,960", "moved 3 320,480", "ended 3 640,0"}));
    director()->getTouchDispatcher()->removeDelegate(recorder.get());
}

TEST_F(AndroidHostEntryTest, RenderRunsOneFrameAndPauseResumeReachTheDelegate) {
    CountingDelegate app;
    // Compared as a difference, so the test does not depend on the counter starting at zero.
    const unsigned before = director()->getTotalFrames();
    Java_com_krv_vesmora_VesmoraRenderer_nativeRender(nullptr, nullptr);
    EXPECT_EQ(director()->getTotalFrames(), before + 1);
    Java_com_krv_vesmora_VesmoraRenderer_nativeOnPause(nullptr, nullptr);
    Java_com_krv_vesmora_VesmoraRenderer_nativeOnResume(nullptr, nullptr);
    EXPECT_EQ(app.background, 1);
    EXPECT_EQ(app.foreground, 1);
}

}  // namespace
