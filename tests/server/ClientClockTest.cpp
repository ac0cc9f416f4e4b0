// The --debug-client-clock hook: the server's clock follows the player's
// "X-Vesmora-Clock" header.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "GameServer.h"

namespace {

// The requests go one after another to a single server, and the shared clock is read after each. A
// row therefore starts from the time the row before it left behind.
TEST(ClientClock, LoginsSetItOtherRequestsOnlyMoveItForward) {
    constexpr int64_t kStart = 1717243200;
    const auto dir = std::filesystem::temp_directory_path() / ("vesmora_client_clock_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "images");
    std::string error;
    vs::ServerOptions o;
    ASSERT_TRUE(vs::GameConfig::loadDefaults(o.config, error)) << error;
    // Port 0 lets the system choose a free port, which server->port() reports later.
    o.port = 0;
    o.dbPath = (dir / "game.db").string();
    o.imagesDir = (dir / "images").string();
    o.clientClock = std::make_shared<vs::ManualClock>(kStart);
    // Both options point to the same clock, so a time taken from the header becomes the server's
    // own time.
    o.clock = o.clientClock;
    o.threads = 2;
    o.connections = 1;
    o.log = [](const std::string&) {};
    // Kept aside because the options are moved into the server on the next line.
    auto clock = o.clientClock;
    auto server = std::make_unique<vs::GameServer>(std::move(o));
    ASSERT_TRUE(server->start(error)) << error;
    server->runInBackground();

    struct Case {
        const char* key;
        std::string header;
        int64_t expected;
    };
    const std::string us = "000000";
    // The header holds microseconds: seconds followed by six digits. With "500000" at the end the
    // half second is dropped, giving kStart + 10.
    const Case cases[] = {
        {"KRV_00001121", std::to_string(kStart + 100) + us, kStart + 100},  // forward
        {"KRV_00001121", std::to_string(kStart + 50) + us, kStart + 100},   // never back
        {"KRV_00001121", "soon", kStart + 100},                             // not a number
        {"KRV_00001121", "", kStart + 100},                                 // no header
        {"KRV_00001102", std::to_string(kStart + 10) + "500000", kStart + 10},  // a login sets it
        {"KRV_00001144", std::to_string(kStart + 5) + us, kStart + 5},          // so does a registration
    };
    for (const Case& c : cases) {
        httplib::Client cli("127.0.0.1", server->port());
        httplib::Headers h;
        // An empty string in the table means that the header is not sent at all.
        if (!c.header.empty()) h.emplace(vs::GameServer::kClientClockHeader, c.header);
        const std::string body = std::string("jsonstr={\"key\":\"") + c.key + "\",\"value\":{}}";
        auto res = cli.Post("/API.asmx/AnchorAPI", h, body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << c.key;
        EXPECT_EQ(clock->now(), c.expected) << c.key << " " << c.header;
    }
    // The server goes first, since its database file lies in the folder removed next.
    server.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
