/*
 * Starts the built player as a separate process and judges it from outside, by its exit status,
 * its output and the files it writes. Each test hands a script to one helper, which runs the
 * player to its end in a folder of the test's own. The status is 0 when the script passes, 1 when
 * a step fails and 2 when the script or the options are refused before anything runs.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// The built player, run as QA would run it.
namespace {

// The status stays -1 if the player could not be started or did not exit normally.
struct Result {
    int status = -1;
    std::string output;  // stdout and stderr
};

class PlayerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart, so that none deletes another's files
        // on the way out.
        dir_ =
            std::filesystem::temp_directory_path() / ("vesmora_player_process_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Blocks until the player has ended. The extra text is placed unquoted in a shell command, so
    // one string can carry several options, and 2>&1 merges the error stream into the captured
    // output. The API address is on the local machine, so a test needs no outside server.
    Result run(const std::string& script, const std::string& extra = "") {
        std::ofstream(dir_ / "s.qa") << script;
        std::string cmd = std::string(VESMORA_BINARY_DIR) + "/vesmora --headless --writable " +
                          (dir_ / "w").string() + " --screenshots " + (dir_ / "shots").string() +
                          " --api http://127.0.0.1:9" + " --script " + (dir_ / "s.qa").string() + " " +
                          extra + " 2>&1";
        Result r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        // The output is read to its end before pclose(). Waiting for the process first could hang
        // both sides once the pipe is full.
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
        int st = pclose(p);
        // A player ended by a signal has no exit status and is reported as -1, which none of the
        // tests accept.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(PlayerProcessTest, PassingScriptExitsZeroWithTheSummary) {
    Result r =
        run("wait-for-scene SCENE_LOGIN 1\nexpect-log API endpoint http://127.0.0.1:9/API.asmx/AnchorAPI\n"
            "wait 0.2\nscreenshot first\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The two passes are wait-for-scene and expect-log; wait, screenshot and quit add nothing when
    // they succeed.
    EXPECT_NE(r.output.find("\n2 passed, 0 failed\n"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "shots" / "first.png"));
}

TEST_F(PlayerProcessTest, FailuresExitOneAndNameTheLine) {
    Result r = run("wait 0.1\nexpect-scene SCENE_SHOP\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("FAIL line 2: expect-scene SCENE_SHOP"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0 passed, 1 failed"), std::string::npos);

    // A plain wait doesn't count as a pass, but when the time limit cuts it off it counts as a
    // failure and sets the exit status.
    r = run("wait 100\n", "--seconds 0.5");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("FAIL line 1: wait 100: stopped by --seconds"), std::string::npos) << r.output;
}

TEST_F(PlayerProcessTest, BadScriptsAndOptionsDoNotRun) {
    Result r = run("wait 1\ntapp 1 2\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("line 2: unknown command 'tapp'"), std::string::npos) << r.output;
    // The first line of the script is valid. No summary in the output shows that the whole script
    // is parsed before any of it runs.
    EXPECT_EQ(r.output.find("passed"), std::string::npos);

    r = run("quit\n", "--window 12");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--window takes WxH"), std::string::npos) << r.output;
}

TEST_F(PlayerProcessTest, DeploymentConfigFileIsReadFromTheWritableFolder) {
    // The player hasn't run yet in this test, so the folder that run() passes as --writable has to
    // be made here.
    std::filesystem::create_directories(dir_ / "w");
    std::ofstream(dir_ / "w" / "deployment.json")
        << R"({"api": "http://10.1.2.3:7000", "imageServer": "http://img/"})";
    // --api on the command line wins over the file; the image server comes from it.
    Result r =
        run("expect-log API endpoint http://127.0.0.1:9/API.asmx/AnchorAPI, image server http://img/\n");
    EXPECT_EQ(r.status, 0) << r.output;
}

// Without drawing the GL driver is never loaded; drawing, it is.
TEST_F(PlayerProcessTest, NoRenderRunsWithoutAGlDriver) {
    struct Case {
        const char* options;
        bool driver;
    } cases[] = {{"--stats --no-render", false}, {"--stats", true}};
    for (const auto& c : cases) {
        Result r = run("wait-for-scene SCENE_LOGIN 1\nquit\n", c.options);
        EXPECT_EQ(r.status, 0) << r.output;
        size_t at = r.output.find(": GL driver ");
        ASSERT_NE(at, std::string::npos) << r.output;
        // Compares the 16 characters from the match with the text for a zero share, so any other
        // figure means that the driver was loaded.
        bool loaded = r.output.compare(at, 16, ": GL driver 0.0,") != 0;
        EXPECT_EQ(loaded, c.driver) << c.options << "\n" << r.output.substr(at, 80);
    }
}
