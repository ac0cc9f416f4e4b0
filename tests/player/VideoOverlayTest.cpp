/*
 * Plays videos through the overlay with time fed in by hand and checks that the game goes to the
 * background and comes back once for each video. A test calls request() and then update(), which
 * starts the waiting video and moves it on. The delegate notes the lifecycle calls in order. The
 * last test puts the overlay behind a script host, so that script commands watch and end the same
 * video.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GameQaHost.h"
#include "LogCapture.h"
#include "QaRunner.h"
#include "QaScript.h"
#include "VideoOverlay.h"
#include "engine/core/ApplicationDelegate.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"

using namespace vesmora_player;

namespace {

const std::string kVideo = std::string(VESMORA_SOURCE_DIR) + "/resources/Video/a2_v1.mp4";

// What a phone's game sees around a video: background when it starts, foreground when it ends.
class Lifecycle : public ve::ApplicationDelegate {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { events.push_back("background"); }
    void applicationWillEnterForeground() override { events.push_back("foreground"); }
    std::vector<std::string> events;
};

class VideoOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
    }
    void TearDown() override { ve::Director::getInstance()->reset(); }

    // Frames of 1/60 s until the overlay is idle again; the game time it took.
    double playOut(VideoOverlay& overlay) {
        double t = 0;
        // The update of zero seconds starts the waiting request, so the loop has a playing video
        // to look at. The loop gives up after 30 s if the video never ends.
        overlay.update(0);
        while (overlay.isPlaying() && t < 30) {
            overlay.update(1.0 / 60);
            t += 1.0 / 60;
        }
        return t;
    }
    // As a fixture member it outlives the overlays, which are locals of the tests and hold its
    // address.
    Lifecycle app;
};

TEST_F(VideoOverlayTest, AVideoPlaysToItsEndWithTheGameInTheBackground) {
    VideoOverlay overlay(&app, nullptr, false, true);
    overlay.request(kVideo);
    overlay.request(kVideo);  // a second tap on "watch" while the first waits: one player
    const double played = playOut(overlay);
    // The tolerance of 0.1 s is six frames.
    EXPECT_NEAR(played, 4.0, 0.1);
    EXPECT_EQ(overlay.finishedCount(), 1);
    EXPECT_EQ(app.events, (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(VideoOverlayTest, AFileThatCannotPlayEndsAtOnceWithOneLogLine) {
    LogCapture log;
    VideoOverlay overlay(&app, nullptr, false, true);
    overlay.request("/nonexistent/a9_v9.mp4");
    // Exactly zero, since the first update already ends the failed video; it still counts as
    // finished and still sends both lifecycle calls.
    EXPECT_EQ(playOut(overlay), 0.0);
    EXPECT_EQ(overlay.finishedCount(), 1);
    EXPECT_EQ(app.events, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_TRUE(log.contains("video: cannot play /nonexistent/a9_v9.mp4"));
}

TEST_F(VideoOverlayTest, QaScriptsSeeTheVideoAndATapEndsIt) {
    VideoOverlay overlay(&app, nullptr, false, true);
    GameQaHost host({}, &overlay);
    LogCapture log;
    std::ostringstream out;
    std::vector<QaCommand> cmds;
    std::string error;
    // The passes are the two expect-video-playing and the first wait-video-end; wait and tap are
    // not counted. One end satisfies one wait, so the last line fails.
    ASSERT_TRUE(parseQaScript("expect-video-playing\n"
                              "wait 1\n"
                              "expect-video-playing\n"
                              "tap 320 480\n"
                              "wait-video-end 1\n"
                              "wait-video-end 0.5\n",  // nothing more ends: a failure after its time-out
                              cmds, error))
        << error;
    overlay.request(kVideo);
    // The video must be playing before the runner starts, because the first command checks at once
    // and does not wait.
    overlay.update(0);
    QaRunner runner(std::move(cmds), host, log, "", out);
    runner.update(0);
    // 600 frames are 10 s, well above the 2.5 s that the waits can take together.
    for (int frame = 0; frame < 600 && !runner.finished(); ++frame) {
        overlay.update(1.0 / 60);
        runner.update(1.0 / 60);
    }
    EXPECT_EQ(runner.passed(), 3) << out.str();
    EXPECT_EQ(runner.failed(), 1);
    EXPECT_NE(out.str().find("wait-video-end 0.5: no video ended after 0.5"), std::string::npos) << out.str();
    // The tap ended the video about one second in, and an early end counts as finished too.
    EXPECT_EQ(overlay.finishedCount(), 1);
    EXPECT_TRUE(log.contains(" stopped"));
}

}  // namespace
