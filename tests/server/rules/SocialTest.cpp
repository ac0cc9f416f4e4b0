/*
 * These tests check friends, visits, grabs from friends' houses and the rank lists, in a world
 * already filled with the demo players of config_. A house's pool takes one profitInterval to
 * fill, so tests move clock_ instead of waiting and log in again after long jumps, which end
 * sessions. Situations that would take long play to reach, such as a collected pool or tied
 * players, are written straight into the store through edit. Derived fixtures change the
 * configuration through adjustConfig, so that caps and estimates come into play with few players.
 */
#include "ServerFixture.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace vstest {
namespace {

using SocialTest = ServerTest;

TEST_F(SocialTest, NewPlayersStartWithTheDemoFriendsPaged) {
    Player p = newPlayer();
    // PGID is the page, counted from 1, and PGNB is the number of rows on it.
    Json::Value page = ok("KRV_00001136", with(p, {{"PGID", 1}, {"PGNB", 8}}), p);
    ASSERT_EQ(page.size(), config_.starterFriends.size());
    EXPECT_TRUE(hasMembers(page[0], {{"FriendsId", J::Int}, {"FUserId", J::Int}, {"CustomFaceVer", J::Str},
                                     {"NickName", J::Str}, {"KnightValueNumber", J::Int}, {"PresentNumber", J::Int},
                                     {"TotalNum", J::Int}}));
    EXPECT_EQ(page[0]["TotalNum"].asInt(), static_cast<int>(config_.starterFriends.size()));
    EXPECT_EQ(page[0]["NickName"].asString(), config_.demoPlayers[0].nickName);

    // With one row to a page, page 2 skips (2 - 1) * 1 = 1 row and must show what stood second on
    // the larger page. This also needs the order to stay the same between calls.
    Json::Value second = ok("KRV_00001136", with(p, {{"PGID", 2}, {"PGNB", 1}}), p);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["FUserId"], page[1]["FUserId"]);
    // A page past the end is an empty list, not a refusal. Page 0, a negative page and a size of 0
    // or 1000 are refused below.
    EXPECT_EQ(ok("KRV_00001136", with(p, {{"PGID", 3}, {"PGNB", 8}}), p).size(), 0u);
    for (auto [pg, nb] : {std::pair{0, 8}, {1, 0}, {1, 1000}, {-1, 8}})
        EXPECT_EQ(refusal("KRV_00001136", with(p, {{"PGID", pg}, {"PGNB", nb}}), p), "KRV_ERROR_1001");
}

TEST_F(SocialTest, SearchAddAndDelete) {
    Player a = newPlayer("a");
    Player b = newPlayer("b");
    // Players are looked up by game id but added and removed by user id, which is why the search
    // has to come first for a client.
    int gid = user(b).gameId;
    Json::Value s = ok("KRV_00001137", fields({{"Krvos", static_cast<Json::Int64>(a.id)}, {"GMID", std::to_string(gid)}}), a);
    EXPECT_TRUE(hasMembers(s, {{"UserId", J::Int}, {"CustomFaceVer", J::Str}, {"NickName", J::Str},
                               {"KnightValueNumber", J::Int}, {"PresentNumber", J::Int}}));
    EXPECT_EQ(s["UserId"].asInt64(), b.id);
    // An unknown id, letters, nothing at all and a number too large for 32 bits all get the same
    // answer: no such player.
    for (const char* typed : {"1", "abc", "", "99999999999"})
        EXPECT_EQ(refusal("KRV_00001137", fields({{"Krvos", static_cast<Json::Int64>(a.id)}, {"GMID", typed}}), a),
                  "KRV_ERROR_2809")
            << typed;

    auto add = [&](int64_t who) { return fields({{"Krvos", static_cast<Json::Int64>(a.id)}, {"FUID", static_cast<Json::Int64>(who)}}); };
    // Adding oneself has its own refusal, apart from that for an id nobody has.
    EXPECT_EQ(refusal("KRV_00001138", add(a.id), a), "KRV_ERROR_2833");
    EXPECT_EQ(refusal("KRV_00001138", add(987654), a), "KRV_ERROR_2809");
    ok("KRV_00001138", add(b.id), a);
    EXPECT_EQ(refusal("KRV_00001138", add(b.id), a), "KRV_ERROR_2834");
    // Friendship goes both ways.
    EXPECT_EQ(ok("KRV_00001136", with(b, {{"PGID", 1}, {"PGNB", 8}}), b)[0]["TotalNum"].asInt(),
              static_cast<int>(config_.starterFriends.size()) + 1);

    Json::Value del = with(a, {{"FUID", static_cast<Json::Int64>(b.id)}});
    ok("KRV_00001139", del, a);
    // The first delete has ended the friendship, so a repeat is refused as "not a friend" rather
    // than passing quietly.
    EXPECT_EQ(refusal("KRV_00001139", del, a), "KRV_ERROR_2808");
    // The delete came from a alone, but b's list has to shrink as well.
    EXPECT_EQ(ok("KRV_00001136", with(b, {{"PGID", 1}, {"PGNB", 8}}), b).size(), config_.starterFriends.size());
}

TEST_F(SocialTest, VisitsAndFriendHouses) {
    Player p = newPlayer();
    Json::Value friends = ok("KRV_00001136", with(p, {{"PGID", 1}, {"PGNB", 8}}), p);
    int64_t fid = friends[0]["FUserId"].asInt64();

    Json::Value v = ok("KRV_00001165", with(p, {{"FNID", static_cast<Json::Int64>(fid)}}), p);
    EXPECT_TRUE(hasMembers(v, {{"FUserId", J::Int}, {"FNickName", J::Str}, {"FCustomFaceVer", J::Str}, {"IsFriend", J::Int}}));
    EXPECT_EQ(v["IsFriend"].asInt(), 1);
    EXPECT_EQ(refusal("KRV_00001165", with(p, {{"FNID", 999999}}), p), "KRV_ERROR_2809");

    // The visit is drawn at random, so one try could miss the player's own home by luck; ten make
    // that unlikely.
    for (int i = 0; i < 10; ++i) {
        Json::Value r = ok("KRV_00001164", with(p), p);
        EXPECT_NE(r["FUserId"].asInt64(), p.id);
        EXPECT_TRUE(hasMembers(r, {{"FUserId", J::Int}, {"FNickName", J::Str}, {"FCustomFaceVer", J::Str}, {"IsFriend", J::Int}}));
    }

    // A visited home lists that player's houses.
    Json::Value houses = ok("KRV_00001104", fields({{"Krvos", std::to_string(fid)}}), p);
    // The first friend on the list is the first demo player, so the expected number of houses
    // comes from that entry.
    EXPECT_EQ(houses.size(), config_.demoPlayers[0].houses.size());
    EXPECT_EQ(refusal("KRV_00001104", fields({{"Krvos", "999999"}}), p), "KRV_ERROR_2809");
}

TEST_F(SocialTest, GrabbingFromAFriendsReadyHouseOncePerCycle) {
    Player p = newPlayer("a");
    Json::Value friends = ok("KRV_00001136", with(p, {{"PGID", 1}, {"PGNB", 8}}), p);
    std::string fid = std::to_string(friends[0]["FUserId"].asInt64());
    Json::Value house = ok("KRV_00001104", fields({{"Krvos", fid}}), p)[0];
    ASSERT_EQ(house["PoolOfMoneyState"].asInt(), 1);
    // State 1 by itself does not mean full: a whole interval must also have passed since
    // BeginTime. Without that the grab below would be refused as not filled.
    ASSERT_GE(house["ServerTime"].asInt64() - house["BeginTime"].asInt64(), config_.profitInterval());

    // The room is taken as a Json::Value so that a RoomId goes back exactly as the house list gave
    // it.
    auto grab = [&](const Player& who, const Json::Value& room) {
        return fields({{"Krvos", static_cast<Json::Int64>(who.id)}, {"FRMID", room}});
    };
    Json::Value g = ok("KRV_00001166", grab(p, house["RoomId"]), p);
    EXPECT_TRUE(hasMembers(g, {{"StealValue", J::Int}}));
    // The product comes before the division so that no part is lost early: 250 at 10 percent gives
    // 250 * 10 / 100 = 25, while 250 / 100 * 10 would give 20.
    int64_t expect = house["LimitMoney"].asInt64() * config_.stealPercent / 100;
    EXPECT_EQ(g["StealValue"].asInt64(), expect);
    EXPECT_EQ(user(p).gold, config_.startGold + expect);
    EXPECT_EQ(refusal("KRV_00001166", grab(p, house["RoomId"]), p), "KRV_ERROR_2818");
    clock_->advance(config_.profitInterval());
    EXPECT_EQ(refusal("KRV_00001166", grab(p, house["RoomId"]), p), "KRV_ERROR_2818");  // still the same pool

    // Not a friend, an own house, an unknown house.
    Player stranger = newPlayer("b");
    // New players start with the demo friends, so this one has to end the friendship before being
    // a stranger.
    ok("KRV_00001139", with(stranger, {{"FUID", friends[0]["FUserId"]}}), stranger);
    EXPECT_EQ(refusal("KRV_00001166", grab(stranger, house["RoomId"]), stranger), "KRV_ERROR_2808");
    EXPECT_EQ(refusal("KRV_00001166", grab(stranger, 999999), stranger), "KRV_ERROR_2838");
    edit([&](vs::Storage& db) {
        vs::HouseRow h;
        h.owner = stranger.id;
        h.slot = 1;
        h.name = "h";
        db.insertHouse(h);
    });
    Json::Value own = ok("KRV_00001104", with(stranger), stranger)[0]["RoomId"];
    // Nobody is their own friend, so an own house gets the same refusal as a stranger's. An
    // unknown room has a different one.
    EXPECT_EQ(refusal("KRV_00001166", grab(stranger, own), stranger), "KRV_ERROR_2808");
}

// Over several cycles, collected or not, each grabber takes one grab of each filled pool.
TEST_F(SocialTest, AGrabIsOncePerGrabberPerFilledPool) {
    Player p = newPlayer("a"), q = newPlayer("b");
    Json::Value friends = ok("KRV_00001136", with(p, {{"PGID", 1}, {"PGNB", 8}}), p);
    const int64_t owner = friends[0]["FUserId"].asInt64();
    const int64_t room = ok("KRV_00001104", fields({{"Krvos", std::to_string(owner)}}), p)[0]["RoomId"].asInt64();
    const int64_t cycle = config_.profitInterval();
    auto grab = [&](const Player& who) {
        Json::Value a = call("KRV_00001166", fields({{"Krvos", static_cast<Json::Int64>(who.id)}, {"FRMID", static_cast<Json::Int64>(room)}}), who.cookie);
        // Turns an answer into "ok" or its refusal key, so that the table of steps can state each
        // outcome as plain text.
        return a["MegSte"].asInt() == 10000 ? std::string("ok") : a["ReturnKey"].asString();
    };
    auto ownerCollects = [&] {
        // Stands in for the owner collecting: the cycle restarts at the present time and poolSeq
        // goes up. The raised number is what makes it a new pool; time passing alone does not, as
        // the uncollected steps show.
        edit([&](vs::Storage& db) {
            auto h = db.houseById(room);
            h->beginTime = clock_->now();
            ++h->poolSeq;
            db.updateHouse(*h);
        });
    };
    struct Step {
        const char* what;
        int64_t advance;
        bool collect;
        const char* p;
        const char* q;
    };
    // 2818 means this grabber has already taken from the pool, 2817 that the pool is not full yet.
    // Within a step the clock moves first and the collection follows, so "collected and filled
    // again" ends with a pool emptied just now, and the step after it fills that one.
    const Step steps[] = {
        {"a filled pool", 0, false, "ok", "ok"},
        {"the same pool again", 0, false, "KRV_ERROR_2818", "KRV_ERROR_2818"},
        {"uncollected for one more cycle", cycle, false, "KRV_ERROR_2818", "KRV_ERROR_2818"},
        {"uncollected for ten cycles", 10 * cycle, false, "KRV_ERROR_2818", "KRV_ERROR_2818"},
        {"collected, not yet filled", 0, true, "KRV_ERROR_2817", "KRV_ERROR_2817"},
        {"filled again", cycle, false, "ok", "ok"},
        {"that pool again, later", 3 * cycle, false, "KRV_ERROR_2818", "KRV_ERROR_2818"},
        {"collected and filled again", cycle, true, "KRV_ERROR_2817", "KRV_ERROR_2817"},
        {"the next pool", cycle, false, "ok", "ok"},
    };
    for (const Step& s : steps) {
        clock_->advance(s.advance);
        if (s.advance) {
            login(p, p.device);  // sessions end after an idle hour
            login(q, q.device);
        }
        if (s.collect) ownerCollects();
        // The visitor's house list shows no coin exactly where a grab would be refused as already taken.
        for (const Player* who : {&p, &q}) {
            // A pool that is still filling keeps state 1 and is told apart by its BeginTime; only
            // an earlier grab by this visitor turns the state to 0. The list is read before the
            // grabs below, since a successful grab would change it.
            const bool grabbed = std::string(who == &p ? s.p : s.q) == "KRV_ERROR_2818";
            EXPECT_EQ(ok("KRV_00001104", fields({{"Krvos", std::to_string(owner)}}), *who)[0]["PoolOfMoneyState"].asInt(),
                      grabbed ? 0 : 1)
                << s.what;
        }
        EXPECT_EQ(grab(p), s.p) << s.what;
        EXPECT_EQ(grab(q), s.q) << s.what;
    }
}

class FullStarterFriendTest : public ServerTest {
protected:
    // A low cap lets a handful of registrations fill the first starter friend's list.
    void adjustConfig(vs::GameConfig& c) override { c.maxFriends = 8; }
};

TEST_F(FullStarterFriendTest, StarterFriendsRespectTheFriendCap) {
    // Counts the friends of the first starter friend. The lookup and the count share one
    // transaction and so see the same state.
    auto aurelia = [&] {
        db_->begin(false);
        auto u = db_->userByGameId(config_.starterFriends[0]);
        int64_t n = db_->friendCount(u->id);
        db_->rollback();
        return n;
    };
    while (aurelia() < config_.maxFriends) newPlayer();
    // The loop above stops once the cap is reached, so this registration is the first to find the
    // list full. It must still succeed, merely without that friend.
    Player late = newPlayer();
    EXPECT_EQ(aurelia(), config_.maxFriends);
    Json::Value page = ok("KRV_00001136", with(late, {{"PGID", 1}, {"PGNB", 8}}), late);
    for (const auto& f : page) EXPECT_NE(f["NickName"].asString(), config_.demoPlayers[0].nickName);
}

TEST_F(SocialTest, RankListsWithOwnPlace) {
    Player p = newPlayer();
    struct Case {
        int type;
        const char* member;
    };
    for (const Case c : {Case{1, "ScoreValue"}, Case{2, "PresentNumber"}, Case{3, "KnightValueNumber"}}) {
        Json::Value r = ok("KRV_00001115", with(p, {{"DTPE", c.type}}), p);
        ASSERT_TRUE(hasMembers(r, {{"UserNober", J::Int}, {"list", J::Arr}}));
        // All the demo players plus the one just registered.
        ASSERT_EQ(r["list"].size(), config_.demoPlayers.size() + 1);
        // The highest possible value, so the first row always passes the descending check.
        int64_t previous = INT64_MAX;
        int place = 1;
        int own = 0;
        for (const auto& row : r["list"]) {
            EXPECT_TRUE(hasMembers(row, {{"UserID", J::Int}, {"Nober", J::Int}, {c.member, J::Int}, {"NickName", J::Str},
                                         {"CustomFaceVer", J::Str}, {"Icon", J::Str}}));
            EXPECT_EQ(row["Nober"].asInt(), place);
            // Equal neighbours are allowed, yet Nober still goes up by one with each row, so tied
            // players get different places.
            EXPECT_LE(row[c.member].asInt64(), previous);
            previous = row[c.member].asInt64();
            if (row["UserID"].asInt64() == p.id) own = place;
            ++place;
        }
        // The player's own place is reported beside the list and must agree with the row found in
        // it. If the player were not listed, own would stay 0.
        EXPECT_EQ(r["UserNober"].asInt(), own) << c.type;
    }
    EXPECT_EQ(refusal("KRV_00001115", with(p, {{"DTPE", 4}}), p), "KRV_ERROR_1001");
}

TEST_F(SocialTest, TheDemoWorldIsWorthVisiting) {
    // Enough players with portraits for three rank pages; every home has coins ready.
    ASSERT_GE(config_.demoPlayers.size(), 20u);
    for (const auto& d : config_.demoPlayers) {
        EXPECT_FALSE(d.houses.empty()) << d.nickName;
        std::ifstream face(std::string(VESMORA_SOURCE_DIR) + "/server/images/" + d.face, std::ios::binary);
        // Starts as zeros, so a portrait that cannot be read fails the comparison instead of
        // comparing leftover memory. A PNG begins with a byte outside ASCII followed by the
        // letters "PNG", hence magic + 1.
        char magic[8] = {};
        face.read(magic, sizeof magic);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << d.face;
    }
    Player p = newPlayer();
    for (int type = 1; type <= 3; ++type)
        EXPECT_GT(ok("KRV_00001115", with(p, {{"DTPE", type}}), p)["list"].size(), 16u) << type;
}

// A few ready homes are walked by cycle start; past `visit_sample` of them a visit draws an id.
class RandomVisitTest : public ServerTest, public ::testing::WithParamInterface<int> {
protected:
    // The suite runs once for each value given at its end, so the same expectations hold for both
    // ways of choosing a home.
    void adjustConfig(vs::GameConfig& c) override { c.visitSample = GetParam(); }
};

TEST_P(RandomVisitTest, ARandomVisitLandsOnAHomeWithCoinsReady) {
    Player p = newPlayer("a");
    // Players without houses and a demo home under an operation are not worth the trip.
    for (const char* device : {"b", "c", "d", "e"}) newPlayer(device);
    int64_t busy = 0;
    edit([&](vs::Storage& db) {
        auto u = db.userByGameId(config_.demoPlayers[0].gameId);
        busy = u->id;
        // Every house of this player is put under an operation, since a single free one could
        // still make the home worth a visit. h is a copy, so the change counts only once
        // updateHouse has stored it.
        for (auto h : db.housesOf(busy)) {
            h.opType = 1;
            db.updateHouse(h);
        }
    });
    std::set<int64_t> visited;
    for (int i = 0; i < 40; ++i) {
        int64_t who = ok("KRV_00001164", with(p), p)["FUserId"].asInt64();
        ASSERT_NE(who, busy);
        visited.insert(who);
        Json::Value houses = ok("KRV_00001104", fields({{"Krvos", std::to_string(who)}}), p);
        // One filled house is enough to make the home ready; the others may still be filling.
        bool ready = false;
        for (const auto& h : houses)
            ready |= h["PoolOfMoneyState"].asInt() == 1 &&
                     h["ServerTime"].asInt64() - h["BeginTime"].asInt64() >= config_.profitInterval();
        EXPECT_TRUE(ready) << who;
    }
    // Forty visits have to reach at least eight homes, so a choice that keeps returning to the
    // same few fails.
    EXPECT_GE(visited.size(), 8u) << "visits spread over the ready homes";

    // Nobody with a ready home: any other player still gets a visit.
    edit([&](vs::Storage& db) {
        for (const auto& d : config_.demoPlayers)
            for (auto h : db.housesOf(db.userByGameId(d.gameId)->id)) {
                // Restarting the cycles at kStart leaves no demo house with a full interval behind
                // it, as this test does not move the clock.
                h.beginTime = kStart;
                db.updateHouse(h);
            }
    });
    for (int i = 0; i < 10; ++i) EXPECT_NE(ok("KRV_00001164", with(p), p)["FUserId"].asInt64(), p.id);
}

// 1000 keeps the ready homes within the sample, so they are walked; 1 is exceeded at once, so an
// id is drawn.
INSTANTIATE_TEST_SUITE_P(Samples, RandomVisitTest, ::testing::Values(1000, 1));

// Counted down to three places, marks every fourth player, rebuilt after a minute.
class DeepRankTest : public ServerTest {
protected:
    // Small limits bring the estimates into play early: with a mark on every fourth player, a list
    // of 20 already spans five marks, while exact counting stops after three places.
    void adjustConfig(vs::GameConfig& c) override {
        c.rankExactPlaces = 3;
        c.rankMarkSpacing = 4;
        c.rankRebuildSeconds = 60;
    }
    // Every player's place by the list order itself, and as the store answers it.
    std::map<int64_t, std::pair<int64_t, int64_t>> places(vs::RankMetric m) {
        // For each user id, first is the true place and second the store's answer. The two differ
        // only where the store's estimate is off.
        std::map<int64_t, std::pair<int64_t, int64_t>> out;
        db_->begin(false);
        int64_t place = 1;
        // The limit of 1000 has to exceed the number of players, or those beyond it would be
        // missing from the comparison.
        for (const auto& u : db_->topUsers(m, 1000)) out[u.id] = {place++, db_->placeOf(m, u, config_.rankExactPlaces)};
        db_->rollback();
        return out;
    }
};

TEST_F(DeepRankTest, DeepPlacesStartFromTheMarksAndDriftOnlyUntilTheNextRebuild) {
    Player p = newPlayer();
    // Six tied players cannot fit between two marks four places apart, so at least one mark falls
    // among them and the order within a tie is tested.
    std::vector<Player> tied;  // equal values across mark boundaries
    for (const char* d : {"b", "c", "d", "e", "f", "g"}) tied.push_back(newPlayer(d));
    edit([&](vs::Storage& db) {
        for (const auto& t : tied) {
            auto u = db.userById(t.id);
            u->gold = 2500;
            u->presents = 7;
            u->knight = 30;
            db.updateUser(*u);
        }
    });
    EXPECT_FALSE(server_->refreshRankMarks()) << "the marks of the start are fresh";
    // One second more than the rebuild interval of 60. The second call right after the rebuild
    // must do nothing again.
    clock_->advance(61);
    ASSERT_TRUE(server_->refreshRankMarks());
    EXPECT_FALSE(server_->refreshRankMarks());
    for (auto m : {vs::RankMetric::Gold, vs::RankMetric::Presents, vs::RankMetric::Knight}) {
        auto all = places(m);
        ASSERT_GT(all.size(), 20u);
        for (const auto& [id, pl] : all) EXPECT_EQ(pl.second, pl.first) << "list " << static_cast<int>(m) << " user " << id;
        login(p, p.device);
        // The metric's numeric value doubles as the list type in the message, so the same loop
        // variable serves the store and the request.
        Json::Value r = ok("KRV_00001115", with(p, {{"DTPE", static_cast<int>(m)}}), p);
        EXPECT_EQ(r["UserNober"].asInt64(), all[p.id].first);
    }

    // The last player of the gold list climbs to the top: counted, exact; the players it
    // passed are one place off until the marks are rebuilt, and never more.
    auto before = places(vs::RankMetric::Gold);
    int64_t last = 0, bottom = 0;
    // The largest true place belongs to the last player, whose id is kept for the climb.
    for (const auto& [id, pl] : before)
        if (pl.first > bottom) bottom = pl.first, last = id;
    edit([&](vs::Storage& db) {
        auto u = db.userById(last);
        u->gold = 1000000000;
        db.updateUser(*u);
    });
    auto drifted = places(vs::RankMetric::Gold);
    // Place 1 lies within the three exact places, so the climber is right at once, without a
    // rebuild.
    EXPECT_EQ(drifted[last], (std::pair<int64_t, int64_t>{1, 1}));
    int off = 0;
    for (const auto& [id, pl] : drifted) {
        // One player moving to the top pushes each of those it passed down by one place. The marks
        // still hold the old places, so an estimate can lag by that one and no more.
        EXPECT_LE(std::abs(pl.second - pl.first), 1) << id;
        off += pl.second != pl.first;
    }
    EXPECT_GT(off, 0) << "deep places are estimates between rebuilds";
    clock_->advance(61);
    ASSERT_TRUE(server_->refreshRankMarks());
    // The rebuild has counted the climber in, so every estimate has to match the true place again.
    for (const auto& [id, pl] : places(vs::RankMetric::Gold)) EXPECT_EQ(pl.second, pl.first) << id;
}

}  // namespace
}  // namespace vstest
