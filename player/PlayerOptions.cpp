/*
 * Turns the command line into a PlayerOptions and works out which service URLs to use. Parsing
 * checks each value as it is read and stops at the first error, then checks combinations of
 * options once all are known. Separate steps make relative paths absolute and read a JSON file of
 * URLs over given defaults. The last step lays command line URLs over the result, so the order of
 * strength is command line, file, defaults.
 */
#include "PlayerOptions.h"

#include <json/json.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace vesmora_player {
namespace {

// Writes w and h only on success, so a refused size leaves the caller's values alone. For
// "480x720" the x is at index 3, the first number must end exactly there and the second must reach
// the end of the string. "1x2x3" fails because the second number stops at the other x.
bool parseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= s.size()) return false;
    char* end = nullptr;
    errno = 0;
    long lw = std::strtol(s.c_str(), &end, 10);
    if (end != s.c_str() + x) return false;
    long lh = std::strtol(s.c_str() + x + 1, &end, 10);
    // errno was cleared once before both conversions, so this one test catches an overflow in
    // either number.
    if (*end != '\0' || errno != 0) return false;
    if (lw < 1 || lh < 1 || lw > 16384 || lh > 16384) return false;
    w = static_cast<int>(lw);
    h = static_cast<int>(lh);
    return true;
}

bool looksLikeUrl(const std::string& s) {
    return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

}  // namespace

const char* playerUsage() {
    return "usage: vesmora [options]\n"
           "  --window WxH          window size in pixels (default 480x720)\n"
           "  --headless            no window; offscreen GL (screenshots still work)\n"
           "  --api URL             API endpoint base URL (\"/API.asmx/AnchorAPI\" is appended)\n"
           "  --image-server URL    image server base URL\n"
           "  --writable DIR        writable folder (settings, videos, downloads)\n"
           "  --resources DIR       resource folder\n"
           "  --script FILE         run a QA script\n"
           "  --screenshots DIR     folder for screenshots (default .)\n"
           "  --seconds N           quit after N seconds of game time\n"
           "  --clock-start DATE    with --share-clock: the clock starts at 12:00 UTC of DATE (YYYY-MM-DD)\n"
           "  --test-clock          1/60 s of game time per frame, real time while work is pending\n"
           "                        (the default with --headless)\n"
           "  --real-clock          game time follows the wall clock\n"
           "  --log FILE            also write the log to FILE\n"
           "  --contrast FILE       with each screenshot, the contrast of its texts appended to FILE\n"
           "  --stats               print frame times (update, render), peak memory and requests at exit\n"
           "  --no-render           run the game without drawing (screenshots fail)\n"
           "  --share-clock         the test clock starts at the wall clock and every request\n"
           "                        carries it (for vesmora-server --debug-client-clock)\n"
           "  --record FILE         write the session to FILE for --replay\n"
           "  --replay FILE         run a recorded session again, headless, without a server\n"
           "  --until FRAME         with --replay: stop after FRAME frames and dump the scene\n"
           "  --match N             with --replay: draw and shoot only the n-th match, stop after it\n"
           "  --version             the version\n"
           "  --help                this text\n";
}

// Resets out first, so nothing survives from an earlier parse. On failure error holds the message
// and out may be partly filled; on success error is not touched. --help and --version only set a
// flag, so a bad option after them still fails the parse.
bool parsePlayerOptions(int argc, const char* const* argv, PlayerOptions& out, std::string& error) {
    out = PlayerOptions();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the value, so the loop does not read it as an option. The next argument
        // is taken whatever it looks like, even with leading dashes.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--stats") {
            out.stats = true;
        } else if (a == "--no-render") {
            out.noRender = true;
        } else if (a == "--share-clock") {
            out.shareClock = true;
        } else if (a == "--test-clock") {
            out.testClock = true;
        } else if (a == "--real-clock") {
            // This shares one field with --test-clock, so the later of the two on the command line
            // wins.
            out.testClock = false;
        } else if (a == "--window") {
            if (!value(v)) return false;
            if (!parseSize(v, out.windowWidth, out.windowHeight)) {
                error = "--window takes WxH, e.g. 480x720 (got '" + v + "')";
                return false;
            }
        } else if (a == "--api" || a == "--image-server") {
            if (!value(v)) return false;
            if (!looksLikeUrl(v)) {
                error = a + " takes an http:// or https:// URL (got '" + v + "')";
                return false;
            }
            (a == "--api" ? out.api : out.imageServer) = v;
        } else if (a == "--writable" || a == "--resources" || a == "--script" || a == "--screenshots" ||
                   a == "--log" || a == "--contrast") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = a + " needs a non-empty value";
                return false;
            }
            std::string& dst = a == "--writable"    ? out.writable
                               : a == "--resources" ? out.resources
                               : a == "--script"    ? out.script
                               : a == "--log"       ? out.log
                               : a == "--contrast"  ? out.contrast
                                                    : out.screenshots;
            dst = v;
            // Recorded separately because the path alone can't tell an explicit "--screenshots ."
            // from a default.
            if (a == "--screenshots") out.screenshotsGiven = true;
        } else if (a == "--record" || a == "--replay") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = a + " needs a non-empty value";
                return false;
            }
            (a == "--record" ? out.record : out.replay) = v;
        } else if (a == "--until") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            unsigned long long f = std::strtoull(v.c_str(), &end, 10);
            // strtoull accepts "-1" and wraps it to a huge number without setting errno, hence the
            // test for a leading minus. The empty string needs its own test because it leaves *end
            // at the terminator, just like a good number.
            if (v.empty() || v[0] == '-' || *end || errno) {
                error = "--until takes a frame number (got '" + v + "')";
                return false;
            }
            out.until = f;
        } else if (a == "--match") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || errno || n < 1 || n > 100000) {
                error = "--match takes a match number from 1 (got '" + v + "')";
                return false;
            }
            out.match = static_cast<int>(n);
        } else if (a == "--clock-start") {
            if (!value(v)) return false;
            int y = 0, m = 0, d = 0;
            char tail = 0;
            // The extra %c catches trailing text: "2024-05-01" converts three fields,
            // "2024-05-01x" four, and only three is accepted.
            if (std::sscanf(v.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || y < 1970 || y > 9999 || m < 1 ||
                m > 12 || d < 1 || d > 31) {
                error = "--clock-start takes YYYY-MM-DD (got '" + v + "')";
                return false;
            }
            std::tm t{};
            t.tm_year = y - 1900;
            t.tm_mon = m - 1;
            t.tm_mday = d;
            t.tm_hour = 12;
            // timegm reads the fields as UTC, so the result does not depend on the machine's time
            // zone. 1970-01-01 gives 43200, twelve hours after the epoch.
            out.clockStartUnix = static_cast<int64_t>(timegm(&t));
        } else if (a == "--seconds") {
            if (!value(v)) return false;
            char* end = nullptr;
            errno = 0;
            double s = std::strtod(v.c_str(), &end);
            // strtod also parses "inf" and "nan". The isfinite test is needed for both, since
            // neither compares as <= 0.
            if (v.empty() || *end != '\0' || errno != 0 || !std::isfinite(s) || s <= 0) {
                error = "--seconds takes a positive number (got '" + v + "')";
                return false;
            }
            out.seconds = s;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Combinations are checked after the loop so that the order of the options doesn't matter.
    if (!out.replay.empty() && (!out.record.empty() || !out.script.empty())) {
        error = "--replay takes neither --record nor --script";
        return false;
    }
    if ((out.until || out.match) && out.replay.empty()) {
        error = "--until and --match need --replay";
        return false;
    }
    return true;
}

void resolvePathOptions(PlayerOptions& opts, const std::string& cwd) {
    for (std::string* path : {&opts.writable, &opts.resources, &opts.script, &opts.screenshots, &opts.log}) {
        // An empty path means the option is unset and must stay empty, or it would turn into cwd
        // itself. With cwd "/home/qa", "../out/run.log" becomes "/home/out/run.log". The
        // normalising works on the text alone, so the file need not exist.
        if (path->empty() || (*path)[0] == '/') continue;
        *path = (std::filesystem::path(cwd) / *path).lexically_normal().string();
    }
}

DeploymentConfig loadDeploymentConfig(const std::string& path, const DeploymentConfig& defaults,
                                      std::string& warning) {
    warning.clear();
    DeploymentConfig cfg = defaults;
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives the defaults without a warning.
    if (!in) return cfg;
    std::stringstream buf;
    buf << in.rdbuf();
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    Json::Value root;
    std::string errs;
    const std::string text = buf.str();
    // The isObject test must come before the lookups below, because indexing an array or a string
    // by key is an error in JsonCpp.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errs) || !root.isObject()) {
        warning = path + ": not a JSON object; using the defaults";
        return cfg;
    }
    // Each key stands alone: a bad value keeps its default and sets the warning, while the other
    // key is still applied. A missing key and an explicit null both keep the default silently. If
    // both values are bad, the warning names the one read last.
    auto read = [&](const char* key, std::string& dst) {
        const Json::Value& v = root[key];
        if (v.isNull()) return;
        if (!v.isString() || !looksLikeUrl(v.asString())) {
            warning = path + ": \"" + key + "\" must be an http:// or https:// URL; ignored";
            return;
        }
        dst = v.asString();
    };
    read("api", cfg.api);
    read("imageServer", cfg.imageServer);
    return cfg;
}

// An option that was not given leaves the value from fromFile, so --api alone still keeps the
// configured image server.
DeploymentConfig resolveDeployment(const PlayerOptions& opts, const DeploymentConfig& fromFile) {
    DeploymentConfig cfg = fromFile;
    if (opts.api) cfg.api = *opts.api;
    if (opts.imageServer) cfg.imageServer = *opts.imageServer;
    return cfg;
}

}  // namespace vesmora_player
