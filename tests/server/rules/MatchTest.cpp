/*
 * Checks the match, punishment draw, video list and flower rules by sending requests through the
 * fixture and comparing replies and stored rows with amounts taken largely from config_. A test
 * brings a player into a state by earlier requests or by writing rows through edit, then expects
 * either success or one exact refusal key. Order matters: a settlement needs a started match, and
 * a draw of kind 2 needs a settled one, so playMatch does both steps before draw is called. State
 * carries over inside a test, which makes many lines depend on the requests above them.
 */
#include "ServerFixture.h"

namespace vstest {
namespace {

// The helpers fix anchor 1 in every settlement and draw they send, so they work on the same anchor
// whose videos adjustConfig changes.
class MatchTest : public ServerTest {
protected:
    void adjustConfig(vs::GameConfig& c) override {
        // Two videos for anchor 1, the second far out of reach, so draws are easy to steer.
        c.anchors[0].videos.resize(2);
        // Keeps the second video locked in these tests, while the first one keeps its configured
        // need and is open to a new player.
        c.anchors[0].videos[1].needIntimacy = 100000;
    }
    // A player with one finished house of level 1, so the stake is one bet unit.
    Player playerWithHouse() {
        // The house is written straight into the database, which skips building it through
        // requests. Fields not set here keep the defaults of HouseRow.
        Player p = newPlayer();
        edit([&](vs::Storage& db) {
            vs::HouseRow h;
            h.owner = p.id;
            h.slot = 1;
            h.level = 1;
            h.name = "h";
            db.insertHouse(h);
        });
        return p;
    }
    // levels counts from zero, so levels[0] belongs to the level 1 house made by playerWithHouse.
    // The result is positive; playMatch negates it for a loss.
    int bet() const { return config_.betUnit() * config_.levels[0].multiplier; }
    // Starts a match and settles it at once with one bet won or lost. Each start spends match
    // power, so a test that loops over this also uses up power.
    void playMatch(const Player& p, bool won) {
        ok("KRV_00001126", with(p), p);
        ok("KRV_00001133", with(p, {{"SOVL", won ? bet() : -bet()}, {"ANID", 1u}}), p);
    }
    // Returns the whole reply instead of just its body, so a caller can check MegSte or ReturnKey
    // for draws that may be refused. The kind travels in RMUL: 2 is the draw earned by a
    // settlement, 1 the free re-roll after a locked video, 0 a further draw paid with diamonds.
    Json::Value draw(const Player& p, int kind) {
        return call("KRV_00001125", with(p, {{"ANID", "1"}, {"RLCT", 1}, {"PSTY", 0}, {"RMUL", kind}}), p.cookie);
    }
};

TEST_F(MatchTest, AnchorListShape) {
    Player p = newPlayer();
    Json::Value list = ok("KRV_00001112", with(p), p);
    ASSERT_EQ(list.size(), config_.anchors.size());
    EXPECT_TRUE(hasMembers(list[0], {{"AnchorId", J::Int}, {"AnchorBirthday", J::Int}, {"AnchorWeight", J::Int},
                                     {"AnchorHeight", J::Int}, {"IntimacyValue", J::Int}, {"IntimacyLevelId", J::Int},
                                     {"KnightValueNumber", J::Int}, {"PresentNumber", J::Int}, {"AnchorName", J::Str},
                                     {"AnchorAllImg", J::Str}, {"AnchorXz", J::Str}, {"AnchorBloodType", J::Str},
                                     {"AnchorBust", J::Str}, {"AnchorWaist", J::Str}, {"AnchorHip", J::Str},
                                     {"AnchorVideoUrl", J::Str}, {"KnightValueIcon", J::Str}, {"PresentValueIcon", J::Str},
                                     {"KnightValueTitle", J::Str}, {"PresentValueTitle", J::Str}}));
    std::vector<int> ids;
    for (const auto& a : list) ids.push_back(a["AnchorId"].asInt());
    // There is no anchor 3, so a position in this list is not the id minus one: anchor 4 sits at
    // index 2. Other tests use id 3 as the unknown anchor.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(list[0]["IntimacyValue"].asInt(), 0);
    EXPECT_EQ(list[0]["IntimacyLevelId"].asInt(), 1);
}

TEST_F(MatchTest, StartSpendsPowerThatComesBackOverTime) {
    Player p = playerWithHouse();
    const int cost = config_.matchPowerCost();
    // Leaves the player one point short and starts the regeneration period now, so that the result
    // depends on exactly one period passing.
    edit([&](vs::Storage& db) {
        auto u = db.userById(p.id);
        u->power = cost - 1;
        u->powerTime = clock_->now();
        db.updateUser(*u);
    });
    EXPECT_EQ(refusal("KRV_00001126", with(p), p), "KRV_ERROR_2805");
    // One period gives back one point. With a cost of 5, for example, 4 becomes 5, the start is
    // accepted, and the power read afterwards is 0.
    clock_->advance(config_.powerRegenSeconds);
    ok("KRV_00001126", with(p), p);
    EXPECT_EQ(ok("KRV_00001103", with(p), p)["PerVitaltNumber"].asInt(), 0);
}

TEST_F(MatchTest, SettlementNeedsAStartedMatchAndAHouseBet) {
    Player p = playerWithHouse();
    // The same request is sent before the start, after it and after the settlement, so the
    // differing answers come from the match state alone.
    Json::Value win = with(p, {{"SOVL", bet()}, {"ANID", 1u}});
    EXPECT_EQ(refusal("KRV_00001133", win, p), "KRV_ERROR_2823");
    ok("KRV_00001126", with(p), p);
    // The stake has to be one bet won or lost: seven bets give 2824, while zero counts as a
    // malformed request. Then come an anchor that does not exist and one that is still locked.
    // None of these refusals uses up the started match, since the valid settlement below still
    // succeeds.
    EXPECT_EQ(refusal("KRV_00001133", with(p, {{"SOVL", bet() * 7}, {"ANID", 1u}}), p), "KRV_ERROR_2824");
    EXPECT_EQ(refusal("KRV_00001133", with(p, {{"SOVL", 0}, {"ANID", 1u}}), p), "KRV_ERROR_1001");
    EXPECT_EQ(refusal("KRV_00001133", with(p, {{"SOVL", bet()}, {"ANID", 3u}}), p), "KRV_ERROR_2810");
    EXPECT_EQ(refusal("KRV_00001133", with(p, {{"SOVL", bet()}, {"ANID", 2u}}), p), "KRV_ERROR_2811");

    int64_t gold = user(p).gold;
    ok("KRV_00001133", win, p);
    EXPECT_EQ(user(p).gold, gold + bet());
    EXPECT_EQ(refusal("KRV_00001133", win, p), "KRV_ERROR_2823");  // one settlement per start

    // The win added one bet and this loss takes it away again, so gold is back at the value read
    // before both.
    playMatch(p, false);
    EXPECT_EQ(user(p).gold, gold);
    Json::Value anchors = ok("KRV_00001112", with(p), p);
    // One win and one loss were settled with anchor 1, and each added its own configured amount.
    // The check covers the sum, not which value belongs to which result.
    EXPECT_EQ(anchors[0]["IntimacyValue"].asInt(), config_.value(11) + config_.value(13));
}

TEST_F(MatchTest, PunishmentDrawKinds) {
    Player p = playerWithHouse();
    EXPECT_EQ(draw(p, 2)["ReturnKey"].asString(), "KRV_ERROR_2825");  // no match settled yet
    playMatch(p, false);
    // The paid and the free draw cannot stand in for the first one: after a settlement, kind 2 has
    // to come first.
    EXPECT_EQ(draw(p, 1)["ReturnKey"].asString(), "KRV_ERROR_2825");
    EXPECT_EQ(draw(p, 0)["ReturnKey"].asString(), "KRV_ERROR_2825");

    // After a loss only open videos are drawn.
    Json::Value first = draw(p, 2);
    ASSERT_EQ(first["MegSte"].asInt(), 10000);
    EXPECT_TRUE(hasMembers(first["MegBody"], {{"AnchorVideoId", J::Int}, {"AnchorVideoTitle", J::Str},
                                             {"AnchorVideoUrl", J::Str}, {"NeedIntimacy", J::Int},
                                             {"HaveIntimacy", J::Int}, {"UnlockSte", J::Int}}));
    // The result is certain although a draw picks among videos, because the second video needs
    // 100000 and a loss leaves it out.
    EXPECT_EQ(first["MegBody"]["AnchorVideoId"].asInt(), config_.anchors[0].videos[0].id);
    EXPECT_EQ(first["MegBody"]["UnlockSte"].asInt(), 1);
    EXPECT_EQ(draw(p, 2)["ReturnKey"].asString(), "KRV_ERROR_2825");  // the first draw is spent
    EXPECT_EQ(draw(p, 1)["ReturnKey"].asString(), "KRV_ERROR_2825");  // free only after a locked draw

    const int price = config_.value(3);
    // Sets gold to 0 and diamonds to one less than the price. The refused draw leaves the right to
    // draw intact, and with the exact price the same request succeeds and empties the balance.
    setMoney(p, 0, price - 1);
    EXPECT_EQ(draw(p, 0)["ReturnKey"].asString(), "KRV_ERROR_2804");
    setMoney(p, 0, price);
    EXPECT_EQ(draw(p, 0)["MegSte"].asInt(), 10000);
    EXPECT_EQ(user(p).diamonds, 0);
}

TEST_F(MatchTest, LockedDrawOffersUnlockOrFreeReroll) {
    Player p = playerWithHouse();
    const vs::VideoDef& locked = config_.anchors[0].videos[1];
    // Keep winning until the locked video comes up (draws after a win use every video).
    Json::Value d;
    // Each round needs a new match because a settlement pays for one draw of kind 2. If both
    // videos are equally likely, missing the locked one 40 times in a row has a chance of 1 in
    // 2^40.
    for (int i = 0; i < 40; ++i) {
        playMatch(p, true);
        d = draw(p, 2)["MegBody"];
        if (d["UnlockSte"].asInt() == 0) break;
    }
    // The loop also ends here when its rounds run out, so the test stops unless d really describes
    // the locked video that the price below is computed from.
    ASSERT_EQ(d["UnlockSte"].asInt(), 0);
    EXPECT_EQ(d["AnchorVideoId"].asInt(), locked.id);
    EXPECT_EQ(d["NeedIntimacy"].asInt(), locked.needIntimacy);

    EXPECT_EQ(draw(p, 1)["MegSte"].asInt(), 10000);  // declined: a free re-roll
    // Unlocking costs a fixed number of diamonds for each missing point of intimacy. With 10 per
    // point and 40 points held, that is 10 * (100000 - 40) = 999600. The cast comes before the
    // multiplication so that the product is computed in 64 bits.
    int64_t price = static_cast<int64_t>(config_.value(14)) * (locked.needIntimacy - d["HaveIntimacy"].asInt());
    setMoney(p, 0, price - 1);
    EXPECT_EQ(refusal("KRV_00001135", with(p, {{"ANVD", locked.id}}), p), "KRV_ERROR_2804");
    setMoney(p, 0, price);
    ok("KRV_00001135", with(p, {{"ANVD", locked.id}}), p);
    EXPECT_EQ(user(p).diamonds, 0);
    // Unlocking is permanent enough to be refused a second time, and an id that belongs to no
    // video has its own key.
    EXPECT_EQ(refusal("KRV_00001135", with(p, {{"ANVD", locked.id}}), p), "KRV_ERROR_2813");
    EXPECT_EQ(refusal("KRV_00001135", with(p, {{"ANVD", 424242}}), p), "KRV_ERROR_2812");
}

TEST_F(MatchTest, VideoListOfAnAnchorPutsOpenVideosFirst) {
    Player p = newPlayer();
    // 80 is exactly the need of one video, so the test also covers the boundary, where equal
    // counts as open. The list can be read although anchor 1 was not raised first.
    edit([&](vs::Storage& db) { db.setIntimacy(p.id, 2, 80); });
    Json::Value list = ok("KRV_00001113", with(p, {{"ANID", "2"}}), p);
    ASSERT_EQ(list.size(), config_.anchors[1].videos.size());
    EXPECT_TRUE(hasMembers(list[0], {{"AnchorId", J::Int}, {"AnchorVideoTitle", J::Str}, {"AnchorVideoId", J::Int},
                                     {"UnlockSte", J::Int}, {"IntimacyValue", J::Int}}));
    int open = 0;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        open += list[i]["UnlockSte"].asInt();
        // UnlockSte is 1 or 0, so a sequence that does not rise means open videos come before
        // locked ones.
        if (i > 0) {
            EXPECT_GE(list[i - 1]["UnlockSte"].asInt(), list[i]["UnlockSte"].asInt());
        }
        // IntimacyValue in this list is what the video needs, not what the player has.
        EXPECT_EQ(list[i]["UnlockSte"].asInt() == 1, list[i]["IntimacyValue"].asInt() <= 80);
    }
    EXPECT_EQ(open, 3);  // needs 0, 30 and 80
    EXPECT_EQ(refusal("KRV_00001113", with(p, {{"ANID", "3"}}), p), "KRV_ERROR_2810");
    // This request takes ANID as a string; the same id sent as a number is malformed.
    EXPECT_EQ(refusal("KRV_00001113", with(p, {{"ANID", 2}}), p), "KRV_ERROR_1001");
}

TEST_F(MatchTest, FlowersUseTheBagFirstThenGold) {
    Player p = newPlayer();
    edit([&](vs::Storage& db) { db.setBagCount(p.id, config_.flowerMallId, 1); });
    Json::Value f = ok("KRV_00001130", with(p, {{"AHID", "1"}}), p);
    EXPECT_TRUE(hasMembers(f, {{"KnightValueNumber", J::Int}, {"PresentNumber", J::Int}, {"MakeKnight", J::Int},
                               {"RecvKnight", J::Int}, {"Intimacy", J::Int}}));
    // The first flower came from the bag, so gold is untouched, and the bag list is empty because
    // an item with none left is not listed.
    EXPECT_EQ(user(p).gold, config_.startGold);
    EXPECT_EQ(ok("KRV_00001120", with(p), p).size(), 0u);

    ok("KRV_00001130", with(p, {{"AHID", "1"}}), p);
    EXPECT_EQ(user(p).gold, config_.startGold - config_.flowerGoldPrice);
    // Both gifts count in full, whether paid from the bag or with gold, hence the factor 2 here
    // and below.
    EXPECT_EQ(user(p).presents, 2 * config_.flowerPresents);
    EXPECT_EQ(user(p).knight, 2 * config_.flowerMakeKnight);
    Json::Value anchors = ok("KRV_00001112", with(p), p);
    EXPECT_EQ(anchors[0]["IntimacyValue"].asInt(), 2 * config_.flowerIntimacy);
    EXPECT_EQ(anchors[0]["PresentNumber"].asInt(), config_.anchors[0].basePresents + 2 * config_.flowerPresents);

    // One gold short and no flower in the bag. The next two requests are sent with the same
    // balance and still report the anchor, so a locked or unknown anchor is reported ahead of the
    // missing gold.
    setMoney(p, config_.flowerGoldPrice - 1, 0);
    EXPECT_EQ(refusal("KRV_00001130", with(p, {{"AHID", "1"}}), p), "KRV_ERROR_2803");
    EXPECT_EQ(refusal("KRV_00001130", with(p, {{"AHID", "2"}}), p), "KRV_ERROR_2811");  // still locked
    EXPECT_EQ(refusal("KRV_00001130", with(p, {{"AHID", "9"}}), p), "KRV_ERROR_2810");
}

TEST_F(MatchTest, AnAnchorOpensWhenThePreviousReachesItsLevel) {
    Player p = newPlayer();
    // intimacyLevels counts from zero, so index 2 holds the need of level 3.
    int need = config_.intimacyLevels[2];  // level 3
    edit([&](vs::Storage& db) { db.setIntimacy(p.id, 1, need - 1); });
    EXPECT_EQ(refusal("KRV_00001130", with(p, {{"AHID", "2"}}), p), "KRV_ERROR_2811");
    // Reaching the need exactly is enough. The flower then goes to anchor 2, so anchor 1 stays at
    // this value and is listed at level 3.
    edit([&](vs::Storage& db) { db.setIntimacy(p.id, 1, need); });
    ok("KRV_00001130", with(p, {{"AHID", "2"}}), p);
    EXPECT_EQ(ok("KRV_00001112", with(p), p)[0]["IntimacyLevelId"].asInt(), 3);
}

}  // namespace
}  // namespace vstest
