/*
 * Checks the calculations of the game rules directly, without server or database. Each test builds
 * the rules from the default configuration loaded in SetUp and passes times in as plain numbers.
 * Expected power, prices and profits are derived from that configuration, so changing a default
 * need not break them.
 */
#include "GameConfig.h"
#include "Passwords.h"
#include "rules/GameRules.h"

#include <gtest/gtest.h>

namespace {

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vs::GameConfig::loadDefaults(config, error));
        // With no offset the calendar works in UTC, which the dates in the calendar test rely on.
        config.signUtcOffsetMinutes = 0;
    }
    vs::GameConfig config;
    vs::Passwords passwords{1, 8192};
};

TEST_F(RulesTest, PowerRegeneratesPerIntervalUpToTheCap) {
    vs::GameRules rules(config, passwords, 1);
    const int regen = config.powerRegenSeconds, max = config.powerMax();
    struct Case {
        int power;
        int64_t elapsed;
        int expectPower;
        int64_t expectTimeOffset;
    };
    // In the fourth case one point fills the power, yet the time moves by all ten intervals. Time
    // spent at the cap is not saved up, or spent power would come back at once.
    const Case cases[] = {
        {0, regen - 1, 0, 0},               // not a full interval yet
        {0, regen, 1, regen},               // one point, the clock moves by one interval
        {0, 2 * regen + 10, 2, 2 * regen},  // the partial interval is kept
        {max - 1, 10 * regen, max, 10 * regen},
        {max + 5, 10 * regen, max + 5, 10 * regen},  // items may lift power above the cap
    };
    for (const auto& c : cases) {
        vs::UserRow u;
        u.power = c.power;
        u.powerTime = 1000;
        rules.settlePower(u, 1000 + c.elapsed);
        EXPECT_EQ(u.power, c.expectPower) << c.power << " " << c.elapsed;
        EXPECT_EQ(u.powerTime, 1000 + c.expectTimeOffset) << c.power << " " << c.elapsed;
    }
}

TEST_F(RulesTest, SpeedUpPriceRoundsTheTimeLeftUp) {
    vs::GameRules rules(config, passwords, 1);
    vs::HouseRow h;
    h.opType = 2;
    h.opEnd = 1000;
    const int per = config.speedupSecondsPerDiamond;
    EXPECT_EQ(rules.speedUpPriceOf(h, 1000 - per), 1);
    EXPECT_EQ(rules.speedUpPriceOf(h, 1000 - per - 1), 2);
    EXPECT_EQ(rules.speedUpPriceOf(h, 999), 1);
    EXPECT_EQ(rules.speedUpPriceOf(h, 1000), 0);
    // Without running work there is nothing to pay for, even though `opEnd` still lies 1000 s
    // ahead.
    h.opType = 0;
    EXPECT_EQ(rules.speedUpPriceOf(h, 0), 0);
}

TEST_F(RulesTest, DecorationRaisesHouseProfit) {
    vs::GameRules rules(config, passwords, 1);
    // Levels count from 1, so index 2 is level 3. Levels outside the table, here 0 and 11, earn
    // nothing instead of reading past it.
    int base = config.levels[2].profit;
    EXPECT_EQ(rules.houseProfit(3, 0), base);
    EXPECT_EQ(rules.houseProfit(3, 3), base * (100 + config.decoration(3)->profitBonusPercent) / 100);
    EXPECT_EQ(rules.houseProfit(0, 1), 0);
    EXPECT_EQ(rules.houseProfit(11, 1), 0);
}

TEST_F(RulesTest, CalendarKnowsMonthLengths) {
    vs::GameRules rules(config, passwords, 1);
    auto feb2024 = rules.civil(1708992000);  // 2024-02-27
    EXPECT_EQ(feb2024.daysInMonth, 29);
    EXPECT_EQ(feb2024.day, 27);
    auto feb2023 = rules.civil(1677456000);  // 2023-02-27
    EXPECT_EQ(feb2023.daysInMonth, 28);
    auto jan = rules.civil(1706659200);  // 2024-01-31
    EXPECT_EQ(jan.daysInMonth, 31);
    EXPECT_EQ(jan.day, 31);
}

}  // namespace
