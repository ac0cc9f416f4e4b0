#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesmora_player {

struct PlayerOptions {
    int windowWidth = 480;
    int windowHeight = 720;
    bool headless = false;
    // Unset: on with --headless, off otherwise.
    std::optional<bool> testClock;
    std::optional<std::string> api;          // API endpoint base URL
    std::optional<std::string> imageServer;  // image server base URL
    std::string writable;                    // "" = the platform default
    std::string resources;                   // "" = the built-in resource folder
    std::string script;
    std::string screenshots = ".";
    double seconds = 0;  // 0 = no limit
    std::string log;
    std::string contrast;  // "" = no contrast report (ContrastProbe)
    bool stats = false;     // frame times, peak memory and requests, printed at exit
    bool noRender = false;  // frames update but draw nothing (screenshots fail)
    // The test clock starts at the wall-clock time and every request carries it
    // (for a development server started with --debug-client-clock).
    bool shareClock = false;
    // --clock-start YYYY-MM-DD: the shared test clock starts at 12:00 UTC that day instead of now
    // (screens of a chosen month: the sign-in card's 30- and 31-day forms).
    std::optional<int64_t> clockStartUnix;
    bool help = false;
    bool version = false;
    // --record FILE: the session is written for --replay (docs/replays.md).
    std::string record;
    // --replay FILE: a recorded session again, headless, without a server; --until FRAME stops it there.
    std::string replay;
    std::optional<uint64_t> until;
    int match = 0;  // --match N: only the n-th match is drawn and shot, the replay stops after it
    bool screenshotsGiven = false;

    bool useTestClock() const { return testClock.value_or(headless); }
};

// Parses argv[1..argc-1]. On a bad option returns false with a one-line error.
bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions& out, std::string& error);

const char* playerUsage();

// Makes every path option absolute against `cwd`, once at start: the file
// utilities read a relative name as one under the resource folder, so a
// relative writable folder would not find its own saved login.
void resolvePathOptions(PlayerOptions& opts, const std::string& cwd);

// The two deployment settings after the config file and the options are combined.
struct DeploymentConfig {
    std::string api;
    std::string imageServer;
};

// The config file: "deployment.json" in the writable folder, an object with the
// optional string members "api" and "imageServer". A missing file keeps the
// defaults; a malformed one keeps them too and says why in `warning`.
constexpr const char* kDeploymentConfigFile = "deployment.json";
DeploymentConfig loadDeploymentConfig(const std::string& path, const DeploymentConfig& defaults,
                                      std::string& warning);
// Options override the file.
DeploymentConfig resolveDeployment(const PlayerOptions& opts, const DeploymentConfig& fromFile);

}  // namespace vesmora_player
