// The core loop as a player process runs it against a development server
// process: launch to the main map (wall time, peak memory) and one full loop,
// login to the second match, with and without drawing. The server follows the
// player's test clock (--debug-client-clock / --share-clock) with the loop's
// configuration (tests/e2e/loop-server.json); every run is a fresh device.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path sourceDir() { return fs::path(VESMORA_SOURCE_DIR); }
// The bench binary sits in <build>/bench/.
fs::path buildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Server {
public:
    bool start(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            int log = ::open((dir / "server.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 2);
            close(fds[0]);
            const std::string exe = (buildDir() / "vesmora-server").string();
            const std::string db = (dir / "vesmora.db").string();
            const std::string images = (sourceDir() / "server/images").string();
            const std::string config = (sourceDir() / "tests/e2e/loop-server.json").string();
            execl(exe.c_str(), exe.c_str(), "--port", "0", "--db", db.c_str(), "--images", images.c_str(),
                  "--config", config.c_str(), "--debug-client-clock", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Kept open: the server's stdout stays a live pipe while it runs.
        out_ = fdopen(fds[0], "r");
        char line[256] = {0};
        bool ok = out_ && std::fgets(line, sizeof line, out_) != nullptr;
        std::string l = line;
        const std::string prefix = "listening on ";
        if (!ok || l.rfind(prefix, 0) != 0) return false;
        addr_ = l.substr(prefix.size());
        while (!addr_.empty() && (addr_.back() == '\n' || addr_.back() == '\r')) addr_.pop_back();
        return true;
    }
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    const std::string& addr() const { return addr_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::string addr_;
};

// A fresh device: resources of its own (the loading scene moves the videos
// away) and an empty writable folder.
void freshDevice(const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir / "res");
    for (const auto& e : fs::directory_iterator(sourceDir() / "resources")) {
        if (e.path().filename() == "Video")
            fs::copy(e.path(), dir / "res/Video", fs::copy_options::recursive);
        else
            fs::create_directory_symlink(e.path(), dir / "res" / e.path().filename());
    }
}

struct RunResult {
    bool ok = false;
    long peakKb = 0;
};

RunResult runPlayer(const fs::path& dir, const std::string& addr, const fs::path& script, bool render,
                    bool stats = false) {
    RunResult r;
    pid_t pid = fork();
    if (pid == 0) {
        int log = ::open((dir / "player.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log, 1);
        dup2(log, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        const std::string exe = (buildDir() / "vesmora").string();
        const std::string api = "http://" + addr;
        const std::string images = api + "/images/";
        std::vector<std::string> args = {exe,          "--headless",   "--share-clock",
                                         "--api",      api,            "--image-server",
                                         images,       "--writable",   (dir / "w").string(),
                                         "--resources", (dir / "res").string(), "--script",
                                         script.string()};
        if (!render) args.push_back("--no-render");
        if (stats) args.push_back("--stats");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakKb = usage.ru_maxrss;
    return r;
}

// The demo's walk up to a line starting with `stop` (kept), screenshots left out.
fs::path scriptUpTo(const fs::path& dir, const std::string& stop, const std::string& then) {
    std::istringstream in(readText(sourceDir() / "tests/e2e/demo.qa"));
    std::ostringstream out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("screenshot", 0) == 0) continue;
        out << line << "\n";
        if (line.rfind(stop, 0) == 0) break;
    }
    out << then;
    fs::create_directories(dir);
    fs::path p = dir / (stop.substr(0, stop.find(' ')) + ".qa");
    std::ofstream(p) << out.str();
    return p;
}

// The figures of the player's "stats: RSS at exit A MiB: GL driver B, system libraries C, own D" line.
bool readShare(const std::string& out, double share[4]) {
    size_t at = out.find("stats: RSS at exit ");
    return at != std::string::npos &&
           std::sscanf(out.c_str() + at, "stats: RSS at exit %lf MiB: GL driver %lf, system libraries %lf, own %lf",
                       &share[0], &share[1], &share[2], &share[3]) == 4;
}

void runLoopBench(benchmark::State& state, const std::string& stop, const std::string& then, bool render,
                  bool memory = false) {
    const fs::path dir = fs::temp_directory_path() / ("vesmora_loop_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "server");
    Server server;
    if (!server.start(dir / "server")) {
        state.SkipWithError("the development server did not start");
        return;
    }
    const fs::path script = scriptUpTo(dir / "scripts", stop, then);
    long peak = 0;
    double share[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        freshDevice(dir / "device");
        state.ResumeTiming();
        RunResult r = runPlayer(dir / "device", server.addr(), script, render, memory);
        if (!r.ok || (memory && !readShare(readText(dir / "device/player.out"), share))) {
            std::string out = readText(dir / "device/player.out");
            std::fprintf(stderr, "%s\n", out.substr(out.size() > 2000 ? out.size() - 2000 : 0).c_str());
            state.SkipWithError("the player's script failed");
            break;
        }
        peak = std::max(peak, r.peakKb);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1024.0;
    if (memory) {
        state.counters["settled_rss_MiB"] = share[0];
        state.counters["gl_driver_MiB"] = share[1];
        state.counters["system_libs_MiB"] = share[2];
        state.counters["own_MiB"] = share[3];
    }
    if (!getenv("VESMORA_BENCH_KEEP")) fs::remove_all(dir);
}

// Process start, one-tap registration and login, the loading chain, the map.
void BM_LaunchToMainMap(benchmark::State& state) {
    runLoopBench(state, "wait-for-scene SCENE_MAIN", "quit\n", true);
}
BENCHMARK(BM_LaunchToMainMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Memory to the main map and two seconds on it (settled), drawing or not: peak
// RSS, the resident set at exit, and its split into the GL driver, system
// libraries and the game's own share (a phone pays only the last).
void BM_MemoryToMainMap(benchmark::State& state) {
    runLoopBench(state, "wait-for-scene SCENE_MAIN", "wait 2\nquit\n", state.range(0) != 0, true);
}
BENCHMARK(BM_MemoryToMainMap)->ArgName("render")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Login to the second match's entry dialog: the house built and waited out,
// the gallery, a whole match, settlement, dice, the video, "next".
void BM_CoreLoop(benchmark::State& state) {
    runLoopBench(state, "tap Button_3", "wait-for-scene SCENE_MATCH 10\nwait-for Button_7 10\n",
                 state.range(0) != 0);
}
BENCHMARK(BM_CoreLoop)->ArgName("render")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
