#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace vstest {

// The throwaway PostgreSQL cluster of the tests (tests/server/pg_cluster.sh).
// Under ctest one cluster serves every test process (VESMORA_TEST_PG_DIR, started
// by a fixture test); a test binary run by hand starts its own and stops it at exit.
// Each test gets a fresh database of its own.
class PgTestCluster {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin/initdb";

    static bool installed() { return std::filesystem::exists(kBin); }

    // The socket folder of a running cluster; empty (with `error`) when none could start.
    static const std::string& socketDir(std::string& error) {
        static std::once_flag once;
        static std::string dir, why;
        std::call_once(once, [] {
            if (const char* shared = std::getenv("VESMORA_TEST_PG_DIR"); shared && *shared) {
                if (std::filesystem::exists(std::string(shared) + "/ready")) {
                    dir = shared;
                } else {
                    why = std::string("the shared test cluster in ") + shared + " is not running";
                }
                return;
            }
            char tmpl[] = "/tmp/vpg-XXXXXX";
            if (!::mkdtemp(tmpl)) {
                why = "cannot make a folder for the test cluster";
                return;
            }
            const std::string d = tmpl;
            const std::string cmd = std::string(VESMORA_SOURCE_DIR) + "/tests/server/pg_cluster.sh start " + d;
            if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(d + "/ready")) {
                why = "the test cluster did not start (" + cmd + ")";
                return;
            }
            dir = d;
            std::atexit([] {
                const std::string stop = std::string(VESMORA_SOURCE_DIR) + "/tests/server/pg_cluster.sh stop " + dir;
                (void)std::system(stop.c_str());
            });
        });
        error = why;
        return dir;
    }

    // Creates a fresh database and returns its connection string; empty with `error` on failure.
    static std::string createDatabase(std::string& error, std::string& name) {
        const std::string& dir = socketDir(error);
        if (dir.empty()) return {};
        static std::atomic<int> counter{0};
        name = "vt_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        if (!admin(dir, "CREATE DATABASE " + name, error)) return {};
        return "host=" + dir + " user=postgres dbname=" + name;
    }

    static void dropDatabase(const std::string& name) {
        std::string error;
        const std::string& dir = socketDir(error);
        if (!dir.empty() && !name.empty()) admin(dir, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", error);
    }

    // Runs one statement on the cluster's maintenance database.
    static bool admin(const std::string& dir, const std::string& sql, std::string& error) {
        const std::string info = "host=" + dir + " user=postgres dbname=postgres";
        PGconn* c = PQconnectdb(info.c_str());
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (ok) {
            PGresult* r = PQexec(c, sql.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!ok) error = PQerrorMessage(c);
        PQfinish(c);
        return ok;
    }
};

}  // namespace vstest
