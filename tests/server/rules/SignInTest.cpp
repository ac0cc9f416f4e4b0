/*
 * Follows one player through the sign-in calendar by moving the test clock: a first sign, a
 * refused second one on the same day, the next day and the next month. The calendar reply is read
 * again after each step, so its count, last time and day marks are checked against the signs made
 * so far.
 */
#include "ServerFixture.h"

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
    // Whole division by 86400 turns seconds into a day number, so the time of day does not matter.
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
    // The clock jump outlasts the session, which ends after an idle hour.
    login(p, p.device);
    ok("KRV_00001128", with(p), p);
    EXPECT_EQ(ok("KRV_00001127", with(p), p)["SignNumber"].asInt(), 2);

    clock_->set(kStart + 30 * 86400);  // 2024-07-01: a new calendar
    login(p, p.device);
    d = ok("KRV_00001127", with(p), p);
    // The count belongs to the month: two signs in June leave nothing in July.
    EXPECT_EQ(d["SignNumber"].asInt(), 0);
    EXPECT_EQ(d["dayList"].size(), 31u);
    ok("KRV_00001128", with(p), p);
    EXPECT_EQ(ok("KRV_00001127", with(p), p)["SignNumber"].asInt(), 1);
}

}  // namespace
}  // namespace vstest
