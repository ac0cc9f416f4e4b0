/*
 * These tests talk to a running game server over HTTP and check accounts, sessions, profiles,
 * configuration and the files it serves. A message goes out as a key with a value object; the
 * answer brings a numeric MegSte, a payload in MegBody or, on refusal, a ReturnKey. The fixture's
 * call, ok and refusal send messages, while config_, clock_ and user() supply the expected values,
 * move time and read the stored row. Most message tests begin with newPlayer, because the cookie
 * it leaves in the Player is what later calls present as their session.
 */
#include "ServerFixture.h"

#include <unistd.h>

#include <iterator>

namespace vstest {
namespace {

using AccountTest = ServerTest;

// Takes the first steps one at a time instead of through newPlayer, so that the raw registration
// answer can be checked as well.
TEST_F(AccountTest, RegistrationLoginAndUserInfo) {
    Json::Value reg = call("KRV_00001144", fields({{"RGCK", "phone-a"}}));
    ASSERT_EQ(reg["MegSte"].asInt(), 10000);
    EXPECT_TRUE(hasMembers(reg["MegBody"], {{"LogonName", J::Str}, {"LogonPwd", J::Str}}));

    // The server makes up both the logon name and the password. Player carries them into login,
    // which fills in the cookie and the id compared below.
    Player p;
    p.logon = reg["MegBody"]["LogonName"].asString();
    p.password = reg["MegBody"]["LogonPwd"].asString();
    login(p, "phone-a");
    // With a start position of 0, rfind can match only at the very front, so a result of 0 means
    // "begins with".
    EXPECT_EQ(p.cookie.rfind("VSID=", 0), 0u);

    Json::Value info = ok("KRV_00001103", with(p), p);
    EXPECT_TRUE(hasMembers(info, {{"UserID", J::Int}, {"ScoreValue", J::Int}, {"DiamondsValue", J::Int},
                                  {"PerVitaltNumber", J::Int}, {"Gender", J::Int}, {"KnightValueNumber", J::Int},
                                  {"NickName", J::Str}, {"CustomFaceVer", J::Str}, {"PlaneImg", J::Str},
                                  {"GameID", J::Int}}));
    EXPECT_EQ(info["UserID"].asInt64(), p.id);
    EXPECT_EQ(info["ScoreValue"].asInt64(), config_.startGold);
    EXPECT_EQ(info["PerVitaltNumber"].asInt(), config_.powerMax());
    EXPECT_EQ(info["PlaneImg"].asString(), config_.plane(config_.startPlane)->img);

    // Only a slow salted hash is stored.
    vs::UserRow row = user(p);
    EXPECT_EQ(row.passwordHash.rfind("$argon2", 0), 0u);
    EXPECT_EQ(row.passwordHash.find(p.password), std::string::npos);
}

TEST_F(AccountTest, LoginCookieIsHttpOnly) {
    Player p = newPlayer();
    // Built and posted by hand because the check is on the Set-Cookie header, which is not part of
    // the parsed JSON that call returns.
    Json::Value req(Json::objectValue);
    req["key"] = "KRV_00001102";
    req["value"] = fields({{"ACTS", p.logon}, {"LAPS", p.password}, {"LGCK", "x"}});
    auto res = post("jsonstr=" + Json::FastWriter().write(req));
    ASSERT_TRUE(res);
    std::string sc = res->get_header_value("Set-Cookie");
    EXPECT_NE(sc.find("HttpOnly"), std::string::npos);
    EXPECT_NE(sc.find("Path=/"), std::string::npos);
}

TEST_F(AccountTest, WrongCredentialsAreRefused) {
    Player p = newPlayer();
    struct Case {
        const char* account;
        const char* password;
        const char* key;
    };
    // A wrong password and an unknown account give the same key, so the answer does not tell which
    // half was wrong. An empty account counts as a malformed request instead. The pointers reach
    // into p, so p must not be changed while the table is in use.
    const Case cases[] = {{p.logon.c_str(), "wrong", "KRV_ERROR_2001"},
                          {"nobody", p.password.c_str(), "KRV_ERROR_2001"},
                          {"demo100001", "!", "KRV_ERROR_2001"},  // demo players cannot log in
                          {"", p.password.c_str(), "KRV_ERROR_1001"}};
    for (const auto& c : cases) {
        Json::Value a = call("KRV_00001102", fields({{"ACTS", c.account}, {"LAPS", c.password}, {"LGCK", "d"}}));
        EXPECT_EQ(a["ReturnKey"].asString(), c.key) << c.account;
    }
    // A number where the password string belongs is a malformed request, not a failed login.
    Json::Value typed = call("KRV_00001102", fields({{"ACTS", p.logon}, {"LAPS", 5}, {"LGCK", "d"}}));
    EXPECT_EQ(typed["ReturnKey"].asString(), "KRV_ERROR_1001");
}

TEST_F(AccountTest, LoginFromAnotherDeviceEndsTheOldSession) {
    Player first = newPlayer("phone-a");
    // The copy shares the account but keeps its own cookie: login replaces the one in second, and
    // first still holds the old one.
    Player second = first;
    login(second, "phone-b");
    EXPECT_NE(first.cookie, second.cookie);

    // The displaced session has a key of its own, 3001, apart from the 3002 of a missing or
    // expired session, so a client can tell the two apart.
    EXPECT_EQ(refusal("KRV_00001103", with(first), first), "KRV_ERROR_3001");
    EXPECT_EQ(refusal("KRV_00001121", with(first, {{"LGCK", "phone-a"}}), first), "KRV_ERROR_3001");
    ok("KRV_00001103", with(second), second);
    ok("KRV_00001121", with(second, {{"LGCK", "phone-b"}}), second);
    // The keep-alive must come from the device the session was opened on.
    EXPECT_EQ(refusal("KRV_00001121", with(second, {{"LGCK", "phone-a"}}), second), "KRV_ERROR_3003");
}

TEST_F(AccountTest, MissingForgedOrIdleSessionsAreRefused) {
    Player p = newPlayer();
    // The value still names a real user and only the cookie is taken away, so the refusal can come
    // from nothing but the session.
    Player none = p;
    none.cookie.clear();
    EXPECT_EQ(refusal("KRV_00001103", with(p), none), "KRV_ERROR_3002");
    Player forged = p;
    forged.cookie = "VSID=00112233";
    EXPECT_EQ(refusal("KRV_00001103", with(p), forged), "KRV_ERROR_3002");

    // The keep-alive holds the session open; a long silence ends it.
    for (int i = 0; i < 5; ++i) {
        clock_->advance(50);
        ok("KRV_00001121", with(p, {{"LGCK", p.device}}), p);
    }
    // One second past the idle limit, counted from the last keep-alive in the loop above.
    clock_->advance(config_.sessionIdleSeconds + 1);
    EXPECT_EQ(refusal("KRV_00001103", with(p), p), "KRV_ERROR_3002");
}

TEST_F(AccountTest, KrvosMustBeTheSessionsUser) {
    Player a = newPlayer("a");
    Player b = newPlayer("b");
    // The session belongs to a while the message names b. Both exist, so 3003 is about the
    // mismatch.
    EXPECT_EQ(refusal("KRV_00001103", with(b), a), "KRV_ERROR_3003");
    // Wrong JSON type for the message's Krvos form.
    Json::Value asInt = fields({{"Krvos", static_cast<Json::Int64>(a.id)}});
    EXPECT_EQ(refusal("KRV_00001103", asInt, a), "KRV_ERROR_1001");
    // KRV_00001137 takes Krvos as a number and KRV_00001103 takes it as a string; each refuses the
    // other's form as malformed. The ownership check then applies to the numeric form too, as the
    // next call shows.
    EXPECT_EQ(refusal("KRV_00001137", fields({{"Krvos", a.krvos()}, {"GMID", "1"}}), a), "KRV_ERROR_1001");
    EXPECT_EQ(refusal("KRV_00001137", fields({{"Krvos", static_cast<Json::Int64>(b.id)}, {"GMID", "1"}}), a),
              "KRV_ERROR_3003");
}

TEST_F(AccountTest, EveryMessageButLoginAndRegistrationNeedsASession) {
    Player nobody;
    // Walking the catalogue means that a message added there is covered here without a new case.
    for (const auto& m : vs::GameRules::catalogue()) {
        if (!m.needsSession) continue;
        // The value has no Krvos, yet 3002 is expected, so a missing session has to be reported
        // ahead of missing fields.
        Json::Value v(Json::objectValue);
        v["value"] = 0;
        // Ids 11 to 13 also carry a DTPE of 1 to 3, found by taking 10 away: id 12 sends 2.
        if (m.id >= 11 && m.id <= 13) v["DTPE"] = m.id - 10;
        EXPECT_EQ(refusal(m.key, v, nobody), "KRV_ERROR_3002") << m.key;
    }
}

TEST_F(AccountTest, BadBodiesAreRefusedAndTheServerKeepsServing) {
    Player p = newPlayer();
    struct Case {
        // Owned strings, since the last body is put together at run time and a bare pointer to it
        // would dangle.
        std::string body;
        const char* key;
    };
    // In order: no jsonstr field, JSON cut short, an array at the top, an array as the value, an
    // unknown key, and a body of more than 20000 bytes, which has a refusal of its own.
    const Case cases[] = {
        {"hello", "KRV_ERROR_1001"},
        {"jsonstr={\"key\":", "KRV_ERROR_1001"},
        {"jsonstr=[1]", "KRV_ERROR_1001"},
        {"jsonstr={\"key\":\"KRV_00001103\",\"value\":[]}", "KRV_ERROR_1001"},
        {"jsonstr={\"key\":\"KRV_00009999\",\"value\":{\"value\":0}}", "KRV_ERROR_1002"},
        {"jsonstr={\"key\":\"KRV_00001103\",\"value\":{\"Krvos\":\"" + std::string(20000, '1') + "\"}}", "KRV_ERROR_1003"},
    };
    for (const auto& c : cases) {
        auto res = post(c.body, p.cookie);
        ASSERT_TRUE(res);
        // A refused message is still HTTP 200; the failure is told in the JSON alone, where MegSte
        // has to match the status that statusOf gives for the key.
        EXPECT_EQ(res->status, 200);
        Json::Value a = parse(res->body);
        EXPECT_EQ(a["ReturnKey"].asString(), c.key) << c.body.substr(0, 60);
        EXPECT_EQ(a["MegSte"].asInt(), vs::statusOf(c.key));
    }
    // The same session must still work after all the bad bodies that were sent with its cookie.
    ok("KRV_00001103", with(p), p);
}

TEST_F(AccountTest, OneLogLinePerRequestWithoutSecrets) {
    Player p = newPlayer();
    ok("KRV_00001103", with(p), p);
    auto lines = logLines();
    // A hard stop, because lines[2] is read next.
    ASSERT_EQ(lines.size(), 3u);  // registration, login, user info
    EXPECT_NE(lines[2].find("KRV_00001103 user=" + p.krvos() + " status=10000"), std::string::npos) << lines[2];
    // "VSID=" is five characters, so "VSID=00112233" would leave "00112233". Searching for the
    // bare token also finds it where a line prints it without the cookie's name.
    std::string token = p.cookie.substr(5);
    for (const auto& l : lines) {
        EXPECT_EQ(l.find(p.password), std::string::npos) << l;
        EXPECT_EQ(l.find(token), std::string::npos) << l;
        EXPECT_EQ(l.find("argon"), std::string::npos) << l;
    }
}

TEST_F(AccountTest, ProfileChange) {
    Player p = newPlayer();
    // This name is the baseline: after all the refusals below the stored name must still be this
    // one.
    ok("KRV_00001124", with(p, {{"NKNM", "Knight Rider"}, {"GDER", 1}}), p);
    Json::Value info = ok("KRV_00001103", with(p), p);
    EXPECT_EQ(info["NickName"].asString(), "Knight Rider");
    EXPECT_EQ(info["Gender"].asInt(), 1);

    // Json::Value rather than string and int, so that a case can carry a gender of the wrong type.
    struct Case {
        Json::Value nick, gender;
        const char* key;
    };
    std::string emoji13;
    for (int i = 0; i < 13; ++i) emoji13 += "\xF0\x9F\x98\x80";
    // Name faults answer 2836; a gender outside 0 and 1, or sent as a string, answers 1001. One
    // literal is split before its "b" because a hex escape swallows every hex digit that follows
    // it, so the letter would become part of the escape.
    const Case cases[] = {
        {"", 0, "KRV_ERROR_2836"},
        {"  \xE3\x80\x80 ", 0, "KRV_ERROR_2836"},  // empty once the spaces are trimmed
        {std::string(23, 'a'), 0, "KRV_ERROR_2836"},  // one byte past what the game's field holds
        {"\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D\xE5\x90\x8D", 0,
         "KRV_ERROR_2836"},  // eight Chinese characters, 24 bytes
        {std::string(300, 'a'), 0, "KRV_ERROR_2836"},  // long input: the name refusal, not a bad request
        {emoji13, 0, "KRV_ERROR_2836"},  // 13 characters but 52 bytes
        {"tab\there", 0, "KRV_ERROR_2836"},
        {"bell\x07", 0, "KRV_ERROR_2836"},
        {"zero\xE2\x80\x8Bwidth", 0, "KRV_ERROR_2836"},
        {"bom\xEF\xBB\xBF", 0, "KRV_ERROR_2836"},
        // Blank fillers, alone or inside a name.
        {"\xE3\x85\xA4", 0, "KRV_ERROR_2836"},
        {"a\xE1\x85\x9F", 0, "KRV_ERROR_2836"},
        {"\xE1\x85\xA0" "b", 0, "KRV_ERROR_2836"},
        {"\xEF\xBE\xA0\xEF\xBE\xA0", 0, "KRV_ERROR_2836"},
        {"x\xE2\xA0\x80y", 0, "KRV_ERROR_2836"},
        {"ok", 2, "KRV_ERROR_1001"},
        {"ok", "1", "KRV_ERROR_1001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal("KRV_00001124", with(p, {{"NKNM", c.nick}, {"GDER", c.gender}}), p), c.key) << c.nick;
    // Bytes that are not UTF-8 (the JSON writer would mend them, so they go out raw).
    for (const std::string nick : {"bad\xC3", "over\xC0\xAFlong", "\xED\xA0\x80"}) {
        // The samples are a lead byte with nothing after it, an overlong form and an encoded
        // surrogate, none of them allowed in UTF-8. The surrounding JSON is well formed, so the
        // name alone is at fault.
        const std::string body = R"(jsonstr={"key":"KRV_00001124","value":{"Krvos":")" + p.krvos() +
                                 R"(","NKNM":")" + nick + R"(","GDER":0}})";
        auto res = post(body, p.cookie);
        ASSERT_TRUE(res);
        EXPECT_EQ(parse(res->body)["ReturnKey"].asString(), "KRV_ERROR_2836");
    }
    EXPECT_EQ(user(p).nickName, "Knight Rider");

    // Spaces around a name are dropped; what the game's field holds fits: seven Chinese characters
    // (21 bytes), 22 letters.
    struct Saved {
        std::string sent, stored;
    };
    std::string seven;
    for (int i = 0; i < 7; ++i) seven += "\xE5\x90\x8D";
    for (const Saved& s : {Saved{" \xE5\xB0\x8F\xE6\x98\x8E\xE3\x80\x80", "\xE5\xB0\x8F\xE6\x98\x8E"}, Saved{seven, seven},
                           Saved{std::string(22, 'a'), std::string(22, 'a')}, Saved{"a b", "a b"}}) {
        ok("KRV_00001124", with(p, {{"NKNM", s.sent}, {"GDER", 0}}), p);
        // Compared with the stored row, not the answer, so trimming is checked where it counts.
        // The space inside "a b" must survive.
        EXPECT_EQ(user(p).nickName, s.stored);
    }
}

TEST_F(AccountTest, GameConfigurationAndVideoList) {
    Player p = newPlayer();
    Json::Value cfg = ok("KRV_00001123", fields({{"CFID", 2}}), p);
    ASSERT_TRUE(cfg.isArray());
    std::set<int> ids;
    for (const auto& e : cfg) {
        EXPECT_TRUE(hasMembers(e, {{"ConfigId", J::Int}, {"ConfigTime", J::Int}}));
        ids.insert(e["ConfigId"].asInt());
        EXPECT_EQ(e["ConfigTime"].asInt(), config_.value(e["ConfigId"].asInt()));
    }
    // The request names CFID 2, yet the answer holds all nine entries. A set makes the comparison
    // independent of their order.
    EXPECT_EQ(ids, (std::set<int>{1, 2, 3, 4, 10, 11, 12, 13, 14}));

    Json::Value videos = ok("KRV_00001143", fields({{"value", 0}}), p);
    // The list is flat, one entry for each video of each anchor, so its length is the sum over the
    // anchors.
    size_t total = 0;
    for (const auto& a : config_.anchors) total += a.videos.size();
    ASSERT_EQ(videos.size(), total);
    for (const auto& v : videos) EXPECT_TRUE(hasMembers(v, {{"AnchorVideoUrl", J::Str}}));
}

TEST_F(AccountTest, ImagesAreServedFromTheFolderOnly) {
    std::filesystem::create_directories(dir_ / "images" / "faces");
    {
        // Each temporary stream closes at the end of its statement, so the files are complete on
        // disk before the first request.
        std::ofstream(dir_ / "images" / "faces" / "a.png") << "PNGDATA";
        std::ofstream(dir_ / "secret.txt") << "secret";
    }
    // The link's name lies inside the folder and its target outside, so a check of the request
    // path alone would let it through.
    std::filesystem::create_symlink(dir_ / "secret.txt", dir_ / "images" / "link.png");
    httplib::Client cli("127.0.0.1", server_->port());
    auto good = cli.Get("/images/faces/a.png");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(good->body, "PNGDATA");
    EXPECT_EQ(good->get_header_value("Content-Type"), "image/png");
    // Dot-dot plain, nested and percent-encoded, a link leading out, a missing file and a
    // directory all get the same 404, so the answer does not reveal which of them exist.
    for (const char* path : {"/images/../secret.txt", "/images/faces/../../secret.txt", "/images/%2e%2e/secret.txt",
                             "/images/link.png", "/images/missing.png", "/images/faces"}) {
        auto res = cli.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST_F(AccountTest, ARangeIsServedOnlyFromTheVersionItResumes) {
    std::filesystem::create_directories(dir_ / "images" / "faces");
    // Each byte equals its own offset, so a body shows at once which part was sent: "bytes=4-"
    // must give "456789".
    std::ofstream(dir_ / "images" / "faces" / "b.png") << "0123456789";
    httplib::Client cli("127.0.0.1", server_->port());
    auto whole = cli.Get("/images/faces/b.png");
    ASSERT_TRUE(whole);
    const std::string etag = whole->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
        std::string body;
    };
    // If-Range makes the range conditional on the tag. When the tag is not the current one, the
    // whole file comes back with 200, so a client cannot join the start of one version to the end
    // of another.
    const std::vector<Case> cases = {
        {"a range", {{"Range", "bytes=4-"}}, 206, "456789"},
        {"a range of this version", {{"Range", "bytes=4-"}, {"If-Range", etag}}, 206, "456789"},
        {"a range of another version", {{"Range", "bytes=4-"}, {"If-Range", "\"1-2\""}}, 200, "0123456789"},
    };
    for (const Case& c : cases) {
        auto res = cli.Get("/images/faces/b.png", c.headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name;
        EXPECT_EQ(res->body, c.body) << c.name;
        EXPECT_EQ(res->get_header_value("ETag"), etag) << c.name;
    }
    // Another version of the file is another tag.
    std::ofstream(dir_ / "images" / "faces" / "b.png") << "abcdefghijk";
    // The new content is eleven bytes against ten, so the versions differ in length even if both
    // writes fall within one clock tick.
    auto changed = cli.Get("/images/faces/b.png");
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->get_header_value("ETag"), etag);
}

// The game's own videos, for download: real files from the resource tree, whole or by range.
class VideoDownloadTest : public ServerTest {
protected:
    // Without this option the same URL answers 404, as VideosAreNotServedUnlessAFolderIsGiven
    // checks.
    void adjustOptions(vs::ServerOptions& o) override { o.videosDir = std::string(VESMORA_SOURCE_DIR) + "/resources/Video"; }
};

TEST_F(VideoDownloadTest, ShippedVideosAreServedWholeAndByRange) {
    std::ifstream in(std::string(VESMORA_SOURCE_DIR) + "/resources/Video/a1_v1.mp4", std::ios::binary);
    // The parentheses around the first iterator keep this a variable; without them the line would
    // declare a function.
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as an empty string and stops the test here. The size
    // also guarantees that bytes 100 to 199 exist.
    ASSERT_GT(file.size(), 1000u);
    httplib::Client cli("127.0.0.1", server_->port());
    auto whole = cli.Get("/videos/a1_v1.mp4");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->body, file);
    // Both ends of an HTTP range are included, so 100-199 is 100 bytes and matches substr(100,
    // 100).
    auto part = cli.Get("/videos/a1_v1.mp4", {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, file.substr(100, 100));
    // Resolved against resources/Video, the first path leads back to the real file, so its 404
    // shows that dot-dot is refused even when the target is an allowed one.
    for (const char* path : {"/videos/../Video/a1_v1.mp4", "/videos/missing.mp4"}) {
        auto res = cli.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

// The browser build beside the API on one origin: the page at /, each file with the type a browser
// needs (a wasm module compiles while it streams only as application/wasm), nothing outside the folder.
class WebBuildTest : public ServerTest {
protected:
    void adjustOptions(vs::ServerOptions& o) override {
        // The process id keeps test programs running at the same time out of each other's folder.
        web_ = std::filesystem::temp_directory_path() / ("vesmora-web-" + std::to_string(::getpid()));
        std::filesystem::create_directories(web_);
        std::ofstream(web_ / "index.html") << "<canvas>";
        std::ofstream(web_ / "vesmora.js") << "var Module;";
        std::ofstream(web_ / "vesmora.wasm") << "WASM";
        std::ofstream(web_ / "vesmora.data") << "DATA";
        // Above the images' and videos' cap: the data file carries all the game's resources.
        std::ofstream(web_ / "big.data") << std::string(5 << 20, 'x');
        o.webDir = web_.string();
    }
    // The base teardown goes first, so the folder outlives the fixture that was serving from it.
    void TearDown() override {
        ServerTest::TearDown();
        std::filesystem::remove_all(web_);
    }
    std::filesystem::path web_;
};

TEST_F(WebBuildTest, ThePageAndItsFilesAreServedBesideTheApi) {
    httplib::Client cli("127.0.0.1", server_->port());
    struct Case {
        const char* path;
        const char* body;
        const char* type;
    };
    for (const Case& c : {Case{"/", "<canvas>", "text/html; charset=utf-8"},
                          Case{"/index.html", "<canvas>", "text/html; charset=utf-8"},
                          Case{"/vesmora.js", "var Module;", "text/javascript"},
                          Case{"/vesmora.wasm", "WASM", "application/wasm"},
                          Case{"/vesmora.data", "DATA", "application/octet-stream"}}) {
        auto res = cli.Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        // no-cache lets a browser keep a copy but makes it ask before using it, so a new build is
        // picked up at the next load.
        EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache") << c.path;
    }
    auto big = cli.Get("/big.data");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 200);
    // 5 << 20 is 5242880 bytes. Only the length is compared, which is enough to notice a cut-off
    // answer.
    EXPECT_EQ(big->body.size(), size_t(5) << 20);
    // Dropping one slash from "//etc/passwd" leaves an absolute path, and joining that to a folder
    // with std::filesystem replaces the folder. It therefore has to be refused like the dot-dot
    // forms.
    for (const char* path : {"/../secret.txt", "/missing.js", "//etc/passwd", "/%2e%2e/x"}) {
        auto res = cli.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    // The API and its other folders are still what they were.
    EXPECT_EQ(cli.Get("/health")->status, 200);
    EXPECT_EQ(cli.Get("/images/none.png")->status, 404);
}

// AccountTest changes no options, so this checks what the fixture's settings give when no webDir
// is added.
TEST_F(AccountTest, NoPageIsServedUnlessAWebFolderIsGiven) {
    httplib::Client cli("127.0.0.1", server_->port());
    for (const char* path : {"/", "/index.html"}) {
        auto res = cli.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST_F(AccountTest, VideosAreNotServedUnlessAFolderIsGiven) {
    httplib::Client cli("127.0.0.1", server_->port());
    auto res = cli.Get("/videos/a1_v1.mp4");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

}  // namespace
}  // namespace vstest
