/*
 * Checks how the player's settings are put together from the command line and a deployment file.
 * Arguments are parsed into an options object, relative paths are then resolved against a folder,
 * and server addresses come from the options first, the file next and the defaults last. Refused
 * input has to leave a message: an error for options, a warning for the file. The last test covers
 * the pause between frames, which depends on the clock in use and on pending requests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "PlayerOptions.h"

using namespace vesmora_player;

namespace {

// Puts a program name in front, since the parser takes its arguments in the form main() gets them.
// The vector is passed by value, so the insertion stays in here. Several tests parse into the same
// options object again and rely on each parse starting from the defaults.
bool parse(std::vector<const char*> args, PlayerOptions& o, std::string& err) {
    args.insert(args.begin(), "vesmora");
    return parsePlayerOptions(static_cast<int>(args.size()), args.data(), o, err);
}

}  // namespace

TEST(PlayerOptions, DefaultsAndEveryOption) {
    PlayerOptions o;
    std::string err;
    ASSERT_TRUE(parse({}, o, err));
    EXPECT_EQ(o.windowWidth, 480);
    EXPECT_EQ(o.windowHeight, 720);
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.useTestClock());

    ASSERT_TRUE(parse({"--window", "640x960", "--headless", "--api", "http://h:1", "--image-server",
                       "https://img/", "--writable", "/tmp/w", "--resources", "/r", "--script", "s.qa",
                       "--screenshots", "shots", "--seconds", "2.5", "--log", "l.txt", "--contrast", "c.tsv"},
                      o, err))
        << err;
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 960);
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.useTestClock());  // the headless default
    EXPECT_EQ(*o.api, "http://h:1");
    EXPECT_EQ(*o.imageServer, "https://img/");
    EXPECT_EQ(o.writable, "/tmp/w");
    EXPECT_EQ(o.resources, "/r");
    EXPECT_EQ(o.script, "s.qa");
    EXPECT_EQ(o.screenshots, "shots");
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.log, "l.txt");
    EXPECT_EQ(o.contrast, "c.tsv");

    // An explicit clock option wins over the default that --headless brings.
    ASSERT_TRUE(parse({"--headless", "--real-clock"}, o, err));
    EXPECT_FALSE(o.useTestClock());
    ASSERT_TRUE(parse({"--test-clock"}, o, err));
    EXPECT_TRUE(o.useTestClock());
    // Without --clock-start the optional start time stays empty, so it must be tested before it is
    // dereferenced.
    EXPECT_FALSE(o.clockStartUnix);
    ASSERT_TRUE(parse({"--clock-start", "2024-02-29", "--version"}, o, err)) << err;
    // A date alone means noon UTC: midnight is 1709164800, and 12 hours add 43200. The leap day
    // also shows that the date is converted by the calendar.
    EXPECT_EQ(*o.clockStartUnix, 1709208000);  // 2024-02-29 12:00:00 UTC
    EXPECT_TRUE(o.version);
}

TEST(PlayerOptions, RecordAndReplay) {
    PlayerOptions o;
    std::string err;
    ASSERT_TRUE(parse({"--record", "s.vsmrec", "--script", "a.qa"}, o, err)) << err;
    EXPECT_EQ(o.record, "s.vsmrec");
    // The flag tells whether the option was given at all, which the folder's value alone can't
    // show.
    EXPECT_FALSE(o.screenshotsGiven);
    // This parses although the same object held a recording just before, and the two options
    // exclude each other, so nothing of the earlier parse may remain.
    ASSERT_TRUE(parse({"--replay", "s.vsmrec", "--until", "1200", "--screenshots", "again"}, o, err)) << err;
    EXPECT_EQ(o.replay, "s.vsmrec");
    EXPECT_EQ(*o.until, 1200u);
    EXPECT_TRUE(o.screenshotsGiven);
    ASSERT_TRUE(parse({"--replay", "s.vsmrec", "--match", "2"}, o, err)) << err;
    EXPECT_EQ(o.match, 2);
}

TEST(PlayerOptions, BadOptionsAreRefused) {
    // Besides malformed values, some rows hold options that are fine alone but not together:
    // --replay refuses --record and --script, while --until and --match need --replay. A size with
    // a zero side, such as 0x10, is refused as well.
    const std::vector<std::vector<const char*>> cases = {
        {"--window"},        {"--window", "480"},  {"--window", "0x10"}, {"--window", "x10"},
        {"--window", "10x"}, {"--window", "1ax2"}, {"--api", "ftp://x"}, {"--api", "h:1"},
        {"--seconds", "0"},  {"--seconds", "-1"},  {"--seconds", "abc"}, {"--seconds", "inf"},
        {"--frobnicate"},    {"--writable", ""},   {"--script"},
        {"--clock-start", "2024-13-01"}, {"--clock-start", "24-1-1x"}, {"--clock-start"},
        {"--replay", "s", "--record", "t"}, {"--replay", "s", "--script", "a.qa"}, {"--until", "5"},
        {"--replay", "s", "--until", "-1"}, {"--replay", "s", "--until", "12x"}, {"--record", ""},
        {"--match", "1"}, {"--replay", "s", "--match", "0"}, {"--replay", "s", "--match", "x"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by one case can't hide a missing one in the next.
        PlayerOptions o;
        std::string err;
        EXPECT_FALSE(parse(c, o, err)) << c[0];
        EXPECT_FALSE(err.empty());
    }
}

// A relative writable folder once lost the saved login: the file utilities read it under the resources.
TEST(PlayerOptions, PathOptionsBecomeAbsolute) {
    PlayerOptions o;
    std::string err;
    ASSERT_TRUE(parse({"--writable", "w", "--resources", "../res", "--screenshots", "./shots", "--script",
                       "/abs/s.qa", "--log", "l.txt"},
                      o, err))
        << err;
    // Relative paths are joined to the folder and then tidied: ../res under /home/qa/run becomes
    // /home/qa/res. The script path is absolute already and stays as it is.
    resolvePathOptions(o, "/home/qa/run");
    EXPECT_EQ(o.writable, "/home/qa/run/w");
    EXPECT_EQ(o.resources, "/home/qa/res");
    EXPECT_EQ(o.screenshots, "/home/qa/run/shots");
    EXPECT_EQ(o.script, "/abs/s.qa");
    EXPECT_EQ(o.log, "/home/qa/run/l.txt");

    // Empty writable and resources paths have to stay empty, because joining them to the folder
    // would turn "use the default" into a real path. The screenshots folder is treated differently
    // and falls back to the run folder itself.
    ASSERT_TRUE(parse({}, o, err));
    resolvePathOptions(o, "/home/qa/run");
    EXPECT_EQ(o.writable, "");  // still the platform default
    EXPECT_EQ(o.resources, "");
    EXPECT_EQ(o.screenshots, "/home/qa/run/");
}

TEST(PlayerOptions, ConfigFileThenOptions) {
    // The process id in the name keeps test runs at the same time from sharing a folder.
    auto dir = std::filesystem::temp_directory_path() / (std::string("vesmora_player_cfg_test") + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / kDeploymentConfigFile).string();
    const DeploymentConfig defaults{"http://127.0.0.1:8080", "http://127.0.0.1:8080/images/"};
    std::string warning;

    // A file left by an earlier process with the same id would spoil the missing-file case.
    std::filesystem::remove(path);
    DeploymentConfig cfg = loadDeploymentConfig(path, defaults, warning);
    EXPECT_EQ(cfg.api, defaults.api);
    EXPECT_TRUE(warning.empty());  // a missing file is normal

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path) << R"({"api": "http://game:9000", "imageServer": "http://img:9001/i/"})";
    cfg = loadDeploymentConfig(path, defaults, warning);
    EXPECT_EQ(cfg.api, "http://game:9000");
    EXPECT_EQ(cfg.imageServer, "http://img:9001/i/");

    PlayerOptions o;
    std::string err;
    ASSERT_TRUE(parse({"--api", "http://cli:1"}, o, err));
    // Options override the file field by field: only --api was given, so the image server still
    // comes from the file.
    DeploymentConfig finalCfg = resolveDeployment(o, cfg);
    EXPECT_EQ(finalCfg.api, "http://cli:1");
    EXPECT_EQ(finalCfg.imageServer, "http://img:9001/i/");

    struct Bad {
        const char* text;
        const char* api;
    };
    // The last three rows are valid JSON with the wrong content: an array, a number for an
    // address, and a scheme that isn't accepted. Each falls back to the default address and leaves
    // a warning.
    const Bad bad[] = {
        {"not json", "http://127.0.0.1:8080"},
        {"[1, 2]", "http://127.0.0.1:8080"},
        {R"({"api": 12})", "http://127.0.0.1:8080"},
        {R"({"api": "file:///etc"})", "http://127.0.0.1:8080"},
    };
    for (const Bad& b : bad) {
        std::ofstream(path, std::ios::trunc) << b.text;
        cfg = loadDeploymentConfig(path, defaults, warning);
        EXPECT_EQ(cfg.api, b.api) << b.text;
        EXPECT_FALSE(warning.empty()) << b.text;
    }
    std::filesystem::remove_all(dir);
}

#include "PlayerApp.h"

// The wait is what is left of a 1/60 s frame, and never below zero. With three requests pending
// and half a frame gone, 1/120 s remains; after two frames' time nothing does. The test clock
// drops the wait altogether while nothing is pending, because its time doesn't depend on real time
// passing.
TEST(PlayerPacing, TestClockRunsFreelyUntilWorkIsPending) {
    struct Case {
        bool testClock;
        int pending;
        double since;
        double wait;
    };
    const double f = 1.0 / 60;
    const Case cases[] = {
        {true, 0, 0.0, 0.0},                             // nothing pending: as fast as possible
        {true, 1, 0.0, f},                               // a request in flight: real time
        {true, 3, f / 2, f / 2}, {true, 1, 2 * f, 0.0},  // already late
        {false, 0, 0.0, f},                              // the real clock: 60 frames per second
        {false, 0, f, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vesmora_player::frameWait(c.testClock, c.pending, c.since), c.wait, 1e-12)
            << c.testClock << " " << c.pending << " " << c.since;
}
