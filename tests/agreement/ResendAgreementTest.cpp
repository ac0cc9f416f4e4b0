// Every write the client sends under a request id is one the server carries out once per id; and
// a purchase whose answer was lost on the way back shows the box, is not resent by the channel,
// and the player's second tap is carried out once and shown as done.
#include "ServerFixture.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/platform/CurlHttpTransport.h"
#include "engine/platform/HttpClient.h"
#include "app/CDeploymentSettings.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "rules/GameRules.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vstest {
namespace {

TEST(ResendAgreement, EveryWriteWithASessionCarriesARequestId) {
    for (const vs::MessageRule& rule : vs::GameRules::catalogue()) {
        const auto id = static_cast<En_Message_ID>(rule.id);
        SCOPED_TRACE("id " + std::to_string(rule.id) + " " + rule.key);
        // The server keeps replies per session player; a write without one (login, registration)
        // is the player's own second tap, a new action.
        EXPECT_EQ(CHttpManager::carriesRequestId(id), rule.writes && rule.needsSession);
    }
}

// The real transport, with the cookie of the test's player on every request; the answer to the
// first request naming `lose` is dropped after the server has handled it.
class LosingTransport : public ve::HttpTransport {
public:
    LosingTransport(std::string cookie, std::string lose) : cookie_(std::move(cookie)), lose_(std::move(lose)) {}
    void start(ve::HttpTransferOrder transfer, Done done) override {
        ++sent;
        transfer.headers.push_back("Cookie: " + cookie_);
        const bool loseThis = !lost_ && std::string(transfer.body.begin(), transfer.body.end()).find(lose_) != std::string::npos;
        if (loseThis) lost_ = true;
        inner_.start(std::move(transfer), [loseThis, done = std::move(done)](ve::HttpTransferResult r) {
            if (loseThis) r = {false, 0, {}, {}, "answer lost on the way back"};
            done(std::move(r));
        });
    }
    std::atomic<int> sent{0};

private:
    ve::CurlHttpTransport inner_;
    std::string cookie_, lose_;
    bool lost_ = false;
};

class Screen : public ve::Ref {
public:
    void onDone() { ++calls; }
    void onFailed() { ++failures; }
    int calls = 0, failures = 0;
};

class ResendOverTheWire : public ServerTest {
protected:
    void TearDown() override {
        ve::HttpClient::getInstance()->setTransport(nullptr);
        ServerTest::TearDown();
    }
    // The channel's completions come from the transport's thread through the main-thread queue.
    static bool drainUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            ve::MainThreadQueue::getInstance()->drain();
            std::this_thread::yield();
        }
        ve::AutoreleasePool::getInstance()->drain();
        return done();
    }
};

TEST_F(ResendOverTheWire, APurchaseWhoseAnswerWasLostShowsTheBoxAndTheSecondTapBuysOnce) {
    Player p = newPlayer();
    setMoney(p, 0, 100);
    auto transport = std::make_shared<LosingTransport>(p.cookie, "KRV_00001117");
    ve::HttpClient::getInstance()->setTransport(transport);
    CDeploymentSettings::getInstance()->setApiBaseUrl("http://127.0.0.1:" + std::to_string(server_->port()));
    ve::RefPtr<Screen> screen(new Screen());
    screen->release();
    auto buy = [&] {
        CHttpManager::getInstance()->sendHttpRequest(
            MSG_SHOP_BUY, CMessageCatalogue::buildShopBuyRequest(static_cast<int>(p.id), 5, 2), screen.get(),
            ve::Callback<>(screen.get(), &Screen::onDone), ve::Callback<>(screen.get(), &Screen::onFailed),
            false);
    };
    CHttpManager::getInstance()->forgetFailedWrites();
    buy();
    ASSERT_TRUE(drainUntil([&] { return screen->failures > 0; }));
    EXPECT_EQ(screen->calls, 0);
    // Not sent again by the channel; carried out on the server all the same.
    EXPECT_EQ(transport->sent.load(), 1);
    EXPECT_EQ(user(p).diamonds, 100 - 2 * config_.shopItem(5)->price);

    buy();
    ASSERT_TRUE(drainUntil([&] { return screen->calls > 0; }));
    EXPECT_EQ(screen->failures, 1);
    EXPECT_EQ(transport->sent.load(), 2);
    // Charged once, two pouches in the bag once.
    EXPECT_EQ(user(p).diamonds, 100 - 2 * config_.shopItem(5)->price);
    db_->begin(false);
    EXPECT_EQ(db_->bagCount(p.id, 5), 2);
    db_->rollback();
    size_t carried = 0, replayed = 0;
    for (const std::string& line : logLines()) {
        if (line.rfind("KRV_00001117 ", 0) != 0) continue;
        ++carried;
        replayed += line.find(" replayed") != std::string::npos;
    }
    EXPECT_EQ(carried, 2u);
    EXPECT_EQ(replayed, 1u);
    EXPECT_EQ(CHttpManager::getInstance()->getFailedWriteCount(), 0u);
    CDeploymentSettings::getInstance()->setApiBaseUrl(CDeploymentSettings::kDefaultApiBaseUrl);
}

}  // namespace
}  // namespace vstest
