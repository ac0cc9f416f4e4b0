// Writes sent under an X-Request-Id: a resend after a lost answer is answered the same and
// changes nothing.
#include "ServerFixture.h"

#include <functional>

namespace vstest {
namespace {

// A row's lambdas reach the fixture through a RequestIdTest&. TEST_F runs the test body in a class
// derived from this one, and C++ denies such a class protected access through a reference to its
// base, so the helpers the rows use have to be public.
class RequestIdTest : public ServerTest {
public:
    // For the table's rows.
    using ServerTest::edit;
    using ServerTest::setMoney;
    using ServerTest::user;
    using ServerTest::with;

protected:
    // The raw answer text of `key` sent with `requestId` (no header when empty).
    std::string send(const std::string& key, const Json::Value& value, const Player& p, const std::string& requestId) {
        Json::Value req(Json::objectValue);
        req["key"] = key;
        req["value"] = value;
        httplib::Headers h;
        if (!requestId.empty()) h.emplace(vs::GameServer::kRequestIdHeader, requestId);
        // The JSON goes into the form body without percent-encoding, so keep '&', '+' and '%',
        // which have a meaning in form data, out of the values.
        auto res = post("jsonstr=" + Json::FastWriter().write(req), p.cookie, h);
        EXPECT_TRUE(res) << "no answer";
        return res ? res->body : std::string();
    }
    static int status(const std::string& answer) { return parse(answer)["MegSte"].asInt(); }
    // Asks for user ids 1 to 64 under the one request id "ab12-_XY". A reply kept under another
    // request id is not counted, so a test that uses this must send that id.
    int64_t storedReplies() {
        db_->begin(false);
        int64_t n = 0;
        for (int64_t id = 1; id <= 64; ++id)
            if (db_->storedReply(id, "ab12-_XY")) ++n;
        db_->rollback();
        return n;
    }
};

// One row per kind of write the client resends: what to prepare, what to send, and a figure
// that moves once each time the write is carried out.
struct WriteCase {
    const char* name;
    const char* key;
    std::function<void(RequestIdTest&, const Player&)> prepare;
    // Called anew for each send, so it must build the same JSON each time, or the resend would be
    // a different message.
    std::function<Json::Value(RequestIdTest&, const Player&)> value;
    // May move either way, as the test looks for a difference and not for a direction.
    std::function<int64_t(RequestIdTest&, const Player&)> figure;
};

TEST_F(RequestIdTest, ASecondSendUnderTheSameIdIsAnsweredTheSameAndChangesNothing) {
    const std::vector<WriteCase> cases = {
        {"shop purchase", "KRV_00001117", [](RequestIdTest& t, const Player& p) { t.setMoney(p, 0, 1000); },
         [](RequestIdTest& t, const Player& p) { return t.with(p, {{"MLID", "5"}, {"PRCT", "2"}}); },
         [](RequestIdTest& t, const Player& p) { return t.user(p).diamonds; }},
        {"plane purchase", "KRV_00001151", [](RequestIdTest& t, const Player& p) { t.setMoney(p, 0, 1000); },
         [](RequestIdTest& t, const Player& p) { return t.with(p, {{"PLID", 2}}); },
         [](RequestIdTest& t, const Player& p) { return t.user(p).diamonds; }},
        {"item use", "KRV_00001118",
         [](RequestIdTest& t, const Player& p) { t.edit([&](vs::Storage& db) { db.setBagCount(p.id, 5, 10); }); },
         [](RequestIdTest& t, const Player& p) { return t.with(p, {{"MLID", "5"}, {"USCT", "1"}}); },
         [](RequestIdTest& t, const Player& p) { return t.user(p).gold; }},
        {"daily sign-in", "KRV_00001128", [](RequestIdTest&, const Player&) {},
         [](RequestIdTest& t, const Player& p) { return t.with(p); },
         [](RequestIdTest& t, const Player& p) { return int64_t{t.user(p).signCount}; }},
        {"match start", "KRV_00001126", [](RequestIdTest&, const Player&) {},
         [](RequestIdTest& t, const Player& p) { return t.with(p); },
         [](RequestIdTest& t, const Player& p) { return int64_t{t.user(p).power}; }},
    };
    // The rows share one request id, which works because each registers its own player and ids
    // count per player.
    for (const WriteCase& w : cases) {
        SCOPED_TRACE(w.name);
        Player p = newPlayer();
        w.prepare(*this, p);
        const int64_t before = w.figure(*this, p);
        const std::string first = send(w.key, w.value(*this, p), p, "ab12-_XY");
        ASSERT_EQ(status(first), 10000) << first;
        const int64_t after = w.figure(*this, p);
        // Without this check a write that did nothing would also pass the test for an unchanged
        // figure after the resend.
        EXPECT_NE(after, before);
        const std::string again = send(w.key, w.value(*this, p), p, "ab12-_XY");
        EXPECT_EQ(again, first);
        EXPECT_EQ(w.figure(*this, p), after);
        // Without the id the same bytes are a new request.
        const std::string fresh = send(w.key, w.value(*this, p), p, "");
        // The repeat may be refused by the game's own rules; then there is no new change to look
        // for.
        if (status(fresh) == 10000) {
            EXPECT_NE(w.figure(*this, p), after);
        }
    }
    // Of the three sends in a row only the second is replayed, so five rows give five such lines.
    // Each line adds 0 or 1.
    size_t replayed = 0;
    for (const std::string& line : logLines()) replayed += line.find(" replayed") != std::string::npos;
    EXPECT_EQ(replayed, cases.size());
}

TEST_F(RequestIdTest, IdsArePerPlayerAndPerMessage) {
    Player a = newPlayer("device-a"), b = newPlayer("device-b");
    setMoney(a, 0, 100);
    setMoney(b, 0, 100);
    const Json::Value buy = fields({{"MLID", "5"}, {"PRCT", "1"}});
    Json::Value va = buy, vb = buy;
    va["Krvos"] = a.krvos();
    vb["Krvos"] = b.krvos();
    EXPECT_EQ(status(send("KRV_00001117", va, a, "same-id")), 10000);
    EXPECT_EQ(status(send("KRV_00001117", vb, b, "same-id")), 10000);
    // One purchase costs 5, so 95 on both sides means that two purchases took place. Had b been
    // answered from a's stored reply, b would still hold 100.
    EXPECT_EQ(user(a).diamonds, 95);
    EXPECT_EQ(user(b).diamonds, 95);
    // The id of a purchase sent with another message: refused, nothing done.
    const int signs = user(a).signCount;
    const std::string other = send("KRV_00001128", with(a), a, "same-id");
    EXPECT_EQ(parse(other)["ReturnKey"].asString(), "KRV_ERROR_1001");
    EXPECT_EQ(user(a).signCount, signs);
}

TEST_F(RequestIdTest, AMalformedIdCountsAsNone) {
    // The first is 65 characters long, one more than the 64 accepted below.
    const std::vector<std::string> malformed = {std::string(65, 'a'), "two words", "semi;colon", "quote'", "\xc3\xa9t\xc3\xa9",
                                                "a/b", "a.b", "%41"};
    for (const std::string& id : malformed) {
        SCOPED_TRACE(id);
        Player p = newPlayer();
        setMoney(p, 0, 100);
        EXPECT_EQ(status(send("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "1"}}), p, id)), 10000);
        EXPECT_EQ(status(send("KRV_00001117", with(p, {{"MLID", "5"}, {"PRCT", "1"}}), p, id)), 10000);
        // Two purchases at 5 each take 100 to 90. If the id had counted, the second send would
        // have been a replay and left 95.
        EXPECT_EQ(user(p).diamonds, 90);
    }
    for (const std::string& id : {std::string(64, 'z'), std::string("x")}) EXPECT_TRUE(vs::GameServer::validRequestId(id));
    // Asked directly, because send() leaves the header out for an empty id.
    EXPECT_FALSE(vs::GameServer::validRequestId(""));
}

TEST_F(RequestIdTest, ARefusalIsNotKeptAndAReplyIsForgottenAfterADay) {
    Player p = newPlayer();
    setMoney(p, 0, 4);
    const Json::Value buy = with(p, {{"MLID", "5"}, {"PRCT", "1"}});
    EXPECT_EQ(parse(send("KRV_00001117", buy, p, "ab12-_XY"))["ReturnKey"].asString(), "KRV_ERROR_2804");
    EXPECT_EQ(storedReplies(), 0);
    // The refusal changed nothing, so the same id is judged afresh.
    setMoney(p, 0, 5);
    EXPECT_EQ(status(send("KRV_00001117", buy, p, "ab12-_XY")), 10000);
    EXPECT_EQ(user(p).diamonds, 0);
    EXPECT_EQ(storedReplies(), 1);

    // The stepped clock puts the reply one second short of the retention time first and then, 2
    // seconds later, one second past it.
    clock_->advance(vs::GameServer::kReplyRetentionSeconds - 1);
    EXPECT_EQ(server_->purgeStoredReplies(), 0);
    clock_->advance(2);
    EXPECT_EQ(server_->purgeStoredReplies(), 1);
    EXPECT_EQ(storedReplies(), 0);
}

}  // namespace
}  // namespace vstest
