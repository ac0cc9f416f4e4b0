/*
 * Tests how a video path and a device id pass from the game to the platform, with a real Java VM
 * and with a C++ host in its place. The Platform_ functions call the Java host class when the
 * helper has a VM and fall back to the HostBridge instance when it has none. Video paths are first
 * reduced to a file name in the writable folder, and an unusable name stops the call before any
 * host hears of it. The VM and its Java counters last for the whole process, so tests compare
 * counts before and after.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <jni.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../java/TestJvm.h"
#include "../GameStage.h"
#include "app/PlatformBridge.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/JniHelper.h"

// The JVM keeps its start-up allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its plain C name, hence the extern "C". Each line of
    // the string names a library whose leaks are not reported.
    return "leak:libjvm.so\nleak:libjava.so\nleak:libjli.so\n";
}

namespace {

// One VM per process, with the test host classes on its class path.
JavaVM* testVm() {
    static JavaVM* vm = javatest::startTestJvm(VESMORA_TEST_HOST_CLASSES);
    return vm;
}

std::string hostLastVideo() {
    ve::JniMethodInfo mi;
    // On a failed lookup the result is "?", which cannot be confused with a real path or an empty
    // one.
    if (!ve::JniHelper::getStaticMethodInfo(mi, kVesmoraHostClass, "lastVideo", "()Ljava/lang/String;"))
        return "?";
    auto s = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID));
    std::string out = ve::JniHelper::jstring2string(mi.env, s);
    if (s) mi.env->DeleteLocalRef(s);
    // The lookup hands over the class as a local reference, and the caller has to delete it.
    mi.env->DeleteLocalRef(mi.classID);
    return out;
}

int hostVideoCalls() {
    ve::JniMethodInfo mi;
    // With -1 for a failed lookup, a test expecting one more call still fails: it would want 0 and
    // get -1 again.
    if (!ve::JniHelper::getStaticMethodInfo(mi, kVesmoraHostClass, "videoCalls", "()I")) return -1;
    int n = mi.env->CallStaticIntMethod(mi.classID, mi.methodID);
    mi.env->DeleteLocalRef(mi.classID);
    return n;
}

// Stands in for the desktop host.
class FakeHost : public ve::HostBridge {
public:
    explicit FakeHost(std::vector<std::string>* played) : played_(played) {}
    void playVideo(const std::string& path) override { played_->push_back(path); }
    std::string getDeviceId() override { return "desktop-id"; }

private:
    // Not owned. It lets the test read the list after the host itself has been moved into
    // HostBridge.
    std::vector<std::string>* played_;
};

class PlatformBridgeTest : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        // Read only after the stage is set up, and kept because the expected paths are built from
        // it.
        writable_ = writablePath();
    }
    void TearDown() override {
        // With no VM set, the next test starts on the desktop route unless it calls useJvm.
        ve::JniHelper::setJavaVM(nullptr);
        GameStage::TearDown();
    }
    void useJvm() {
        ASSERT_NE(testVm(), nullptr);
        ve::JniHelper::setJavaVM(testVm());
    }
    std::string writable_;
};

}  // namespace

TEST_F(PlatformBridgeTest, VideoPathIsTheWritableFolderAndTheLastSegment) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // Only the text after the last '/' is kept, so "videos/anchor/1/clip.mp4" becomes "clip.mp4"
    // in the writable folder. An empty segment, "." or ".." names no file and gives an empty
    // result.
    const Case cases[] = {
        {"clip.mp4", writable_ + "clip.mp4"},
        {"videos/anchor/1/clip.mp4", writable_ + "clip.mp4"},
        {"http://host/v/clip.mp4", writable_ + "clip.mp4"},
        {"/sdcard/x/y.mp4", writable_ + "y.mp4"},
        {"", ""},
        {"dir/", ""},
        {".", ""},
        {"a/..", ""},
        {"a/.", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_bridge::videoPathInWritableFolder(c.path), c.expected) << c.path;
}

TEST_F(PlatformBridgeTest, CallsTheJavaHostClass) {
    useJvm();
    // The id ends in a character outside ASCII, so the conversion from a Java string is checked
    // beyond single bytes.
    EXPECT_EQ(Platform_GetGUID(), "3f2c9a4e-uuid-\xc3\xa9");  // the shared host stand-in's id

    int before = hostVideoCalls();
    Platform_PlayVideo("videos/anchor/1/clip.mp4");
    EXPECT_EQ(hostVideoCalls(), before + 1);
    EXPECT_EQ(hostLastVideo(), writable_ + "clip.mp4");

    // Each of these reduces to an empty path, and null is refused as well, so the Java counter
    // must not move.
    for (const char* bad : {"", "dir/", "..", "a/."}) Platform_PlayVideo(bad);
    Platform_PlayVideo(nullptr);
    EXPECT_EQ(hostVideoCalls(), before + 1);  // nothing played
}

TEST_F(PlatformBridgeTest, AHostWithoutTheMethodsGivesNothing) {
    useJvm();
    // Starts with text in it to show that a failed call empties the output instead of leaving the
    // old value.
    std::string guid = "unchanged";
    EXPECT_FALSE(platform_bridge::getGUIDWithClass("com/krv/vesmora/test/BareHost", guid));
    EXPECT_EQ(guid, "");
    int before = hostVideoCalls();
    EXPECT_FALSE(
        platform_bridge::playVideoWithClass("com/krv/vesmora/test/BareHost", writable_ + "clip.mp4"));
    // Here the class itself is missing, not just its methods. Failed JNI lookups raise a Java
    // exception, and the count read next works only if none is still pending.
    EXPECT_FALSE(platform_bridge::getGUIDWithClass("com/krv/vesmora/NoSuchHost", guid));
    EXPECT_EQ(hostVideoCalls(), before);
}

TEST_F(PlatformBridgeTest, WithoutAJavaVmTheDesktopHostServes) {
    std::vector<std::string> played;
    ve::HostBridge::setInstance(std::make_unique<FakeHost>(&played));
    EXPECT_EQ(Platform_GetGUID(), "desktop-id");
    Platform_PlayVideo("a/b/clip.mp4");
    // Ends in '/', so there is no file name and the host is not called; the list keeps its single
    // entry.
    Platform_PlayVideo("a/b/");
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], writable_ + "clip.mp4");
    std::string guid;
    // Naming a Java class directly does not fall back to the desktop host; without a VM it simply
    // fails.
    EXPECT_FALSE(platform_bridge::getGUIDWithClass(kVesmoraHostClass, guid));
}
