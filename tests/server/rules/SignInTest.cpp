#include "ServerFixture.h"

#include <latch>
#include <set>
#include <thread>

namespace vstest {
namespace {

using SignInTest = ServerTest;

TEST_F(SignInTest, SignOncePerDayThroughTheMonth) {
    Player p = newPlayer();  // 2024-06-01 12:00 UTC
    Json::Value d = ok("KRV_00001127", with(p), p);
    ASSERT_TRUE(hasMembers(d, {{"SignNumber", J::Int}, {"SignLastTime", J::Int}, {"ServerTime", J::Int}, {"dayList", J::Arr}}));
    EXPECT_EQ(d["SignNumber"].asInt(), 0);
    EXPECT_EQ(d["dayList"].size(), 30u);  // June
    EXPECT_TRUE(hasMembers(d["dayList"][0], {{"DayId", J::Int}, {"RewardType", J::Int}, {"MallId", J::Int},
                                             {"RewardHowMach", J::Int}, {"MakeIndex", J::Int}, {"RewardImg", J::Str}}));
    // Never signed: the last sign time must not fall on today's day of the month.
    int64_t last = d["SignLastTime"].asInt64();
    EXPECT_NE((last / 86400), (kStart / 86400));

    int64_t gold = user(p).gold;
    ok("KRV_00001128", with(p), p);
    EXPECT_EQ(user(p).gold, gold + config_.signDays[0].amount);
    EXPECT_EQ(refusal("KRV_00001128", with(p), p), "KRV_ERROR_2807");
    d = ok("KRV_00001127", with(p), p);
    EXPECT_EQ(d["SignNumber"].asInt(), 1);
    EXPECT_EQ(d["SignLastTime"].asInt64(), kStart);
    EXPECT_EQ(d["dayList"][0]["MakeIndex"].asInt(), 1);

    clock_->set(kStart + 12 * 3600);  // just past midnight
    login(p, p.device);
    ok("KRV_00001128", with(p), p);
    EXPECT_EQ(ok("KRV_00001127", with(p), p)["SignNumber"].asInt(), 2);

    clock_->set(kStart + 30 * 86400);  // 2024-07-01: a new calendar
    login(p, p.device);
    d = ok("KRV_00001127", with(p), p);
    EXPECT_EQ(d["SignNumber"].asInt(), 0);
    EXPECT_EQ(d["dayList"].size(), 31u);
    ok("KRV_00001128", with(p), p);
    EXPECT_EQ(ok("KRV_00001127", with(p), p)["SignNumber"].asInt(), 1);
}

TEST_F(SignInTest, FebruaryCardsEndOnTheMonthsLastDay) {
    struct Case {
        int64_t firstNoon;  // the 1st of the month, 12:00 UTC
        unsigned days, nextDays;
    };
    for (const Case& c : {Case{1706788800, 29, 31},    // 2024: leap year
                          Case{1675252800, 28, 31}}) {  // 2023
        SCOPED_TRACE(c.days);
        clock_->set(c.firstNoon);
        Player p = newPlayer("device-" + std::to_string(c.days));
        EXPECT_EQ(ok("KRV_00001127", with(p), p)["dayList"].size(), c.days);
        for (unsigned d = 0; d < c.days; ++d) {
            clock_->set(c.firstNoon + static_cast<int64_t>(d) * 86400);
            login(p, p.device);
            ok("KRV_00001128", with(p), p);
        }
        Json::Value last = ok("KRV_00001127", with(p), p);
        EXPECT_EQ(last["SignNumber"].asUInt(), c.days);
        EXPECT_EQ(last["dayList"][c.days - 1]["MakeIndex"].asInt(), 1);

        clock_->set(c.firstNoon + static_cast<int64_t>(c.days) * 86400 - 12 * 3600);  // midnight: March 1st
        login(p, p.device);
        Json::Value march = ok("KRV_00001127", with(p), p);
        EXPECT_EQ(march["SignNumber"].asInt(), 0);
        EXPECT_EQ(march["dayList"].size(), c.nextDays);
        EXPECT_NE(march["SignLastTime"].asInt64() / 86400, march["ServerTime"].asInt64() / 86400);
        ok("KRV_00001128", with(p), p);
        EXPECT_EQ(ok("KRV_00001127", with(p), p)["SignNumber"].asInt(), 1);
    }
}

TEST_F(SignInTest, TwoSimultaneousSignsGrantOnce) {
    Player p = newPlayer();
    const int64_t gold = user(p).gold;
    std::latch start(2);
    std::vector<Json::Value> answers(2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] = call("KRV_00001128", with(p), p.cookie);
        });
    for (auto& t : threads) t.join();
    std::multiset<std::string> outcomes;
    for (const auto& a : answers) outcomes.insert(a["MegSte"].asInt() == 10000 ? "ok" : a["ReturnKey"].asString());
    EXPECT_EQ(outcomes, (std::multiset<std::string>{"KRV_ERROR_2807", "ok"}));
    EXPECT_EQ(user(p).gold, gold + config_.signDays[0].amount);
    EXPECT_EQ(user(p).signCount, 1);
}

}  // namespace
}  // namespace vstest
