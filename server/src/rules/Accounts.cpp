#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

#include "Passwords.h"
#include "engine/core/Utf8.h"

namespace vs {

using namespace rules;

Outcome GameRules::preLogin(Storage& db, RequestContext& c) {
    Fields f(c.value);
    std::string account = f.text("ACTS", 1, 64);
    std::string password = f.text("LAPS", 1, 128);
    c.device = f.text("LGCK", 1, 128);
    if (!f.ok()) return bad();
    if (!db.begin(false)) return Outcome::refuse(err::kServerError);
    auto u = db.userByLogon(account);
    const bool readOk = db.healthy();
    db.rollback();
    if (!readOk) return Outcome::refuse(err::kServerError);
    // Nobody's name is checked against a dummy hash, so it takes as long as a wrong password.
    const bool known = u && !u->demo;
    const bool right = Passwords::verify(known ? u->passwordHash : passwords_.dummyHash(), password);
    if (!known || !right) return Outcome::refuse(err::kWrongLogin);
    c.verifiedUserId = u->id;
    c.verifiedHash = u->passwordHash;
    return Outcome::success({});
}

Outcome GameRules::createSession(RequestContext& c, int64_t userId) {
    // A new login ends every earlier session of the player, on any device.
    c.db.endSessionsOfUser(userId);
    // Clears sessions of all players last seen more than 7 x 86400 = 604800 seconds ago.
    c.db.deleteSessionsBefore(c.now - 7LL * 86400);
    c.newToken = Passwords::randomHex(32);
    SessionRow s;
    // The row gets only the digest; the token itself stays in the context.
    s.digest = Passwords::tokenDigest(c.newToken);
    s.userId = userId;
    s.device = c.device;
    s.createdAt = c.now;
    s.lastSeen = c.now;
    c.db.insertSession(s);
    return Outcome::success({});
}

Outcome GameRules::login(RequestContext& c) {
    // Locked, so two logins at once leave one live session.
    auto u = c.db.userForUpdate(c.verifiedUserId);
    if (!u || u->passwordHash != c.verifiedHash) return Outcome::refuse(err::kWrongLogin);
    if (c.db.isBanned(u->id)) return Outcome::refuse(err::kAccountBanned);
    createSession(c, u->id);
    Json::Value body(Json::objectValue);
    body["Krvos"] = static_cast<Json::Int64>(u->id);
    return Outcome::success(body);
}

Outcome GameRules::preRegister(Storage&, RequestContext& c) {
    Fields f(c.value);
    c.device = f.text("RGCK", 1, 128);
    if (!f.ok()) return bad();
    c.newPassword = Passwords::randomText(16);
    c.newHash = passwords_.hash(c.newPassword);
    if (c.newHash.empty()) return Outcome::refuse(err::kServerError);
    return Outcome::success({});
}

// Needs gameId set beforehand, since the nickname is the prefix followed by that number.
void GameRules::fillNewUser(UserRow& u, const RequestContext& c) const {
    u.passwordHash = c.newHash;
    u.nickName = config_.nicknamePrefix + std::to_string(u.gameId);
    u.gold = config_.startGold;
    u.diamonds = config_.startDiamonds;
    u.power = config_.powerMax();
    u.powerTime = c.now;
    u.planeId = config_.startPlane;
    u.createdAt = c.now;
}

Outcome GameRules::fastRegister(RequestContext& c) {
    UserRow u;
    // Another process may take the same name between the look-up and the
    // insert; the insert then adds nothing and another name is drawn.
    for (int round = 0; round < 3 && u.id == 0; ++round) {
        // Both are cleared so that a round after a failed insert draws afresh; otherwise the inner
        // loops would be skipped and the taken values tried again.
        u.logonName.clear();
        u.gameId = 0;
        for (int tries = 0; tries < 20 && u.logonName.empty(); ++tries) {
            std::string name = "vm" + std::to_string(10000000 + random(90000000));
            if (!c.db.userByLogon(name)) u.logonName = name;
        }
        for (int tries = 0; tries < 50 && u.gameId == 0; ++tries) {
            int gid = 200000 + static_cast<int>(random(9800000));
            if (!c.db.userByGameId(gid)) u.gameId = gid;
        }
        if (u.logonName.empty() || u.gameId == 0) return Outcome::refuse(err::kServerError);
        fillNewUser(u, c);
        u.id = c.db.insertUser(u);
    }
    if (u.id == 0) return Outcome::refuse(err::kServerError);
    // Matches the planeId set by fillNewUser, so the player owns the plane in use.
    c.db.addPlane(u.id, config_.startPlane);
    // Starter friends whose list is full are left out: the friend cap holds for them too.
    for (int gid : config_.starterFriends)
        if (auto f = c.db.userByGameId(gid); f && c.db.friendCount(f->id) < config_.maxFriends)
            c.db.addFriendship(u.id, f->id);
    createSession(c, u.id);
    c.verifiedUserId = u.id;
    Json::Value body(Json::objectValue);
    body["LogonName"] = u.logonName;
    // The stored row holds just the hash, so the player learns the generated password from this
    // reply.
    body["LogonPwd"] = c.newPassword;
    return Outcome::success(body);
}

Outcome GameRules::userInfo(RequestContext& c) {
    UserRow u = *c.user;
    // Settles a copy, so the reply shows current power while the stored row stays as it was.
    settlePower(u, c.now);
    const PlaneDef* p = config_.plane(u.planeId);
    Json::Value b(Json::objectValue);
    b["UserID"] = static_cast<Json::Int64>(u.id);
    b["ScoreValue"] = static_cast<Json::Int64>(u.gold);
    b["DiamondsValue"] = static_cast<Json::Int64>(u.diamonds);
    b["PerVitaltNumber"] = u.power;
    b["Gender"] = u.gender;
    b["KnightValueNumber"] = u.knight;
    b["NickName"] = u.nickName;
    b["CustomFaceVer"] = u.face;
    b["PlaneImg"] = p ? p->img : std::string();
    b["GameID"] = u.gameId;
    return Outcome::success(b);
}

Outcome GameRules::heartbeat(RequestContext& c) {
    Fields f(c.value);
    std::string device = f.text("LGCK", 1, 128);
    if (!f.ok()) return bad();
    if (device != c.sessionDevice) return Outcome::refuse(err::kNotYours);
    Json::Value b(Json::objectValue);
    b["ServerTime"] = static_cast<Json::Int64>(c.now);
    return Outcome::success(b);
}

Outcome GameRules::gameConfig(RequestContext& c) {
    Fields f(c.value);
    // Only validated: the reply lists every configured value whichever id is sent.
    f.integer("CFID", 0, INT_MAX);
    if (!f.ok()) return bad();
    Json::Value list = emptyArray();
    for (const auto& [id, v] : config_.values) {
        Json::Value e(Json::objectValue);
        e["ConfigId"] = id;
        e["ConfigTime"] = v;
        list.append(e);
    }
    return Outcome::success(list);
}

namespace {


// Characters no label can draw: zero-width and direction marks, word joiners, the byte-order mark,
// and the blank fillers that draw as nothing (Hangul fillers U+115F, U+1160, U+3164, U+FFA0, the
// braille blank U+2800).
bool hasInvisible(const std::string& s) {
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]),
                   c = static_cast<unsigned char>(s[i + 2]);
        if (a == 0xE2 && b == 0x80 && ((c >= 0x8B && c <= 0x8F) || (c >= 0xA8 && c <= 0xAE))) return true;
        if (a == 0xE2 && b == 0x81 && c >= 0xA0 && c <= 0xAF) return true;
        if (a == 0xEF && b == 0xBB && c == 0xBF) return true;
        if (a == 0xE1 && b == 0x85 && (c == 0x9F || c == 0xA0)) return true;
        if (a == 0xE3 && b == 0x85 && c == 0xA4) return true;
        if (a == 0xEF && b == 0xBE && c == 0xA0) return true;
        if (a == 0xE2 && b == 0xA0 && c == 0x80) return true;
    }
    return false;
}

}  // namespace

Outcome GameRules::changeUserInfo(RequestContext& c) {
    Fields f(c.value);
    // Read long texts whole, so an oversized name gets the nickname refusal.
    std::string nick(ve::Utf8::trim(f.text("NKNM", 0, 4096)));
    int gender = static_cast<int>(f.integer("GDER", 0, 1));
    if (!f.ok()) return bad();
    int len = printableLength(nick);
    if (len < 1 || len > config_.nicknameMaxChars || nick.size() > static_cast<size_t>(config_.nicknameMaxBytes) ||
        hasInvisible(nick))
        return Outcome::refuse(err::kBadNickname);
    c.user->nickName = nick;
    c.user->gender = gender;
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

}  // namespace vs
