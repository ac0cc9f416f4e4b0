#include "engine/platform/DesktopHostBridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"

using ve::DesktopHostBridge;

namespace {

class DesktopHostBridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ve::FileUtils::getInstance()->setWritablePath(dir.path()); }
    void TearDown() override { ve::FileUtils::getInstance()->setWritablePath(""); }
    vetest::TempDir dir;
};

}  // namespace

TEST_F(DesktopHostBridgeTest, DeviceIdIsStableAcrossRuns) {
    std::string first = DesktopHostBridge().getDeviceId();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(DesktopHostBridge().getDeviceId(), first);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("device-id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A damaged file is replaced by a fresh id, with a line in the log.
    vetest::writeText(dir.file("device-id"), "not an id; \x01");
    vetest::LogCapture logs;
    std::string fresh = DesktopHostBridge().getDeviceId();
    EXPECT_EQ(fresh.size(), 36u);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(logs.count("damaged"), 1u);
    EXPECT_EQ(DesktopHostBridge().getDeviceId(), fresh);
}

TEST_F(DesktopHostBridgeTest, WithoutAPlayerTheVideoIsNamedInTheLog) {
    DesktopHostBridge host;
    host.setVideoCommand({});
    vetest::LogCapture logs;
    host.playVideo("/data/videos/v12.mp4");
    EXPECT_EQ(logs.count("/data/videos/v12.mp4"), 1u);
    EXPECT_EQ(host.waitForVideo(), -1);
}

// The path reaches the player as one argument, with no shell to interpret it.
TEST_F(DesktopHostBridgeTest, PlayerGetsThePathAsOneArgument) {
    DesktopHostBridge host;
    host.setVideoCommand({"touch", "--"});
    std::string tricky = dir.file("a b; touch pwned $(id) `x` 'q'.mp4");
    host.playVideo(tricky);
    EXPECT_EQ(host.waitForVideo(), 0);
    EXPECT_TRUE(std::filesystem::exists(tricky));
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(DesktopHostBridgeTest, MissingPlayerIsALogLine) {
    DesktopHostBridge host;
    host.setVideoCommand({"/nonexistent/vesmora-video-player"});
    vetest::LogCapture logs;
    host.playVideo("v.mp4");
    // posix_spawn may report the failure itself or leave it to the child's exit.
    int status = host.waitForVideo();
    EXPECT_TRUE(logs.contains("cannot start video player") || status == 127) << status;
}

// The in-process player gets the video unless a command overrides it.
TEST_F(DesktopHostBridgeTest, CommandOverridesTheInProcessPlayer) {
    DesktopHostBridge host;
    host.setVideoCommand({});
    std::vector<std::string> played;
    host.setVideoHandler([&](const std::string& p) { played.push_back(p); });
    host.playVideo("a.mp4");
    EXPECT_EQ(played, (std::vector<std::string>{"a.mp4"}));
    host.setVideoCommand({"true"});
    host.playVideo("b.mp4");
    EXPECT_EQ(host.waitForVideo(), 0);
    EXPECT_EQ(played.size(), 1u);
}
