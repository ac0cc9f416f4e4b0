/*
 * Takes houses through their life over HTTP: offer, building, collecting profit, upgrading,
 * decorating and speeding work up. Building, upgrading and decorating set an end time, and a
 * separate finish message settles the work once the clock has reached it, so the tests step the
 * clock between the two. `buildAndFinish` runs that sequence, while `setHouse` and `setMoney` put
 * a state straight into the database. Amounts are compared with the configuration or with earlier
 * replies.
 */
#include "ServerFixture.h"

namespace vstest {
namespace {

class HouseTest : public ServerTest {
protected:
    // The members and JSON types that a house must have in the replies to building, upgrading and
    // listing alike.
    const std::map<std::string, J> kHouse = {
        {"RoomId", J::Int},           {"RoomUnlockLevelId", J::Int}, {"RoomTypeNumber", J::Int}, {"RoomLevelNumber", J::Int},
        {"BeginTime", J::Int},        {"ServerTime", J::Int},        {"IndexMagnification", J::Int},
        {"LimitMoney", J::Int},       {"PoolID", J::Int},            {"ConditionMoney", J::Int}, {"OperationType", J::Int},
        {"OperationEndTime", J::Int}, {"OperMoney", J::Int},         {"RoomProfit", J::Int},
        {"PoolOfMoneyState", J::Int}, {"RoomName", J::Str}};

    // Builds the next house and waits for the work to end.
    Json::Value buildAndFinish(const Player& p) {
        // The offer comes first because a build request has to name exactly the slot on offer.
        Json::Value offer = ok("KRV_00001106", with(p), p);
        Json::Value h = ok("KRV_00001107", with(p, {{"ULID", offer["RoomUnlockLevelId"]}}), p);
        clock_->set(h["OperationEndTime"].asInt64() + 2);
        return ok("KRV_00001129", fields({{"RMID", h["RoomId"]}}), p);
    }
    void setHouse(int64_t id, int level) {
        // The id must belong to an existing house, as the row is used without a check.
        edit([&](vs::Storage& db) {
            auto h = db.houseById(id);
            h->level = level;
            db.updateHouse(*h);
        });
    }
};

TEST_F(HouseTest, BuildOfferBuildAndFinish) {
    Player p = newPlayer();
    Json::Value offer = ok("KRV_00001106", with(p), p);
    EXPECT_TRUE(hasMembers(offer, {{"RoomUnlockLevelId", J::Int}, {"UnlockMoneyType", J::Int}, {"UnlockMoney", J::Num}}));
    EXPECT_EQ(offer["RoomUnlockLevelId"].asInt(), 1);
    EXPECT_EQ(offer["UnlockMoney"].asInt64(), config_.slotPrices[0]);

    // Slots are built in order: with slot 1 on offer, asking for 2 is refused and costs nothing,
    // as the gold check below confirms.
    EXPECT_EQ(refusal("KRV_00001107", with(p, {{"ULID", 2}}), p), "KRV_ERROR_2820");
    Json::Value h = ok("KRV_00001107", with(p, {{"ULID", 1}}), p);
    EXPECT_TRUE(hasMembers(h, kHouse));
    EXPECT_EQ(h["OperationType"].asInt(), 1);
    EXPECT_EQ(h["OperationEndTime"].asInt64(), kStart + config_.buildSeconds[0]);
    // The pool stays off while the house is being built and turns to 1 when the work is finished.
    EXPECT_EQ(h["PoolOfMoneyState"].asInt(), 0);
    EXPECT_EQ(h["RoomLevelNumber"].asInt(), 1);
    EXPECT_EQ(user(p).gold, config_.startGold - config_.slotPrices[0]);

    Json::Value early = fields({{"RMID", h["RoomId"]}});
    // The end time itself already counts as done: one second before it is refused, the exact
    // second is accepted.
    clock_->set(h["OperationEndTime"].asInt64() - 1);
    EXPECT_EQ(refusal("KRV_00001129", early, p), "KRV_ERROR_2806");
    clock_->set(h["OperationEndTime"].asInt64());
    Json::Value done = ok("KRV_00001129", early, p);
    EXPECT_EQ(done["OperationType"].asInt(), 0);
    EXPECT_EQ(done["PoolOfMoneyState"].asInt(), 1);
    EXPECT_EQ(done["BeginTime"].asInt64(), h["OperationEndTime"].asInt64());
    // Finishing again is harmless.
    EXPECT_EQ(ok("KRV_00001129", early, p)["OperationType"].asInt(), 0);

    Json::Value list = ok("KRV_00001104", with(p), p);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(hasMembers(list[0], kHouse));
    EXPECT_EQ(ok("KRV_00001106", with(p), p)["RoomUnlockLevelId"].asInt(), 2);
}

TEST_F(HouseTest, NextHouseNeedsTheNewestAtLevelFiveAndGold) {
    Player p = newPlayer();
    Json::Value first = buildAndFinish(p);
    // The level of the newest house is checked before the gold. After the level is raised, one
    // gold too few gives 2803 and the exact price leaves 0.
    EXPECT_EQ(refusal("KRV_00001107", with(p, {{"ULID", 2}}), p), "KRV_ERROR_2821");
    setHouse(first["RoomId"].asInt64(), config_.minLevelToBuildNext);
    setMoney(p, config_.slotPrices[1] - 1, 0);
    EXPECT_EQ(refusal("KRV_00001107", with(p, {{"ULID", 2}}), p), "KRV_ERROR_2803");
    setMoney(p, config_.slotPrices[1], 0);
    EXPECT_EQ(ok("KRV_00001107", with(p, {{"ULID", 2}}), p)["RoomUnlockLevelId"].asInt(), 2);
    EXPECT_EQ(user(p).gold, 0);
}

TEST_F(HouseTest, TenHousesEndTheOffers) {
    Player p = newPlayer();
    // Rows are inserted directly, since building ten houses by message would need the level and
    // gold for each step.
    edit([&](vs::Storage& db) {
        for (int slot = 1; slot <= 10; ++slot) {
            vs::HouseRow h;
            h.owner = p.id;
            h.slot = slot;
            h.level = 5;
            h.name = "h";
            db.insertHouse(h);
        }
    });
    Json::Value offer = ok("KRV_00001106", with(p), p);
    // After the tenth slot the offer holds 81, which is no slot to build: sending it back is
    // refused like any wrong slot.
    EXPECT_EQ(offer["RoomUnlockLevelId"].asInt(), 81);
    EXPECT_EQ(refusal("KRV_00001107", with(p, {{"ULID", 81}}), p), "KRV_ERROR_2820");
    EXPECT_EQ(ok("KRV_00001104", with(p), p).size(), 10u);
}

TEST_F(HouseTest, ProfitIsCollectedOncePerCycle) {
    Player p = newPlayer();
    Json::Value h = buildAndFinish(p);
    Json::Value rmid = fields({{"RMID", h["RoomId"]}});
    int64_t begin = h["BeginTime"].asInt64();
    const int interval = config_.profitInterval();

    // A cycle is full at exactly `begin + interval`. Collecting starts the next one at that
    // moment, so a second try in the same second finds nothing ready.
    clock_->set(begin + interval - 1);
    EXPECT_EQ(refusal("KRV_00001122", rmid, p), "KRV_ERROR_2817");
    clock_->set(begin + interval);
    int64_t before = user(p).gold;
    ok("KRV_00001122", rmid, p);
    EXPECT_EQ(user(p).gold, before + h["LimitMoney"].asInt64());
    EXPECT_EQ(refusal("KRV_00001122", rmid, p), "KRV_ERROR_2817");

    Json::Value list = ok("KRV_00001104", with(p), p);
    EXPECT_EQ(list[0]["BeginTime"].asInt64(), begin + interval);
    EXPECT_EQ(list[0]["ServerTime"].asInt64(), begin + interval);
}

TEST_F(HouseTest, UpgradeSpeedUpAndDecoration) {
    Player p = newPlayer();
    Json::Value h = buildAndFinish(p);
    Json::Value id = h["RoomId"];
    int64_t upgradePrice = h["OperMoney"].asInt64();
    ASSERT_EQ(upgradePrice, config_.levels[0].upgradePrice);

    setMoney(p, upgradePrice - 1, 0);
    EXPECT_EQ(refusal("KRV_00001108", with(p, {{"RMID", id}}), p), "KRV_ERROR_2803");
    setMoney(p, upgradePrice, 0);
    Json::Value up = ok("KRV_00001108", with(p, {{"RMID", id}}), p);
    EXPECT_TRUE(hasMembers(up, kHouse));
    // The new level shows as soon as the upgrade starts, while its work is still running.
    EXPECT_EQ(up["RoomLevelNumber"].asInt(), 2);
    EXPECT_EQ(up["OperationType"].asInt(), 2);
    EXPECT_EQ(up["IndexMagnification"].asInt(), config_.levels[1].multiplier);
    EXPECT_EQ(user(p).gold, 0);
    // The player has no gold left here, so getting 2814 instead of 2803 shows that running work is
    // checked before the price.
    EXPECT_EQ(refusal("KRV_00001108", with(p, {{"RMID", id}}), p), "KRV_ERROR_2814");

    // Speed-up: priced from the time left, paid in diamonds, and the work ends at once.
    Json::Value price = ok("KRV_00001131", fields({{"RMID", id}}), p);
    EXPECT_TRUE(hasMembers(price, {{"DisnValue", J::Int}}));
    int dsvl = price["DisnValue"].asInt();
    // Whole-number division rounded up. With 60 s per diamond, 61 s would give (61 + 59) / 60 = 2.
    EXPECT_EQ(dsvl, (config_.levels[0].upgradeSeconds + config_.speedupSecondsPerDiamond - 1) /
                        config_.speedupSecondsPerDiamond);
    setMoney(p, 0, dsvl - 1);
    EXPECT_EQ(refusal("KRV_00001132", fields({{"RMID", id}, {"DSVL", dsvl}}), p), "KRV_ERROR_2804");
    setMoney(p, 0, dsvl);
    // The client sends the price it was shown, and it must equal the server's own. The player
    // could pay this time, so only the wrong amount causes the refusal.
    EXPECT_EQ(refusal("KRV_00001132", fields({{"RMID", id}, {"DSVL", dsvl - 1}}), p), "KRV_ERROR_2816");
    Json::Value fast = ok("KRV_00001132", fields({{"RMID", id}, {"DSVL", dsvl}}), p);
    EXPECT_EQ(fast["OperationType"].asInt(), 0);
    EXPECT_EQ(user(p).diamonds, 0);
    EXPECT_EQ(refusal("KRV_00001131", fields({{"RMID", id}}), p), "KRV_ERROR_2815");

    // Decoration: the table's price for the level, not the current type again.
    Json::Value costs = ok("KRV_00001114", with(p), p);
    // One row for each level and each of the three decoration types.
    ASSERT_EQ(costs.size(), static_cast<unsigned>(config_.maxLevel() * 3));
    EXPECT_TRUE(hasMembers(costs[0], {{"RoomTypeId", J::Int}, {"RoomLevelNumber", J::Int}, {"RoomTypeNumber", J::Int},
                                      {"RenovationMoneyType", J::Int}, {"RenovationMoney", J::Int},
                                      {"RenovationVitality", J::Int}}));
    int64_t cost = 0;
    // The house is at level 2 by now, so the price for type 2 at that level applies. If no row
    // matches, `cost` stays 0 and the assertion after the loop stops the test.
    for (const auto& c : costs)
        if (c["RoomLevelNumber"].asInt() == 2 && c["RoomTypeNumber"].asInt() == 2) cost = c["RenovationMoney"].asInt64();
    ASSERT_GT(cost, 0);
    // The decoration message takes the house id and the type as strings, unlike the upgrade
    // message; the last check of this test sends a number and is refused.
    std::string rid = std::to_string(id.asInt64());
    setMoney(p, cost, 0);
    Json::Value dec = ok("KRV_00001109", with(p, {{"RMID", rid}, {"CTID", "2"}}), p);
    EXPECT_EQ(dec["RoomTypeNumber"].asInt(), 2);
    EXPECT_EQ(dec["OperationType"].asInt(), 3);
    EXPECT_EQ(user(p).gold, 0);
    // The decoration has to be finished first, so that the next refusal is about the repeated type
    // and not about running work.
    clock_->set(dec["OperationEndTime"].asInt64());
    ok("KRV_00001129", fields({{"RMID", id}}), p);
    EXPECT_EQ(refusal("KRV_00001109", with(p, {{"RMID", rid}, {"CTID", "2"}}), p), "KRV_ERROR_2822");
    for (const char* bad : {"0", "4", "x", ""})
        EXPECT_EQ(refusal("KRV_00001109", with(p, {{"RMID", rid}, {"CTID", bad}}), p), "KRV_ERROR_1001") << bad;
    EXPECT_EQ(refusal("KRV_00001109", with(p, {{"RMID", id}, {"CTID", "1"}}), p), "KRV_ERROR_1001");
}

TEST_F(HouseTest, UpgradingCollectsAReadyPoolFirst) {
    Player p = newPlayer();
    Json::Value h = buildAndFinish(p);
    clock_->advance(config_.profitInterval() + 5);
    // The gold covers the upgrade exactly, so whatever is left afterwards must come from the pool.
    // Without collecting first, the balance would be 0.
    setMoney(p, config_.levels[0].upgradePrice, 0);
    ok("KRV_00001108", with(p, {{"RMID", h["RoomId"]}}), p);
    EXPECT_EQ(user(p).gold, h["LimitMoney"].asInt64());
}

TEST_F(HouseTest, RoomsOfOthersAndUnknownRooms) {
    Player owner = newPlayer("a");
    Player other = newPlayer("b");
    Json::Value h = buildAndFinish(owner);
    Json::Value id = h["RoomId"];
    // Makes the pool ready, so that the stranger's attempt to collect fails for ownership and not
    // because it is too early.
    clock_->advance(config_.profitInterval());
    std::string rid = std::to_string(id.asInt64());
    // Every request is well formed and names a real house, and the stranger's money is never set
    // up. Getting 3003 each time shows that ownership is checked before price and state.
    const std::pair<const char*, Json::Value> cases[] = {
        {"KRV_00001108", with(other, {{"RMID", id}})},
        {"KRV_00001109", with(other, {{"RMID", rid}, {"CTID", "1"}})},
        {"KRV_00001122", fields({{"RMID", id}})},
        {"KRV_00001129", fields({{"RMID", id}})},
        {"KRV_00001131", fields({{"RMID", id}})},
        {"KRV_00001132", fields({{"RMID", id}, {"DSVL", 100}})},
    };
    for (const auto& [key, v] : cases) EXPECT_EQ(refusal(key, v, other), "KRV_ERROR_3003") << key;
    // An id that could exist but does not gives 2838; a negative one or a string is a malformed
    // request and gives 1001.
    EXPECT_EQ(refusal("KRV_00001122", fields({{"RMID", 999999}}), other), "KRV_ERROR_2838");
    EXPECT_EQ(refusal("KRV_00001122", fields({{"RMID", -1}}), other), "KRV_ERROR_1001");
    EXPECT_EQ(refusal("KRV_00001122", fields({{"RMID", "1"}}), other), "KRV_ERROR_1001");
    // Nothing was touched: the owner still collects.
    ok("KRV_00001122", fields({{"RMID", id}}), owner);
}

}  // namespace
}  // namespace vstest
