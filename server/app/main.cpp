/*
 * Runs the game server, or one of two operator commands on its database, from the command line.
 * Options are parsed first and the configuration is loaded next, since both the commands and the
 * server work from them; a command then returns before any signal or listener is set up. For the
 * server, signals are blocked, the listener is started, a waiter thread turns SIGINT or SIGTERM
 * into stop(), and the main thread stays in run() until the end. Status 2 means a bad command
 * line, 1 a failure in loading or starting.
 */
#include "AdminCommands.h"
#include "GameServer.h"
#include "VesmoraVersion.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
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
        "  --videos DIR    folder served under /videos/ (default: none)\n"
        "  --web DIR       the browser build, served under / (default: none)\n"
        "  --config FILE   game configuration merged over the built-in one\n"
        "  --admin-port PORT  the admin listener (/metrics, the operator console): 0 a free one,\n"
        "                  printed as \"admin on HOST:PORT\"; off unless given\n"
        "  --admin-host HOST  its address (default 127.0.0.1)\n"
        "  --version       print the version\n"
        "usage: vesmora-server admin add NAME [--db DB] [--config FILE]   the password is read from stdin\n"
        "       vesmora-server admin ledger-check [--db DB]               balances against the ledger\n"
        "  --debug-client-clock  (tests only) the clock follows the newest X-Vesmora-Clock\n"
        "                  request header, so a headless player's test clock drives the rules\n");
}

}  // namespace

int main(int argc, char** argv) {
    vs::ServerOptions opt;
    std::string configPath;
    std::string adminCommand, adminName;
    int first = 1;
    // The command words are taken off first and the remaining arguments go through the same option
    // loop. "admin add" without a name has argc 3, fails the inner test and ends in the usage
    // text.
    if (argc > 2 && std::strcmp(argv[1], "admin") == 0) {
        adminCommand = argv[2];
        first = 3;
        if (adminCommand == "add" && argc > 3) {
            adminName = argv[3];
            first = 4;
        } else if (adminCommand != "ledger-check") {
            usage();
            return 2;
        }
    }
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it. The next
        // argument is taken as it stands, even when it begins with dashes.
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vesmora-server: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        auto port = [&](const char* name) {
            char* end = nullptr;
            const char* v = next(name);
            long p = std::strtol(v, &end, 10);
            // Refuses an empty value, trailing characters and numbers outside 0 to 65535: "80x"
            // stops at the x, so *end is not zero.
            if (!*v || *end || p < 0 || p > 65535) {
                std::fprintf(stderr, "vesmora-server: bad port %s\n", v);
                std::exit(2);
            }
            return static_cast<int>(p);
        };
        if (a == "--host") opt.host = next("--host");
        else if (a == "--port") opt.port = port("--port");
        else if (a == "--db") opt.dbPath = next("--db");
        else if (a == "--images") opt.imagesDir = next("--images");
        else if (a == "--videos") opt.videosDir = next("--videos");
        else if (a == "--web") opt.webDir = next("--web");
        else if (a == "--config") configPath = next("--config");
        else if (a == "--admin-host") opt.adminHost = next("--admin-host");
        else if (a == "--admin-port") opt.adminPort = port("--admin-port");
        else if (a == "--debug-client-clock") {
            // Both pointers share one clock object, so setting the time through clientClock is
            // seen by whatever reads clock. It starts at the present system time.
            opt.clientClock = std::make_shared<vs::ManualClock>(vs::SystemClock().now());
            opt.clock = opt.clientClock;
        }
        else if (a == "--version") {
            std::printf("vesmora-server %s\n", VESMORA_VERSION);
            return 0;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "vesmora-server: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }

    std::string error;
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
        // An empty file gives empty text, which loadMerged then refuses as not being JSON.
        text << in.rdbuf();
        loaded = vs::GameConfig::loadMerged(text.str(), opt.config, error);
    }
    if (!loaded) {
        std::fprintf(stderr, "vesmora-server: %s\n", error.c_str());
        return 1;
    }

    if (adminCommand == "add") {
        std::string password;
        // Reads one line without its newline. At end of input the password stays empty, and
        // addOperator refuses it for its length.
        std::getline(std::cin, password);
        return vs::AdminCommands::addOperator(opt.dbPath, opt.config, adminName, password, std::cout);
    }
    if (adminCommand == "ledger-check") return vs::AdminCommands::checkLedger(opt.dbPath, std::cout);

    // Signals go to one waiting thread, so the stop happens outside a handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Must come before the server is created: new threads inherit the mask, and a thread with
    // these signals unblocked could take one by its default action and end the process before
    // sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // These lines come before the move: afterwards opt's strings and configuration can no longer
    // be relied on, and adminHost is still needed for the printed line.
    opt.connections = opt.config.dbConnections;
    const std::string adminHost = opt.adminHost;
    vs::GameServer server(std::move(opt));
    if (!server.start(error)) {
        std::fprintf(stderr, "vesmora-server: %s\n", error.c_str());
        return 1;
    }
    // The thread holds a reference to server, so it has to be joined before main returns and
    // destroys it. It is created only after a successful start, which keeps the early return above
    // free of a joinable thread.
    std::thread waiter([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    // stdout's first line is the address (scripts read it); the version goes to the log.
    std::fprintf(stderr, "vesmora-server %s\n", VESMORA_VERSION);
    std::printf("listening on %s:%d\n", server.host().c_str(), server.port());
    if (server.adminPort() > 0) std::printf("admin on %s:%d\n", adminHost.c_str(), server.adminPort());
    // A piped stdout is buffered in full, so a script waiting for the address would see nothing
    // while run() blocks.
    std::fflush(stdout);
    server.run();
    // run() also ends when the listener fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "vesmora-server: stopped\n");
    return 0;
}
