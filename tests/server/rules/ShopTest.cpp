/*
 * These tests check the shop, the bag and the planes: what a purchase or use costs, what it grants
 * and when it is refused. A test first writes the money or bag it needs into the store, sends the
 * message over HTTP, then compares the stored result with amounts taken from config_. The race and
 * refusal tests gather gold, diamonds, power, knight, presents, plane and bag into one Balances
 * value, so a single comparison notices an unwanted change in any of them. Direct reads sit
 * between begin and rollback, which leaves no transaction open.
 */
#include "ServerFixture.h"

#include <algorithm>
#include <functional>
#include <future>

namespace vstest {
namespace {

using ShopTest = ServerTest;

TEST_F(ShopTest, BuyingFillsTheBagAndUsingAppliesEffects) {
    Player p = newPlayer();
    Json::Value shop = ok("KRV_00001116", with(p), p);
    ASSERT_EQ(shop.size(), config_.shop.size());
    EXPECT_TRUE(hasMembers(shop[0], {{"MallId", J::Int}, {"ProductName", J::Str}, {"Description", J::Str},
                                     {"ProductImg", J::Str}, {"ProductMoneyType", J::Int}, {"ProductMoney", J::Int}}));
    // Every good costs diamonds, as the help book's shop page tells the player.
    for (const Json::Value& good : shop) EXPECT_EQ(good["ProductMoneyType"].asInt(), 2) << good["MallId"];
    const vs::ShopItem& pouch = *config_.shopItem(5);
    // The last amount is diamonds: exactly three pouches' worth. The purchase must end at 0, and
    // one more pouch must then be refused for lack of diamonds.
    setMoney(p, 0, pouch.price * 3);
    ok("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "3"}}), p);
    EXPECT_EQ(user(p).diamonds, 0);
    // The purchase's two ledger rows carry one request id, another request's rows another.
    auto lastRows = [&](int64_t n) {
        // Transactions are opened and closed by hand here, so the rollback has to come before the
        // return or the next begin would meet an open one.
        EXPECT_TRUE(db_->begin(false));
        auto rows = db_->ledgerOf(p.id, 0, n);
        db_->rollback();
        return rows;
    };
    const auto bought = lastRows(2);
    ASSERT_EQ(bought.size(), 2u);
    EXPECT_EQ(bought[0].requestId.size(), 12u);
    EXPECT_EQ(bought[0].requestId, bought[1].requestId);
    EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "1"}}), p), "KRV_ERROR_2804");
    // The player has no diamonds left, yet the answer is about the count, so the count is checked
    // before the money. 100 is the first value too high: 99 gets as far as the money check in
    // RefusalsLeaveEveryBalanceAsItWas.
    for (const char* count : {"0", "-1", "100", "x"})
        EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", count}}), p), "KRV_ERROR_2829") << count;
    EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "6"}, {"PRCT", "1"}}), p), "KRV_ERROR_2826");
    // MLID travels as a string in this message, so the number 5 is malformed although pouch 5
    // exists.
    EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", 5}, {"PRCT", "1"}}), p), "KRV_ERROR_1001");

    Json::Value bag = ok("KRV_00001120", with(p), p);
    ASSERT_EQ(bag.size(), 1u);
    EXPECT_TRUE(hasMembers(bag[0], {{"MallId", J::Int}, {"PropCount", J::Int}, {"ProductName", J::Str},
                                    {"Description", J::Str}, {"ProductImg", J::Str}, {"MakeArea", J::Int},
                                    {"MakeAnthorPresentNumber", J::Int}, {"RecvAnthorPresentNumber", J::Int},
                                    {"MakeAnchorKnightValueNumber", J::Int}, {"RecvAnchorKnightValueNumber", J::Int},
                                    {"MakeAuthorScoreValue", J::Int}, {"MakeAuthorPerVitaltNumber", J::Int}}));
    EXPECT_EQ(bag[0]["PropCount"].asInt(), 3);

    int64_t gold = user(p).gold;
    ok("KRV_00001118", with(p, {{"MLID", "5"}, {"USCT", "2"}}), p);
    EXPECT_EQ(user(p).gold, gold + 2 * pouch.gold);
    const auto used = lastRows(2);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0].requestId, used[1].requestId);
    EXPECT_NE(used[0].requestId, bought[0].requestId);
    // One pouch is left and two are asked for. The request is refused whole, and the next line
    // proves it by still finding that one to use.
    EXPECT_EQ(refusal("KRV_00001118", with(p, {{"MLID", "5"}, {"USCT", "2"}}), p), "KRV_ERROR_2827");
    ok("KRV_00001118", with(p, {{"MLID", "5"}, {"USCT", "1"}}), p);
    // An item used up disappears from the list instead of staying with a count of 0.
    EXPECT_EQ(ok("KRV_00001120", with(p), p).size(), 0u);

    // Power drinks may lift power above the cap.
    edit([&](vs::Storage& db) { db.setBagCount(p.id, 3, 1); });
    ok("KRV_00001118", with(p, {{"MLID", "3"}, {"USCT", "1"}}), p);
    // A new player starts with full power, so the whole drink lands above the cap.
    EXPECT_EQ(user(p).power, config_.powerMax() + config_.shopItem(3)->power);
    // Flowers are given from the gallery, not used from the bag.
    edit([&](vs::Storage& db) { db.setBagCount(p.id, config_.flowerMallId, 1); });
    // The player does own a flower at this point, so 2828 is about the kind of item, not the
    // count.
    EXPECT_EQ(refusal("KRV_00001118", with(p, {{"MLID", std::to_string(config_.flowerMallId)}, {"USCT", "1"}}), p),
              "KRV_ERROR_2828");
}

TEST_F(ShopTest, PlanesAreBoughtThenPutInUse) {
    Player p = newPlayer();
    Json::Value planes = ok("KRV_00001150", with(p), p);
    ASSERT_EQ(planes.size(), config_.planes.size());
    EXPECT_TRUE(hasMembers(planes[0], {{"PlaneId", J::Int}, {"PlaneDiamondsValue", J::Int}, {"IsBuy", J::Int},
                                       {"InUse", J::Int}, {"PlaneTitle", J::Str}, {"PlaneImg", J::Str}}));
    EXPECT_EQ(planes[0]["IsBuy"].asInt(), 1);
    EXPECT_EQ(planes[0]["InUse"].asInt(), 1);
    EXPECT_EQ(planes[1]["IsBuy"].asInt(), 0);

    const vs::PlaneDef& jet = *config_.plane(2);
    EXPECT_EQ(refusal("KRV_00001152", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2832");
    // One diamond short must fail and the exact price must pass, which pins the comparison at its
    // edge.
    setMoney(p, 0, jet.price - 1);
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2804");
    setMoney(p, 0, jet.price);
    ok("KRV_00001151", with(p, {{"PLID", 2}}), p);
    // The purchase has emptied the purse, yet the answer is "owned already" and not "too few
    // diamonds": ownership is checked before money.
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2831");
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 9}}), p), "KRV_ERROR_2830");
    ok("KRV_00001152", with(p, {{"PLID", 2}}), p);
    EXPECT_EQ(ok("KRV_00001103", with(p), p)["PlaneImg"].asString(), jet.img);
    planes = ok("KRV_00001150", with(p), p);
    // Putting one plane in use has to take the other out of use.
    EXPECT_EQ(planes[0]["InUse"].asInt(), 0);
    EXPECT_EQ(planes[1]["InUse"].asInt(), 1);
}

// Everything a shop message may change, to compare before and after.
struct Balances {
    int64_t gold, diamonds;
    int power, knight, presents, planeId;
    // Pairs of mall id and count, so {5, 1} is one pouch. The order of the pairs matters when two
    // bags are compared.
    std::vector<std::pair<int, int>> bag;
    // Compares member by member, so a field added above joins every before-and-after check by
    // itself.
    bool operator==(const Balances&) const = default;
};

class ShopRaceTest : public ServerTest {
protected:
    static constexpr int kRacers = 6;

    // The user row and the bag are read in separate steps, so call this only while no request is
    // in flight. race keeps to that by collecting all its answers before it returns.
    Balances balances(const Player& p) {
        vs::UserRow u = user(p);
        db_->begin(false);
        auto bag = db_->bagOf(p.id);
        db_->rollback();
        return {u.gold, u.diamonds, u.power, u.knight, u.presents, u.planeId, bag};
    }
    // Sends the same request from kRacers threads released together; returns the answers' "MegSte".
    std::vector<int> race(const std::string& key, const Json::Value& value, const Player& p) {
        std::promise<void> go;
        // Every thread waits on its own copy of the shared future. The other captures are
        // references, which stay valid because the answers are collected before this function
        // ends.
        std::shared_future<void> start = go.get_future().share();
        std::vector<std::future<int>> answers;
        // launch::async matters: a deferred task would not run until get, and the requests would
        // go out one after another.
        for (int i = 0; i < kRacers; ++i)
            answers.push_back(std::async(std::launch::async, [&, start] {
                start.wait();
                return call(key, value, p.cookie)["MegSte"].asInt();
            }));
        // Frees the waiting threads together; one that has not reached its wait yet passes
        // straight through.
        go.set_value();
        std::vector<int> out;
        for (auto& a : answers) out.push_back(a.get());
        return out;
    }
    static int successes(const std::vector<int>& statuses) {
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), 10000));
    }
};

TEST_F(ShopRaceTest, SimultaneousRequestsSpendOnlyWhatIsThere) {
    const vs::ShopItem& pouch = *config_.shopItem(5);
    const vs::PlaneDef& jet = *config_.plane(2);
    struct Case {
        const char* what;
        const char* key;
        // Two cases leave enough for just one request. The plane case has money for three, so
        // there only ownership can stop the second purchase, and 3 prices less 1 leaves 2.
        std::function<void(const Player&)> prepare;
        Json::Value fields;
        std::function<void(const Balances& before, Balances& expected)> effect;
    };
    const Case cases[] = {
        {"diamonds for one good", "KRV_00001117",
         [&](const Player& p) { setMoney(p, 0, pouch.price); },
         fields({{"MLID", "5"}, {"PRCT", "1"}}),
         [](const Balances&, Balances& e) {
             e.diamonds = 0;
             e.bag = {{5, 1}};
         }},
        {"the last item used", "KRV_00001118",
         [&](const Player& p) { edit([&](vs::Storage& db) { db.setBagCount(p.id, 5, 1); }); },
         fields({{"MLID", "5"}, {"USCT", "1"}}),
         [&](const Balances& b, Balances& e) {
             e.gold = b.gold + pouch.gold;
             e.bag.clear();
         }},
        {"one plane bought", "KRV_00001151",
         [&](const Player& p) { setMoney(p, 0, jet.price * 3); },
         fields({{"PLID", 2}}),
         [&](const Balances& b, Balances& e) { e.diamonds = b.diamonds - jet.price; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p = newPlayer();
        c.prepare(p);
        // Taken after prepare, so the money or item just handed out is part of the starting point.
        const Balances before = balances(p);
        Json::Value value = c.fields;
        value["Krvos"] = p.krvos();
        EXPECT_EQ(successes(race(c.key, value, p)), 1);
        Balances expected = before;
        // Only the members that effect changes may differ from before; the rest are compared as
        // they were.
        c.effect(before, expected);
        EXPECT_EQ(balances(p), expected);
    }
}

TEST_F(ShopRaceTest, RefusalsLeaveEveryBalanceAsItWas) {
    Player p = newPlayer();
    // Three diamonds are too few for any purchase below, while the gold and the bag are not empty,
    // so a wrong deduction would show.
    setMoney(p, 1234, 3);
    edit([&](vs::Storage& db) {
        db.setBagCount(p.id, 5, 2);
        db.setBagCount(p.id, config_.flowerMallId, 1);
    });
    const Balances before = balances(p);
    const std::string flower = std::to_string(config_.flowerMallId);
    struct Case {
        const char* key;
        Json::Value fields;
        const char* refusal;
    };
    const Case cases[] = {
        {"KRV_00001117", fields({{"MLID", "8"}, {"PRCT", "1"}}), "KRV_ERROR_2804"},   // diamonds short
        {"KRV_00001117", fields({{"MLID", "3"}, {"PRCT", "99"}}), "KRV_ERROR_2804"},  // short for the total
        {"KRV_00001117", fields({{"MLID", "6"}, {"PRCT", "1"}}), "KRV_ERROR_2826"},   // no such good
        {"KRV_00001117", fields({{"MLID", "5"}, {"PRCT", "0"}}), "KRV_ERROR_2829"},
        {"KRV_00001118", fields({{"MLID", "5"}, {"USCT", "3"}}), "KRV_ERROR_2827"},   // only two owned
        {"KRV_00001118", fields({{"MLID", "7"}, {"USCT", "1"}}), "KRV_ERROR_2827"},   // none owned
        {"KRV_00001118", fields({{"MLID", flower}, {"USCT", "1"}}), "KRV_ERROR_2828"},
        {"KRV_00001151", fields({{"PLID", 2}}), "KRV_ERROR_2804"},
        {"KRV_00001151", fields({{"PLID", 1}}), "KRV_ERROR_2831"},                    // owned already
        {"KRV_00001152", fields({{"PLID", 4}}), "KRV_ERROR_2832"},                    // not owned
        {"KRV_00001152", fields({{"PLID", 9}}), "KRV_ERROR_2830"},
    };
    // The cases share one player without a reset. Each must leave the balances untouched, so none
    // depends on the one before it.
    for (const Case& c : cases) {
        Json::Value value = c.fields;
        value["Krvos"] = p.krvos();
        EXPECT_EQ(refusal(c.key, value, p), c.refusal) << c.key << " " << Json::FastWriter().write(c.fields);
        EXPECT_EQ(balances(p), before) << c.key << " " << Json::FastWriter().write(c.fields);
    }
}

TEST_F(ShopTest, TheSeededAirportHasFourPlanesWithFlightFrames) {
    Player p = newPlayer();
    Json::Value planes = ok("KRV_00001150", with(p), p);
    ASSERT_GE(planes.size(), 4u);
    for (const Json::Value& plane : planes) {
        const std::string img = plane["PlaneImg"].asString();
        // "_1.png" is six characters: for a name such as "jet_1.png" the check looks at positions
        // 3 to 8.
        EXPECT_EQ(img.substr(img.size() - 6), "_1.png") << img;
    }
}

}  // namespace
}  // namespace vstest
