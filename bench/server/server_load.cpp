// Loopback load generator: keep-alive connections each sending one request at a time.
// Measures message 3 (user info) and message 15 (keep-alive) of vesmora-server against a
// bare cpp-httplib handler returning a constant JSON answer, all with TCP_NODELAY.
#include "GameServer.h"

#include <httplib.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Compares the request rate and latency of a game server with those of a minimal HTTP handler,
// both running inside this process. main starts the two on loopback ports, registers and logs in
// one account over HTTP, and passes its session cookie to load(). load() drives either server with
// the same client code and check, so the bare figures serve as the base for the ratios report()
// prints. The servers must be up before load() runs and stopped before their folder is removed.
struct Figures {
    double rps = 0;
    double p50 = 0, p99 = 0;  // milliseconds
    long errors = 0;
};

// Runs one thread per connection, each sending its next request only after the last answer, so
// slower answers also lower the rate.
Figures load(int port, const std::string& body, const std::string& cookie, int connections, double seconds) {
    std::atomic<bool> go{false}, stop{false};
    // Sized before the threads start; each thread writes only its own slot, so no lock is needed.
    std::vector<std::vector<float>> lat(static_cast<size_t>(connections));
    std::vector<long> errs(static_cast<size_t>(connections), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client cli("127.0.0.1", port);
            cli.set_keep_alive(true);
            cli.set_tcp_nodelay(true);
            httplib::Headers h;
            if (!cookie.empty()) h.emplace("Cookie", cookie);
            auto& mine = lat[static_cast<size_t>(i)];
            // Room for 1048576 latencies up front, so that growing the vector does not hold up a
            // connection during the run.
            mine.reserve(1 << 20);
            while (!go) std::this_thread::yield();
            // Looked at between requests only: one already under way is finished and counted.
            while (!stop) {
                auto t0 = Clock::now();
                auto res = cli.Post("/API.asmx/AnchorAPI", h, body, "application/x-www-form-urlencoded");
                auto t1 = Clock::now();
                // Status 200 alone is not enough; the body must hold this exact text, without
                // spaces. The bare handler's constant contains it and so passes the same test.
                if (!res || res->status != 200 || res->body.find("\"MegSte\":10000") == std::string::npos) {
                    // Prints only the first error of each connection.
                    if (errs[static_cast<size_t>(i)]++ == 0 && std::getenv("VESMORA_LOAD_VERBOSE"))
                        std::fprintf(stderr, "error: %s\n", res ? res->body.c_str() : httplib::to_string(res.error()).c_str());
                }
                // Failed requests are timed as well, so the rate includes them.
                mine.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
            }
        });
    }
    auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    // Taken after the joins, so requests that ended after stop are set against the time they
    // needed.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    Figures f;
    for (size_t i = 0; i < lat.size(); ++i) {
        all.insert(all.end(), lat[i].begin(), lat[i].end());
        f.errors += errs[i];
    }
    std::sort(all.begin(), all.end());
    f.rps = static_cast<double>(all.size()) / elapsed;
    if (!all.empty()) {
        f.p50 = all[all.size() / 2];
        // Of 1000 sorted values this picks index 990; with a single value the index is 0.
        f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

// The JSON goes into the form field unescaped, so keys and values must not contain characters
// special to form encoding, such as & or +.
std::string envelope(const std::string& key, const Json::Value& value) {
    Json::Value req(Json::objectValue);
    req["key"] = key;
    req["value"] = value;
    return "jsonstr=" + Json::FastWriter().write(req);
}

// A base of 0 leaves out the ratio, as for the bare handler itself; 50000 against 100000 prints
// 0.50.
void report(const char* name, const Figures& f, double base) {
    std::printf("%-28s %10.0f req/s   p50 %6.2f ms   p99 %6.2f ms   errors %ld", name, f.rps, f.p50, f.p99, f.errors);
    if (base > 0) std::printf("   %.2f of bare", f.rps / base);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int connections = argc > 1 ? std::atoi(argv[1]) : 64;
    double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    // cpp-httplib keeps a pool thread on each open keep-alive connection, so the pool must exceed
    // the connections: 64 get 80 threads.
    int threads = connections + 16;

    // The bare handler: what cpp-httplib itself costs on this machine.
    httplib::Server bare;
    bare.set_tcp_nodelay(true);
    // The library closes a connection after this many requests; a high count keeps reconnects out
    // of the figures.
    bare.set_keep_alive_max_count(1000000);
    bare.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    const std::string constant = "{\"MegBody\":{\"ServerTime\":1},\"MegSte\":10000}";
    bare.Post("/API.asmx/AnchorAPI", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(constant, "application/json; charset=utf-8");
    });
    // Binding before the thread starts makes the port known here.
    int barePort = bare.bind_to_any_port("127.0.0.1");
    std::thread bareThread([&] { bare.listen_after_bind(); });

    // The process id keeps runs at the same time apart.
    auto dir = std::filesystem::temp_directory_path() / ("vesmora_load_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    vs::ServerOptions o;
    o.port = 0;
    o.dbPath = (dir / "load.db").string();
    o.imagesDir = dir.string();
    std::string error;
    if (!vs::GameConfig::loadDefaults(o.config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    o.threads = 16;  // the game server's handlers; its connections hold no thread
    o.config.maxConnectionsPerAddress = connections + 8;  // every connection comes from loopback
    o.connections = argc > 3 ? std::atoi(argv[3]) : 16;
    o.log = [](const std::string&) {};  // the log line is measured, its sink is not
    vs::GameServer server(std::move(o));
    if (!server.start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    server.runInBackground();

    // One player, one session shared by every connection.
    httplib::Client cli("127.0.0.1", server.port());
    Json::Value reg(Json::objectValue);
    reg["RGCK"] = "load";
    Json::Value a;
    Json::Reader().parse(cli.Post("/API.asmx/AnchorAPI", envelope("KRV_00001144", reg), "application/x-www-form-urlencoded")->body, a);
    Json::Value login(Json::objectValue);
    // The credentials are copied out before the login's answer is parsed into the same variable.
    login["ACTS"] = a["MegBody"]["LogonName"];
    login["LAPS"] = a["MegBody"]["LogonPwd"];
    login["LGCK"] = "load";
    auto res = cli.Post("/API.asmx/AnchorAPI", envelope("KRV_00001102", login), "application/x-www-form-urlencoded");
    Json::Reader().parse(res->body, a);
    std::string sc = res->get_header_value("Set-Cookie");
    // Keeps only the name and value: "id=abc; Path=/" becomes "id=abc".
    std::string cookie = sc.substr(0, sc.find(';'));
    std::string krvos = std::to_string(a["MegBody"]["Krvos"].asInt64());

    Json::Value info(Json::objectValue);
    info["Krvos"] = krvos;
    Json::Value beat = info;
    beat["LGCK"] = "load";

    std::printf("%d keep-alive connections, %.1f s each, TCP_NODELAY on both sides\n", connections, seconds);
    load(barePort, "jsonstr={}", "", connections, 0.5);  // warm-up
    // Sends the same body as the message 15 run, but no cookie.
    Figures fb = load(barePort, envelope("KRV_00001121", beat), "", connections, seconds);
    Figures f3 = load(server.port(), envelope("KRV_00001103", info), cookie, connections, seconds);
    Figures f15 = load(server.port(), envelope("KRV_00001121", beat), cookie, connections, seconds);
    report("bare cpp-httplib handler", fb, 0);
    report("message 3 (user info)", f3, fb.rps);
    report("message 15 (keep-alive)", f15, fb.rps);

    server.stop();
    // Makes listen_after_bind return, without which the join would wait forever.
    bare.stop();
    bareThread.join();
    std::filesystem::remove_all(dir);
    return 0;
}
