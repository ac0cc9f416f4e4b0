// vesmora-loadgen: simulated players against a running vesmora-server (or a balancer
// in front of several), stepping the number of players up and measuring each step's
// steady state. docs/deploy.md, "Capacity", shows how the published figures were made.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "Profile.h"
#include "Recorder.h"
#include "Simulator.h"

namespace {

// CPU use is a difference between two readings, so a watch carries state: ticks holds the family's
// total at the last sample() call, and the next call subtracts it. Roots are the process ids given
// by the user; their descendants are looked up afresh at every sample.
struct Watch {
    std::string label;
    std::vector<int> roots;
    unsigned long long ticks = 0;
};

struct ProcSample {
    double cpuPercent = 0;  // of one core
    // PSS charges each process only its share of a shared page, so adding it up over a family does
    // not count shared memory several times.
    double pssMb = 0;
    int processes = 0;
};

// Reads the parent and the CPU time (user plus system, in clock ticks) of one process. Returns
// false, leaving both outputs untouched, when the process has gone or the line is malformed.
// Callers treat that as "skip this process", since processes may exit at any moment during a scan.
bool readStat(int pid, int& ppid, unsigned long long& ticks) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    // The command name stands in parentheses and may itself contain spaces or parentheses, so
    // splitting starts after the last one. From there f[0] is the state, f[1] the parent, f[11]
    // the user time and f[12] the system time.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    if (f.size() < 13) return false;
    ppid = std::atoi(f[1].c_str());
    ticks = std::strtoull(f[11].c_str(), nullptr, 10) + std::strtoull(f[12].c_str(), nullptr, 10);
    return true;
}

// Proportional memory of one process in MB. Gives 0 when the file cannot be opened or has no such
// entry, so an unreadable process lowers the family's sum instead of failing the sample.
double pssMb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kb = 0;
    while (in >> key) {
        // The whole word has to match, because related entries begin with the same letters. For
        // other lines the rest is skipped, so that the next word read is again the start of a
        // line.
        if (key == "Pss:") {
            in >> kb;
            return static_cast<double>(kb) / 1024.0;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// The roots and all their descendants (a PostgreSQL server's backends, say).
std::vector<int> family(const std::vector<int>& roots) {
    // One pass over /proc takes a snapshot of every process and its parent; the ancestry is then
    // worked out from this map alone.
    std::map<int, int> parent;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            // Entries that are not processes, such as "self", give 0 here and are dropped by the
            // pid > 0 test.
            int pid = std::atoi(e->d_name);
            int ppid = 0;
            unsigned long long t = 0;
            if (pid > 0 && readStat(pid, ppid, t)) parent[pid] = ppid;
        }
        closedir(d);
    }
    std::vector<int> out;
    for (const auto& [pid, ppid] : parent) {
        // Climbs from each process towards pid 1 until it meets a root. With root 100 and the
        // chain 100 > 120 > 130, all three are kept, as a process is compared with the roots
        // before its parent is. The break lists a process once even under two roots. The snapshot
        // is not taken at one instant, so the limit of 16 levels also ends a climb through
        // inconsistent parents.
        for (int p = pid, depth = 0; p > 1 && depth < 16; p = parent.count(p) ? parent[p] : 0, ++depth) {
            if (std::find(roots.begin(), roots.end(), p) != roots.end()) {
                out.push_back(pid);
                break;
            }
        }
    }
    return out;
}

// Call it once with first set to store the baseline, then again with the seconds that have passed
// since. The first call leaves cpuPercent at 0, but the memory and process count are filled in
// both times.
ProcSample sample(Watch& w, double seconds, bool first) {
    ProcSample s;
    unsigned long long ticks = 0;
    for (int pid : family(w.roots)) {
        int ppid = 0;
        unsigned long long t = 0;
        if (!readStat(pid, ppid, t)) continue;
        ticks += t;
        s.pssMb += pssMb(pid);
        ++s.processes;
    }
    // With 100 ticks a second, 4500 ticks gained over 30 s give 100 * 4500 / (100 * 30) = 150%,
    // one and a half cores. When a process exits, its ticks leave the sum, which can fall below
    // the stored total; the min() turns that into 0 where the unsigned subtraction would wrap
    // around to a huge number.
    if (!first && seconds > 0)
        s.cpuPercent = 100.0 * static_cast<double>(ticks - std::min(ticks, w.ticks)) /
                       (static_cast<double>(sysconf(_SC_CLK_TCK)) * seconds);
    w.ticks = ticks;
    return s;
}

// One account per line, as three fields parted by whitespace, so no field may be empty or contain
// a space. A file that does not exist yet gives an empty pool, and an incomplete last entry is
// dropped.
std::vector<Simulator::Account> readPool(const std::string& path) {
    std::vector<Simulator::Account> pool;
    std::ifstream in(path);
    std::string logon, password, device;
    while (in >> logon >> password >> device) pool.push_back({logon, password, device});
    return pool;
}

void usage() {
    std::fprintf(stderr,
                 "usage: vesmora-loadgen --port P [--host 127.0.0.1[,ADDRESS...]] [--profile bench/profiles/day.json]\n"
                 "  (--players N | --steps N1,N2,...) [--ramp S] [--arrival-rate R] [--settle S] [--hold S]\n"
                 "  [--accounts FILE] [--sources K] [--idle-close S] [--watch LABEL:PID[,PID...]]...\n"
                 "  [--csv FILE] [--report FILE.json] [--plot FILE.png] [--max-players N] [--max-seconds S]\n"
                 "  [--threads T] [--stop-p99-ms MS] [--fail-on-error] [--seed N] [--write-log FILE]\n");
}


}  // namespace

// Exit status: 2 for bad arguments or a failed setup, 1 when --fail-on-error is set and the run
// had errors or no answers, otherwise 0.
int main(int argc, char** argv) {
    Simulator::Options opt;
    std::string profilePath, accountsPath, csvPath, reportPath, plotPath;
    std::vector<long> steps;
    double ramp = 20, settle = 5, hold = 30, maxSeconds = 3600;
    long maxPlayers = 60000;
    bool failOnError = false;
    int threads = 1;
    // In milliseconds; the default is so high that it stops nothing unless --stop-p99-ms is given.
    double stopP99Ms = 1e12;
    double arrivalRate = 200;  // new players a second at most
    std::vector<Watch> watches;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the value after an option and moves i past it, so the loop does not read the value
        // as an option. An option at the end of the line without its value ends the program with
        // the usage text.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") opt.port = std::atoi(next().c_str());
        else if (a == "--host") opt.host = next();
        else if (a == "--write-log") opt.writeLogPath = next();
        else if (a == "--sources") opt.sources = std::atoi(next().c_str());
        else if (a == "--idle-close") opt.idleCloseSeconds = std::atof(next().c_str());
        else if (a == "--arrival-rate") arrivalRate = std::atof(next().c_str());
        else if (a == "--stop-p99-ms") stopP99Ms = std::atof(next().c_str());
        else if (a == "--threads") threads = std::atoi(next().c_str());
        else if (a == "--seed") opt.seed = std::strtoull(next().c_str(), nullptr, 10);
        else if (a == "--profile") profilePath = next();
        else if (a == "--players") steps = {std::atol(next().c_str())};
        else if (a == "--steps") {
            // A later --steps or --players replaces an earlier one. Text that is not a number
            // becomes 0 and is turned down by the range check after parsing.
            std::stringstream ss(next());
            std::string n;
            steps.clear();
            while (std::getline(ss, n, ',')) steps.push_back(std::atol(n.c_str()));
        } else if (a == "--ramp") ramp = std::atof(next().c_str());
        else if (a == "--settle") settle = std::atof(next().c_str());
        else if (a == "--hold") hold = std::atof(next().c_str());
        else if (a == "--accounts") accountsPath = next();
        else if (a == "--csv") csvPath = next();
        else if (a == "--report") reportPath = next();
        else if (a == "--plot") plotPath = next();
        else if (a == "--max-players") maxPlayers = std::atol(next().c_str());
        else if (a == "--max-seconds") maxSeconds = std::atof(next().c_str());
        else if (a == "--fail-on-error") failOnError = true;
        else if (a == "--watch") {
            // "db:812,900" watches two roots under the label "db"; a bare "812" gets the label
            // "server". Ids that are not positive numbers are left out.
            std::string v = next();
            size_t colon = v.find(':');
            Watch w;
            w.label = colon == std::string::npos ? "server" : v.substr(0, colon);
            std::stringstream ss(colon == std::string::npos ? v : v.substr(colon + 1));
            std::string pid;
            while (std::getline(ss, pid, ','))
                if (std::atoi(pid.c_str()) > 0) w.roots.push_back(std::atoi(pid.c_str()));
            watches.push_back(w);
        } else {
            usage();
            return 2;
        }
    }
    if (steps.empty() || opt.port <= 0) {
        usage();
        return 2;
    }
    // Steps have to rise strictly because the run only ever adds players: each step builds on
    // those already playing, and its ramp is sized by the difference from the step before.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] <= 0 || steps[i] > maxPlayers || (i > 0 && steps[i] <= steps[i - 1])) {
            std::fprintf(stderr, "steps must rise, each from 1 to --max-players (%ld)\n", maxPlayers);
            return 2;
        }
    }
    Profile profile;
    if (!profilePath.empty()) {
        std::string err;
        if (!profile.load(profilePath, err)) {
            std::fprintf(stderr, "profile: %s\n", err.c_str());
            return 2;
        }
    } else {
        // Without a profile file the players get a single activity to choose from.
        profile.activities = {{"main_map", 1}};
    }
    // One descriptor per player, and some to spare.
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    // A process may raise its soft limit as far as the hard one without privileges, so the check
    // below is made against the hard limit.
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    // The 64 spare descriptors are for what is not a player's connection, such as output files and
    // epoll sets. With --idle-close fewer connections than players are expected to be open, so the
    // count of players is no longer the measure and the check is skipped.
    if (opt.idleCloseSeconds <= 0 && static_cast<rlim_t>(steps.back() + 64) > rl.rlim_cur) {
        std::fprintf(stderr, "%ld players need %ld descriptors; the limit is %llu (raise ulimit -n, or close idle connections: --idle-close)\n", steps.back(),
                     steps.back() + 64, static_cast<unsigned long long>(rl.rlim_cur));
        return 2;
    }
    // Only a warning, the run goes on. It counts on about 20000 connections for each source
    // address: 50000 players on 2 addresses exceed 40000 and are reported.
    if (steps.back() > 20000L * opt.sources)
        std::fprintf(stderr, "note: %ld players on %d source address(es) may run out of ports; see --sources\n",
                     steps.back(), opt.sources);

    std::vector<Simulator::Account> pool;
    if (!accountsPath.empty()) pool = readPool(accountsPath);
    // Shards: one simulator per thread, each its own players, connections and epoll set.
    struct Shard {
        size_t index = 0;
        std::unique_ptr<Recorder> rec;
        // Declared after rec, and therefore destroyed before it: the simulator keeps a reference
        // to its recorder.
        std::unique_ptr<Simulator> sim;
    };
    // One epoch for all shards and for clock() below. The ramp and measuring times are computed on
    // this thread and compared with each simulator's own now(), which works only if both count
    // from the same instant.
    opt.startNs = Simulator::steadyNs();
    std::vector<Shard> shards(static_cast<size_t>(std::max(1, threads)));
    for (size_t i = 0; i < shards.size(); ++i) {
        Simulator::Options o = opt;
        // Gives every shard its own random sequence, still repeatable from --seed: seed 1 with
        // four threads yields 1000 to 1003. Seed 2 starts at 2000, so neighbouring seeds do not
        // overlap below 1000 threads.
        o.seed = opt.seed * 1000 + i;
        if (!o.writeLogPath.empty()) o.writeLogPath += "." + std::to_string(i);  // one file per shard
        shards[i].index = i;
        shards[i].rec = std::make_unique<Recorder>();
        shards[i].sim = std::make_unique<Simulator>(o, profile, *shards[i].rec);
        std::string err;
        if (!shards[i].sim->init(err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 2;
        }
    }
    const size_t nShards = shards.size();
    auto clock = [&] { return static_cast<double>(Simulator::steadyNs() - opt.startNs) / 1e9; };
    auto sleepUntil = [&](double t) {
        double d = t - clock();
        if (d > 0) std::this_thread::sleep_for(std::chrono::duration<double>(d));
    };
    // Between steps the players play on, unmeasured, while the figures are added up.
    std::atomic<bool> pause{false};
    std::vector<std::thread> idle;
    // Each thread plays in slices of 50 ms and looks at pause between them, so stopIdle() waits
    // for about one slice.
    auto startIdle = [&] {
        pause = false;
        for (auto& sh : shards)
            idle.emplace_back([&pause, &sh] {
                while (!pause) sh.sim->runUntil(sh.sim->now() + 0.05);
            });
    };
    // After the joins no idle thread is using a simulator any more, and the step's own threads may
    // take them over. Before the first step there is nothing to join and the call does nothing.
    auto stopIdle = [&] {
        pause = true;
        for (auto& t : idle) t.join();
        idle.clear();
    };
    Watch self{"loadgen", {static_cast<int>(getpid())}, 0};

    // The leading # makes gnuplot skip the header line. The plot at the end picks its columns by
    // number (1 players, 2 requests, 5 p99), so new columns belong after these.
    std::FILE* csv = csvPath.empty() ? nullptr : std::fopen(csvPath.c_str(), "w");
    if (csv) {
        std::fprintf(csv, "# players requests_per_s p50_ms p95_ms p99_ms errors refusals loadgen_cpu");
        for (const Watch& w : watches) std::fprintf(csv, " %s_cpu %s_pss_mb", w.label.c_str(), w.label.c_str());
        std::fprintf(csv, "\n");
    }
    Json::Value report(Json::objectValue);
    report["profile"] = profile.name;
    report["threads"] = static_cast<int>(nShards);
    report["steps"] = Json::Value(Json::arrayValue);
    std::printf("profile %s, %zu thread(s), %d source address(es), target %s:%d\n", profile.name.c_str(), nShards,
                opt.sources, opt.host.c_str(), opt.port);
    bool stopped = false;
    // Taken by reference on purpose: the address of target is its place in steps, which is how the
    // previous step's size is found below.
    for (const long& target : steps) {
        double rampStart = clock();
        // Leaves out a step whose settling time alone would reach --max-seconds.
        if (rampStart + settle >= maxSeconds) {
            stopped = true;
            break;
        }
        // New players arrive at most --arrival-rate a second: a whole town logging in within
        // seconds measures the login storm, not the steady state.
        long arriving = target - (&target == steps.data() ? 0 : *(&target - 1));
        // The longer of --ramp and the time the arrival rate demands: from 2000 to 12000 players
        // at 200 a second takes 50 s, even with --ramp 20.
        double stepRamp = std::max(ramp, static_cast<double>(arriving) / arrivalRate);
        double measureStart = rampStart + stepRamp + settle;
        double measureEnd = std::min(measureStart + hold, maxSeconds);
        // A simulator belongs to one thread at a time, so the idle threads have to end before the
        // step's threads start.
        stopIdle();
        std::vector<std::thread> run;
        for (auto& sh : shards) {
            run.emplace_back([&, target, stepRamp] {
                Simulator& sim = *sh.sim;
                // Differences of running totals, so the shards' shares add up to exactly the
                // target despite the integer division: 10 players on 3 shards become 3, 3 and 4.
                long mine = target * static_cast<long>(sh.index + 1) / static_cast<long>(nShards) -
                            target * static_cast<long>(sh.index) / static_cast<long>(nShards);
                long have = static_cast<long>(sim.players());
                // Ramp: the step's new players arrive evenly.
                while (static_cast<long>(sim.players()) < mine) {
                    // Players due by now, rounded to the nearest: going from 100 to 300 in 20 s,
                    // after 5 s the fraction is 0.25 and 150 should be present. The fraction ends
                    // at exactly 1, which makes due equal to mine and lets the outer loop finish.
                    // A ramp of 0 adds everyone at once.
                    double frac = stepRamp > 0 ? std::min(1.0, (sim.now() - rampStart) / stepRamp) : 1.0;
                    long due = have + static_cast<long>(frac * static_cast<double>(mine - have) + 0.5);
                    while (static_cast<long>(sim.players()) < due) {
                        // Deals the pool out in turn, so no two shards use the same account: of 4
                        // shards, shard 1 gives its third player index 2 * 4 + 1 = 9. Past the end
                        // of the pool the player gets an empty account and registers.
                        size_t g = sim.players() * nShards + sh.index;
                        sim.addPlayer(g < pool.size() ? pool[g] : Simulator::Account{});
                    }
                    // Short slices keep the players already present going while the others arrive.
                    sim.runUntil(sim.now() + 0.02);
                }
                sim.runUntil(measureStart);
                // Emptied only after settling, so that logins and the first requests of the ramp
                // stay out of the step's figures.
                sh.rec->clearWindow();
                sim.resetPeakConnections();
                sh.rec->setMeasuring(true);
                sim.runUntil(measureEnd);
                sh.rec->setMeasuring(false);
            });
        }
        // The CPU baseline is taken when the shards begin to measure, so that processor use and
        // latencies describe the same stretch of time.
        sleepUntil(measureStart);
        for (Watch& w : watches) sample(w, 0, true);
        sample(self, 0, true);
        double t0 = clock();
        for (auto& t : run) t.join();
        // The time that really passed, not --hold, is what rates and CPU use are divided by; the
        // lower bound prevents a division by zero.
        double secs = std::max(1e-3, clock() - t0);
        std::vector<ProcSample> procs;
        // Sampled before the idle threads start, so that their work is not charged to the step.
        for (Watch& w : watches) procs.push_back(sample(w, secs, false));
        ProcSample me = sample(self, secs, false);
        startIdle();

        // The raw latencies of all shards are put together by message, because percentiles of
        // separate shards cannot be combined into the percentile of the whole.
        std::map<std::string, Recorder::Message> window;
        size_t loggedIn = 0, peak = 0;
        for (auto& sh : shards) {
            loggedIn += sh.sim->loggedIn();
            // Shards may reach their peaks at different moments, so the sum is an upper bound,
            // printed as "at most".
            peak += sh.sim->peakConnections();
            for (auto& [name, m] : sh.rec->window()) {
                Recorder::Message& w = window[name];
                w.latencyUs.insert(w.latencyUs.end(), m.latencyUs.begin(), m.latencyUs.end());
                w.ok += m.ok;
                w.refused += m.refused;
                w.errors += m.errors;
                for (const auto& [k, n] : m.refusals) w.refusals[k] += n;
                for (const auto& [k, n] : m.errorKinds) w.errorKinds[k] += n;
            }
            sh.rec->clearWindow();
        }
        std::vector<uint32_t> all;
        long errors = 0, refusals = 0;
        Json::Value step(Json::objectValue);
        step["players"] = static_cast<Json::Int64>(target);
        step["logged_in"] = static_cast<Json::UInt64>(loggedIn);
        step["seconds"] = secs;
        step["connections_peak"] = static_cast<Json::UInt64>(peak);
        std::printf("\n== %ld players (%zu logged in, at most %zu connections open), %.0f s steady\n", target,
                    loggedIn, peak, secs);
        std::printf("%-24s %9s %8s %8s %8s %8s %7s %8s  %s\n", "message", "req/s", "p50 ms", "p95 ms", "p99 ms",
                    "max ms", "errors", "refused", "refusals by key / errors by kind");
        Json::Value msgs(Json::objectValue);
        for (auto& [name, m] : window) {
            all.insert(all.end(), m.latencyUs.begin(), m.latencyUs.end());
            Recorder::Summary s = Recorder::summarize(m.latencyUs);
            errors += m.errors;
            refusals += m.refused;
            std::string detail;
            // The table shortens a refusal key by its first 10 characters, while the report keeps
            // it whole. A key shorter than that would make substr throw.
            for (const auto& [k, n] : m.refusals) detail += k.substr(10) + "×" + std::to_string(n) + " ";
            for (const auto& [k, n] : m.errorKinds) detail += "[" + k + "]×" + std::to_string(n) + " ";
            std::printf("%-24s %9.1f %8.2f %8.2f %8.2f %8.1f %7ld %8ld  %s\n", name.c_str(),
                        static_cast<double>(s.count) / secs, s.p50, s.p95, s.p99, s.max, m.errors, m.refused,
                        detail.c_str());
            Json::Value j(Json::objectValue);
            j["rate"] = static_cast<double>(s.count) / secs;
            j["p50_ms"] = s.p50;
            j["p95_ms"] = s.p95;
            j["p99_ms"] = s.p99;
            j["max_ms"] = s.max;
            j["errors"] = static_cast<Json::Int64>(m.errors);
            j["refused"] = static_cast<Json::Int64>(m.refused);
            // The key appears in the report only when there was a refusal, so a reader must cope
            // with its absence; error_kinds works the same way.
            for (const auto& [k, n] : m.refusals) j["refusals"][k] = static_cast<Json::Int64>(n);
            for (const auto& [k, n] : m.errorKinds) j["error_kinds"][k] = static_cast<Json::Int64>(n);
            msgs[name] = j;
        }
        Recorder::Summary s = Recorder::summarize(all);
        double rps = static_cast<double>(s.count) / secs;
        // The step's latencies to three significant digits, so that the reports of several
        // simulator processes merge into one distribution (bench/loadgen/merge_parts.py).
        Json::Value hist(Json::objectValue);
        // Counts runs of neighbours that share a bucket, which requires all to be in ascending
        // order; otherwise a later run would overwrite the count of an earlier one. For 12345 µs
        // the scale grows to 100 and the bucket is 123 * 100 = 12300, which takes in everything up
        // to 12399. Values below 1000 keep scale 1 and are stored exactly.
        for (size_t i = 0; i < all.size();) {
            uint32_t v = all[i], scale = 1;
            while (v / scale >= 1000) scale *= 10;
            const uint32_t bucket = v / scale * scale;
            size_t j = i;
            while (j < all.size() && all[j] / scale * scale == bucket) ++j;
            hist[std::to_string(bucket)] = static_cast<Json::UInt64>(j - i);
            i = j;
        }
        std::printf("%-24s %9.1f %8.2f %8.2f %8.2f %8.1f %7ld %8ld\n", "all", rps, s.p50, s.p95, s.p99, s.max, errors,
                    refusals);
        std::printf("cpu (%% of one core) and memory (PSS): loadgen %.0f%% %.0f MB", me.cpuPercent, me.pssMb);
        for (size_t i = 0; i < watches.size(); ++i)
            std::printf("; %s %.0f%% %.0f MB (%d processes)", watches[i].label.c_str(), procs[i].cpuPercent,
                        procs[i].pssMb, procs[i].processes);
        std::printf("\n");
        std::fflush(stdout);
        step["rate"] = rps;
        step["p50_ms"] = s.p50;
        step["p95_ms"] = s.p95;
        step["p99_ms"] = s.p99;
        step["errors"] = static_cast<Json::Int64>(errors);
        step["refused"] = static_cast<Json::Int64>(refusals);
        step["messages"] = msgs;
        step["latency_us"] = hist;
        step["loadgen_cpu_percent"] = me.cpuPercent;
        for (size_t i = 0; i < watches.size(); ++i) {
            step["processes"][watches[i].label]["cpu_percent"] = procs[i].cpuPercent;
            step["processes"][watches[i].label]["pss_mb"] = procs[i].pssMb;
            step["processes"][watches[i].label]["count"] = procs[i].processes;
        }
        report["steps"].append(step);
        if (csv) {
            std::fprintf(csv, "%ld %.1f %.3f %.3f %.3f %ld %ld %.0f", target, rps, s.p50, s.p95, s.p99, errors, refusals,
                         me.cpuPercent);
            for (const ProcSample& p : procs) std::fprintf(csv, " %.0f %.0f", p.cpuPercent, p.pssMb);
            std::fprintf(csv, "\n");
            // Flushed at each step, so the finished steps are in the file even if the run is cut
            // short.
            std::fflush(csv);
        }
        if (clock() >= maxSeconds) {
            stopped = true;
            break;
        }
        // The step that crossed the limit has already been printed and stored by now. The stopped
        // flag stays false, as the closing line uses it for --max-seconds alone.
        if (s.p99 > stopP99Ms) {
            std::printf("\np99 above %.0f ms: the later steps are past the knee, not run\n", stopP99Ms);
            break;
        }
    }
    // Needed on every way out of the loop: the totals below are read from the shards, and
    // destroying a thread that was not joined would terminate the program.
    stopIdle();
    if (csv) std::fclose(csv);
    long totalErrors = 0, totalAnswers = 0, reconnects = 0;
    std::map<std::string, long> errorKinds;
    std::vector<Simulator::Account> registered;
    for (auto& sh : shards) {
        totalErrors += sh.rec->totalErrors();
        totalAnswers += sh.rec->totalAnswers();
        reconnects += sh.sim->reconnects();
        for (const auto& [k, n] : sh.rec->totalErrorKinds()) errorKinds[k] += n;
        registered.insert(registered.end(), sh.sim->registered().begin(), sh.sim->registered().end());
    }

    if (!accountsPath.empty() && !registered.empty()) {
        // Registered accounts join the pool in player order, so the next run logs the same players in.
        std::vector<Simulator::Account> merged = pool;
        for (const auto& a : registered) merged.push_back(a);
        // Rewrites the whole file in the form readPool() expects. The old entries come first and
        // keep their positions, which matters because players pick accounts by index.
        std::ofstream out(accountsPath, std::ios::trunc);
        for (const auto& a : merged) out << a.logon << ' ' << a.password << ' ' << a.device << '\n';
        std::printf("\naccount pool %s: %zu accounts\n", accountsPath.c_str(), merged.size());
    }
    report["total_errors"] = static_cast<Json::Int64>(totalErrors);
    report["total_answers"] = static_cast<Json::Int64>(totalAnswers);
    report["reconnects"] = static_cast<Json::Int64>(reconnects);
    for (const auto& [k, n] : errorKinds) report["error_kinds"][k] = static_cast<Json::Int64>(n);
    if (!reportPath.empty()) {
        std::ofstream out(reportPath, std::ios::trunc);
        Json::StreamWriterBuilder w;
        out << Json::writeString(w, report) << '\n';
    }
    // Plotting needs the CSV, since gnuplot reads the points from that file; it has been closed
    // above, so all rows are there.
    if (!plotPath.empty() && !csvPath.empty()) {
        std::string cmd = "gnuplot";
        if (std::FILE* g = popen(cmd.c_str(), "w")) {
            std::fprintf(g,
                         "set terminal pngcairo size 900,540 noenhanced\nset output '%s'\n"
                         "set title 'vesmora-server: p99 latency and throughput against players (%s)'\n"
                         "set xlabel 'concurrent players'\nset ylabel 'p99 latency (ms)'\nset y2label 'requests/s'\n"
                         "set ytics nomirror\nset y2tics\nset grid\nset key left top\n"
                         "plot '%s' using 1:5 with linespoints title 'p99 (ms)', "
                         "50 with lines dashtype 2 title '50 ms', "
                         "'%s' using 1:2 axes x1y2 with linespoints title 'requests/s'\n",
                         plotPath.c_str(), profile.name.c_str(), csvPath.c_str(), csvPath.c_str());
            // pclose() waits for gnuplot and returns its status, which is also non-zero when the
            // shell could not find the program. A failed plot does not change the exit status.
            if (pclose(g) != 0) std::fprintf(stderr, "gnuplot failed; the figures are in %s\n", csvPath.c_str());
        }
    }
    std::printf("\n%ld answers, %ld errors, %ld reconnects of kept-alive connections%s\n", totalAnswers, totalErrors,
                reconnects, stopped ? " (stopped at --max-seconds)" : "");
    for (const auto& [k, n] : errorKinds) std::printf("  error %s ×%ld\n", k.c_str(), n);
    // No answers at all counts as a failure too, so a run that measured nothing cannot pass.
    if (failOnError && (totalErrors > 0 || totalAnswers == 0)) return 1;
    return 0;
}
