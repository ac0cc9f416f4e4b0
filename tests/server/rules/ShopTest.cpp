/*
 * Checks buying and using shop items and planes through requests, with prices and effects read
 * from config_. Money is set to the exact price or one below it, so a wrong charge shows up as a
 * leftover or a wrong refusal. Each test is one running story: the bag, the balance and the planes
 * owned at one line come from the requests before it.
 */
#include "ServerFixture.h"

namespace vstest {
namespace {

using ShopTest = ServerTest;

TEST_F(ShopTest, BuyingFillsTheBagAndUsingAppliesEffects) {
    Player p = newPlayer();
    Json::Value shop = ok("KRV_00001116", with(p), p);
    ASSERT_EQ(shop.size(), config_.shop.size());
    EXPECT_TRUE(hasMembers(shop[0], {{"MallId", J::Int}, {"ProductName", J::Str}, {"Description", J::Str},
                                     {"ProductImg", J::Str}, {"ProductMoneyType", J::Int}, {"ProductMoney", J::Int}}));
    const vs::ShopItem& pouch = *config_.shopItem(5);
    // Enough diamonds for exactly three, so the purchase has to end at 0 and the next one fails
    // for lack of money.
    setMoney(p, 0, pouch.price * 3);
    ok("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "3"}}), p);
    EXPECT_EQ(user(p).diamonds, 0);
    EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "1"}}), p), "KRV_ERROR_2804");
    // The player has no diamonds left, yet these give the count refusal and not 2804, so the count
    // is judged before the price. Text that is no number gets the same key as a count out of
    // range.
    for (const char* count : {"0", "-1", "100", "x"})
        EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", count}}), p), "KRV_ERROR_2829") << count;
    EXPECT_EQ(refusal("KRV_00001117", with(p, {{"MLID", "6"}, {"PRCT", "1"}}), p), "KRV_ERROR_2826");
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
    // One pouch is left and two are asked for. The request is refused as a whole, and the next
    // line can still use the remaining one.
    EXPECT_EQ(refusal("KRV_00001118", with(p, {{"MLID", "5"}, {"USCT", "2"}}), p), "KRV_ERROR_2827");
    ok("KRV_00001118", with(p, {{"MLID", "5"}, {"USCT", "1"}}), p);
    EXPECT_EQ(ok("KRV_00001120", with(p), p).size(), 0u);

    // Power drinks may lift power above the cap.
    edit([&](vs::Storage& db) { db.setBagCount(p.id, 3, 1); });
    ok("KRV_00001118", with(p, {{"MLID", "3"}, {"USCT", "1"}}), p);
    EXPECT_EQ(user(p).power, config_.powerMax() + config_.shopItem(3)->power);
    // Flowers are given from the gallery, not used from the bag.
    edit([&](vs::Storage& db) { db.setBagCount(p.id, config_.flowerMallId, 1); });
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
    // A plane has to be owned before it can be put in use.
    EXPECT_EQ(refusal("KRV_00001152", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2832");
    setMoney(p, 0, jet.price - 1);
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2804");
    setMoney(p, 0, jet.price);
    ok("KRV_00001151", with(p, {{"PLID", 2}}), p);
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 2}}), p), "KRV_ERROR_2831");
    EXPECT_EQ(refusal("KRV_00001151", with(p, {{"PLID", 9}}), p), "KRV_ERROR_2830");
    // Buying and putting in use are separate requests. Choosing the new plane also takes the first
    // one out of use, as the list below shows.
    ok("KRV_00001152", with(p, {{"PLID", 2}}), p);
    EXPECT_EQ(ok("KRV_00001103", with(p), p)["PlaneImg"].asString(), jet.img);
    planes = ok("KRV_00001150", with(p), p);
    EXPECT_EQ(planes[0]["InUse"].asInt(), 0);
    EXPECT_EQ(planes[1]["InUse"].asInt(), 1);
}

}  // namespace
}  // namespace vstest
