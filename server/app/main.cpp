/*
 * Reads the command line and the game configuration, then runs the server until SIGINT or SIGTERM
 * arrives or the listener fails. The order matters: the configuration has to be complete before
 * the options move into the server, and the signals have to be blocked before any thread starts.
 * The exit code is 2 for a bad command line, 1 when the configuration or the start fails, and 0
 * after a normal stop or --help.
 */
#include "GameServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

void usage() {
    std::printf(
        "usage: vesmora-server [options]\n"
        "  --host HOST     address to listen on (default 127.0.0.1)\n"
        "  --port PORT     port, 0 picks a free one (default 8080)\n"
        "  --db DB         SQLite file, or PostgreSQL as postgresql://USER@HOST:PORT/NAME or libpq\n"
        "                  keywords; created, migrated and seeded when new (default vesmora.db)\n"
        "  --images DIR    folder served under /images/ (default images)\n"
        "  --config FILE   game configuration merged over the built-in one\n"
        "  --debug-client-clock  (tests only) the clock follows the newest X-Vesmora-Clock\n"
        "                  request header, so a headless player's test clock drives the rules\n");
}

}  // namespace

int main(int argc, char** argv) {
    vs::ServerOptions opt;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference and moves it on, so the loop does not take the value for an
        // option. A missing value ends the process here, so callers need no check.
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vesmora-server: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--host") opt.host = next("--host");
        else if (a == "--port") {
            char* end = nullptr;
            const char* v = next("--port");
            long p = std::strtol(v, &end, 10);
            // The first two tests refuse an empty value and trailing characters such as "80a". A
            // number too large for long comes back as LONG_MAX and fails the range test.
            if (!*v || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "vesmora-server: bad port %s\n", v);
                return 2;
            }
            opt.port = static_cast<int>(p);
        } else if (a == "--db") opt.dbPath = next("--db");
        else if (a == "--images") opt.imagesDir = next("--images");
        else if (a == "--config") configPath = next("--config");
        else if (a == "--debug-client-clock") {
            // Both pointers share one clock, so moving clientClock also moves the time read
            // through opt.clock. It starts at the system's time.
            opt.clientClock = std::make_shared<vs::ManualClock>(vs::SystemClock().now());
            opt.clock = opt.clientClock;
        }
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "vesmora-server: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }

    std::string error;
    // Both ways of loading report through this flag and error; only a file that cannot be opened
    // is handled on the spot.
    bool loaded = false;
    if (configPath.empty()) {
        loaded = vs::GameConfig::loadDefaults(opt.config, error);
    } else {
        std::ifstream in(configPath);
        if (!in) {
            std::fprintf(stderr, "vesmora-server: cannot read %s\n", configPath.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        loaded = vs::GameConfig::loadMerged(text.str(), opt.config, error);
    }
    if (!loaded) {
        std::fprintf(stderr, "vesmora-server: %s\n", error.c_str());
        return 1;
    }

    // Signals go to one waiting thread, so the stop happens outside a handler.
    sigset_t set;
    // Threads inherit the mask of the thread that creates them, so blocking has to come before the
    // server exists. Otherwise a signal could reach a thread that does not block it and kill the
    // process with no orderly stop.
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Has to precede the move on the next line, which gives opt's contents away.
    opt.connections = opt.config.dbConnections;
    vs::GameServer server(std::move(opt));
    if (!server.start(error)) {
        std::fprintf(stderr, "vesmora-server: %s\n", error.c_str());
        return 1;
    }
    // Started only after start() has succeeded: an early return with an unjoined thread would
    // terminate the program. It uses server by reference, so it must be joined before server is
    // destroyed.
    std::thread waiter([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    std::printf("listening on %s:%d\n", server.host().c_str(), server.port());
    // stdout is buffered when it goes to a pipe or file; the flush lets a program that waits for
    // this line see it at once.
    std::fflush(stdout);
    server.run();
    // run() also ends when the listener fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // When the listener failed, the waiter still calls stop() after run() has returned, so stop()
    // has to work in that order too.
    waiter.join();
    std::fprintf(stderr, "vesmora-server: stopped\n");
    return 0;
}
