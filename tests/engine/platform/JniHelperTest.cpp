/*
 * Runs the JNI helper and the host bridge against a real Java VM inside the test process. Tests
 * look up static methods of small Java test classes, call them through the returned env, class and
 * method ids, and delete the local references they receive. The VM is shared by all tests, and the
 * fixture registers it with the helper again before each one. Failure cases check both the return
 * value and that no Java exception stays pending.
 */
#include "engine/platform/JniHelper.h"

#include <gtest/gtest.h>

#include <thread>

#include "../../java/TestJvm.h"
#include "TestSupport.h"
#include "engine/platform/JniHostBridge.h"

using ve::JniHelper;
using ve::JniMethodInfo;

// The JVM keeps its start-up allocations until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\nleak:libjli.so\n"; }

namespace {

// One VM per process: started on first use, with the test classes on its class path.
JavaVM* testVm() {
    // A function-local static starts the VM once, on the first call, and keeps the same pointer
    // afterwards. JNI does not support a second VM in one process.
    static JavaVM* vm = javatest::startTestJvm(VESMORA_TEST_JAVA_CLASSES);
    return vm;
}

class JniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a VM.
        ASSERT_NE(testVm(), nullptr);
        JniHelper::setJavaVM(testVm());
    }
};

// Calls a static Java method without arguments that returns a String. It deletes its local
// references itself, since a native thread that never returns to Java would otherwise keep them
// until it detaches.
std::string callStaticString(const char* cls, const char* name) {
    JniMethodInfo mi;
    // The marker text makes a failed lookup differ from a method that returned an empty string.
    if (!JniHelper::getStaticMethodInfo(mi, cls, name, "()Ljava/lang/String;")) return "<no method>";
    auto s = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID));
    std::string out = JniHelper::jstring2string(mi.env, s);
    if (s) mi.env->DeleteLocalRef(s);
    mi.env->DeleteLocalRef(mi.classID);
    return out;
}

}  // namespace

TEST_F(JniTest, FindsAndCallsStaticMethods) {
    EXPECT_EQ(JniHelper::getJavaVM(), testVm());
    JniMethodInfo mi;
    ASSERT_TRUE(JniHelper::getStaticMethodInfo(mi, "com/vesmora/platformtest/Calls", "add", "(II)I"));
    EXPECT_EQ(mi.env->CallStaticIntMethod(mi.classID, mi.methodID, 2, 40), 42);
    mi.env->DeleteLocalRef(mi.classID);

    ASSERT_TRUE(JniHelper::getStaticMethodInfo(mi, "com/vesmora/platformtest/Calls", "echo",
                                               "(Ljava/lang/String;)Ljava/lang/String;"));
    // The two bytes c3 a9 are one character, so the round trip shows that text outside ASCII
    // survives both conversions.
    jstring in = mi.env->NewStringUTF("h\xc3\xa9llo");
    auto out = static_cast<jstring>(mi.env->CallStaticObjectMethod(mi.classID, mi.methodID, in));
    EXPECT_EQ(JniHelper::jstring2string(mi.env, out), "h\xc3\xa9llo");
    EXPECT_EQ(JniHelper::jstring2string(mi.env, nullptr), "");
    mi.env->DeleteLocalRef(in);
    mi.env->DeleteLocalRef(out);
    mi.env->DeleteLocalRef(mi.classID);
}

TEST_F(JniTest, MissingClassesAndMethodsFailCleanly) {
    struct Case {
        const char *cls, *method, *sig;
    } cases[] = {
        {"com/vesmora/platformtest/NoSuchClass", "add", "(II)I"},
        {"com/vesmora/platformtest/Calls", "noSuchMethod", "()V"},
        {"com/vesmora/platformtest/Calls", "add", "(I)I"},  // wrong signature
        {"com/vesmora/platformtest/Calls", "add", "not a signature"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.method + c.sig);
        vetest::LogCapture logs;
        // A fresh struct for each case, so an id from an earlier lookup cannot hide a failure.
        JniMethodInfo mi;
        EXPECT_FALSE(JniHelper::getStaticMethodInfo(mi, c.cls, c.method, c.sig));
        EXPECT_EQ(mi.methodID, nullptr);
        EXPECT_EQ(logs.lines().size(), 1u);
        // A failed JNI lookup raises a Java exception. If it stayed pending, most later JNI calls
        // on this thread would not be allowed.
        EXPECT_FALSE(JniHelper::getEnv()->ExceptionCheck());
    }
}

TEST_F(JniTest, JavaExceptionsAreClearedAndLogged) {
    JniMethodInfo mi;
    ASSERT_TRUE(JniHelper::getStaticMethodInfo(mi, "com/vesmora/platformtest/Calls", "fail", "()V"));
    mi.env->CallStaticVoidMethod(mi.classID, mi.methodID);
    // Capturing starts after the Java call, so the text found below was logged while the exception
    // was being cleared.
    vetest::LogCapture logs;
    EXPECT_TRUE(JniHelper::clearException(mi.env));
    EXPECT_TRUE(logs.contains("thrown on purpose"));
    EXPECT_FALSE(mi.env->ExceptionCheck());
    // The second call finds nothing pending and says so by returning false.
    EXPECT_FALSE(JniHelper::clearException(mi.env));
    mi.env->DeleteLocalRef(mi.classID);
}

TEST_F(JniTest, OtherThreadsAreAttachedOnDemand) {
    int result = 0;
    // Starts as true so that the check below passes only if the thread really ran its probe.
    bool hadEnvBefore = true;
    std::thread t([&] {
        JNIEnv* probe = nullptr;
        // GetEnv only reports whether the thread is attached; it does not attach it. The lookup
        // that follows must therefore do the attaching.
        hadEnvBefore = testVm()->GetEnv(reinterpret_cast<void**>(&probe), JNI_VERSION_1_6) == JNI_OK;
        JniMethodInfo mi;
        if (JniHelper::getStaticMethodInfo(mi, "com/vesmora/platformtest/Calls", "add", "(II)I")) {
            result = mi.env->CallStaticIntMethod(mi.classID, mi.methodID, 20, 3);
            mi.env->DeleteLocalRef(mi.classID);
        }
    });
    // The join must come before the two results are read: it orders the thread's plain writes
    // before the checks.
    t.join();
    EXPECT_FALSE(hadEnvBefore);
    EXPECT_EQ(result, 23);
}

TEST_F(JniTest, WithoutAVmLookupsFail) {
    JniHelper::setJavaVM(nullptr);
    vetest::LogCapture logs;
    JniMethodInfo mi;
    EXPECT_FALSE(JniHelper::getStaticMethodInfo(mi, "com/vesmora/platformtest/Calls", "add", "(II)I"));
    EXPECT_EQ(JniHelper::getEnv(), nullptr);
    EXPECT_TRUE(logs.contains("no Java VM"));
    // Puts the VM back so the helper is usable again once this test ends.
    JniHelper::setJavaVM(testVm());
}

TEST_F(JniTest, HostBridgeCallsTheHostClass) {
    ve::JniHostBridge host;
    EXPECT_EQ(host.getDeviceId(), "3f2c9a4e-uuid-\xc3\xa9");
    host.playVideo("/data/user/0/files/v3.mp4");
    // Asks the Java side for the path it received, which proves that the call arrived with its
    // argument intact.
    EXPECT_EQ(callStaticString("com/krv/vesmora/Vesmora", "lastVideo"), "/data/user/0/files/v3.mp4");
}

TEST_F(JniTest, HostWithoutTheMethodsGivesAnEmptyId) {
    ve::JniHostBridge host("com/vesmora/platformtest/Calls");
    vetest::LogCapture logs;
    EXPECT_EQ(host.getDeviceId(), "");
    host.playVideo("v.mp4");  // nothing to call, nothing breaks
    // One line for the id lookup and one for the video call.
    EXPECT_EQ(logs.count("not found"), 2u);
}
