/*
 * Builds the game's configuration from JSON: the built-in text alone, or with an operator's file
 * merged over it. Both loaders end in fromJson(), which passes one Reader and one output object
 * through a function per section. Those functions run on after an error, so a result may be used
 * only when the loader returned true. Order matters between sections: the plane list checks the
 * start plane read with the accounts, and demo players check their levels against the houses. The
 * lookups then search the filled tables.
 */
#include "GameConfig.h"

#include <memory>
#include <sstream>

namespace vs {

namespace {

// Collects the first error; readers return a neutral value after it.
class Reader {
public:
    std::string error;

    bool ok() const { return error.empty(); }
    // Only the first message is kept, because later ones may just follow from it. The path leads
    // to the value: a missing start_gold reads "accounts.start_gold: missing".
    void fail(const std::string& path, const char* what) {
        if (error.empty()) error = path + ": " + what;
    }

    // The type is tested first because jsoncpp throws when a number, string or array is asked for
    // a member. The result is a reference into the document or to a static null, so it stays valid
    // after the call. A member holding JSON null counts as present; the typed readers refuse it
    // later by its type.
    const Json::Value& member(const Json::Value& obj, const std::string& path, const char* name) {
        static const Json::Value null;
        if (!obj.isObject()) {
            fail(path, "not an object");
            return null;
        }
        if (!obj.isMember(name)) {
            fail(path + "." + name, "missing");
            return null;
        }
        return obj[name];
    }
    int64_t integer(const Json::Value& obj, const std::string& path, const char* name, int64_t lo, int64_t hi) {
        const Json::Value& v = member(obj, path, name);
        // This also catches an error from an earlier read, so after the first failure every
        // integer comes back as 0, even one that is valid in the document.
        if (!ok()) return 0;
        // jsoncpp accepts a real number without a fraction here: 5.0 passes and 5.5 is refused.
        // Both bounds below are inclusive.
        if (!v.isInt64()) {
            fail(path + "." + name, "not an integer");
            return 0;
        }
        int64_t x = v.asInt64();
        if (x < lo || x > hi) {
            fail(path + "." + name, "out of range");
            return 0;
        }
        return x;
    }
    bool flag(const Json::Value& obj, const std::string& path, const char* name) {
        const Json::Value& v = member(obj, path, name);
        if (!ok()) return false;
        if (!v.isBool()) {
            fail(path + "." + name, "not true or false");
            return false;
        }
        return v.asBool();
    }
    // The cast loses nothing as long as callers keep lo and hi within int. With the default
    // bounds, two values can even be added without overflow: at most 2000000000, below 2147483647.
    int i32(const Json::Value& obj, const std::string& path, const char* name, int lo = 0, int hi = 1000000000) {
        return static_cast<int>(integer(obj, path, name, lo, hi));
    }
    std::string text(const Json::Value& obj, const std::string& path, const char* name) {
        const Json::Value& v = member(obj, path, name);
        if (!ok()) return {};
        if (!v.isString()) {
            fail(path + "." + name, "not a string");
            return {};
        }
        return v.asString();
    }
    const Json::Value& array(const Json::Value& obj, const std::string& path, const char* name) {
        // Static, because a reference to it is returned. A caller looping over the result after an
        // error makes no passes, so it needs no check of its own.
        static const Json::Value empty(Json::arrayValue);
        const Json::Value& v = member(obj, path, name);
        if (!ok()) return empty;
        if (!v.isArray()) {
            fail(path + "." + name, "not an array");
            return empty;
        }
        return v;
    }
    const Json::Value& object(const Json::Value& obj, const std::string& path, const char* name) {
        static const Json::Value empty(Json::objectValue);
        const Json::Value& v = member(obj, path, name);
        if (!ok()) return empty;
        if (!v.isObject()) {
            fail(path + "." + name, "not an object");
            return empty;
        }
        return v;
    }
    // For array entries, which have no name: the caller builds the path with at(), as in
    // "intimacy_levels[2]". Unlike integer(), it still returns a valid entry after an earlier
    // error.
    int element(const Json::Value& v, const std::string& path, int lo = 0, int hi = 1000000000) {
        if (!v.isInt64() || v.asInt64() < lo || v.asInt64() > hi) {
            fail(path, "not an integer in range");
            return 0;
        }
        return static_cast<int>(v.asInt64());
    }
};

std::string at(const std::string& path, Json::ArrayIndex i) {
    return path + "[" + std::to_string(i) + "]";
}

// Objects are merged name by name, anything else is replaced whole. An override of {"limits":
// {"workers": 4}} changes that one number, but an override of "shop" has to bring the full list,
// since arrays are not joined. A name new to base is first created as null by base[name] and then
// replaced. A null in the override replaces the old value too; it does not delete the name.
void merge(Json::Value& base, const Json::Value& over) {
    if (!base.isObject() || !over.isObject()) {
        base = over;
        return;
    }
    for (const auto& name : over.getMemberNames()) merge(base[name], over[name]);
}

bool parse(const std::string& text, Json::Value& out, std::string& error) {
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errs;
    if (!r->parse(text.data(), text.data() + text.size(), &out, &errs)) {
        error = "configuration is not JSON: " + errs;
        return false;
    }
    // Without this test an override of [] would parse, and merge() would then put it in place of
    // the entire built-in configuration.
    if (!out.isObject()) {
        error = "configuration is not a JSON object";
        return false;
    }
    return true;
}

// "game_config": the values the client asks for by ConfigId.
void readGameConfig(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& gc = r.object(root, "", "game_config");
    // The set of ids is fixed and each must be present, under its number as a string: "1", "2" and
    // so on. An id added to the JSON alone is not read, and value() answers 0 for it.
    for (int id : {1, 2, 3, 4, 10, 11, 12, 13, 14}) {
        std::string name = std::to_string(id);
        c.values[id] = r.i32(gc, "game_config", name.c_str(), 0, 100000000);
    }
    if (r.ok() && c.values[2] < 1) r.fail("game_config.2", "the profit cycle must be at least one second");
}

// "accounts": new players, sessions and password hashing.
void readAccounts(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& acc = r.object(root, "", "accounts");
    c.startGold = r.integer(acc, "accounts", "start_gold", 0, 1000000000000LL);
    c.startDiamonds = r.integer(acc, "accounts", "start_diamonds", 0, 1000000000LL);
    // Only the number's range is checked here. Whether such a plane exists can be told once the
    // list is loaded, in readPlanes().
    c.startPlane = r.i32(acc, "accounts", "start_plane");
    c.nicknamePrefix = r.text(acc, "accounts", "nickname_prefix");
    c.nicknameMaxChars = r.i32(acc, "accounts", "nickname_max_chars", 1, 64);
    c.nicknameMaxBytes = r.i32(acc, "accounts", "nickname_max_bytes", 1, 256);
    c.sessionIdleSeconds = r.i32(acc, "accounts", "session_idle_seconds", 60);
    c.sessionTouchSeconds = r.i32(acc, "accounts", "session_touch_seconds", 1);
    c.pwhashOpsLimit = static_cast<unsigned long long>(r.integer(acc, "accounts", "pwhash_opslimit", 1, 64));
    // From 8192 bytes up to 4 GiB (1LL << 32 is 4294967296), which is why this goes through the
    // 64-bit reader and not i32().
    c.pwhashMemLimit = static_cast<size_t>(r.integer(acc, "accounts", "pwhash_memlimit", 8192, 1LL << 32));
    c.secureCookie = r.flag(acc, "accounts", "secure_cookie");
    const Json::Value& sf = r.array(acc, "accounts", "starter_friends");
    for (Json::ArrayIndex i = 0; i < sf.size(); ++i) c.starterFriends.push_back(r.element(sf[i], at("accounts.starter_friends", i)));
}

// "power".
void readPower(Reader& r, const Json::Value& root, GameConfig& c) {
    c.powerRegenSeconds = r.i32(r.object(root, "", "power"), "power", "regen_seconds", 1);
}

// "houses": slots, levels, decorations, speed-up and grabs.
void readHouses(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& h = r.object(root, "", "houses");
    const Json::Value& prices = r.array(h, "houses", "slot_prices");
    const Json::Value& secs = r.array(h, "houses", "build_seconds");
    const Json::Value& names = r.array(h, "houses", "names");
    // The three arrays are parallel: entry i of each describes the same slot. Equal sizes are
    // required before the loop, which takes its bound from prices alone and indexes the other two
    // with it.
    if (r.ok() && (prices.size() != 10 || secs.size() != 10 || names.size() != 10))
        r.fail("houses", "slot_prices, build_seconds and names need ten entries");
    // Testing ok() on each pass stops at the first bad entry, so a failed load may leave the three
    // vectors with different lengths.
    for (Json::ArrayIndex i = 0; r.ok() && i < prices.size(); ++i) {
        c.slotPrices.push_back(r.element(prices[i], at("houses.slot_prices", i)));
        c.buildSeconds.push_back(r.element(secs[i], at("houses.build_seconds", i)));
        if (!names[i].isString()) r.fail(at("houses.names", i), "not a string");
        else c.houseNames.push_back(names[i].asString());
    }
    c.minLevelToBuildNext = r.i32(h, "houses", "min_level_to_build_next");
    const Json::Value& lv = r.array(h, "houses", "levels");
    // At least one level is needed: the demo players' houses start at level 1, and level() finds
    // level n at index n - 1. The order of this array therefore sets the level numbers.
    if (r.ok() && lv.empty()) r.fail("houses.levels", "empty");
    for (Json::ArrayIndex i = 0; i < lv.size(); ++i) {
        std::string p = at("houses.levels", i);
        LevelRule l;
        l.profit = r.i32(lv[i], p, "profit");
        l.multiplier = r.i32(lv[i], p, "multiplier", 1);
        l.upgradePrice = r.integer(lv[i], p, "upgrade_price", 0, 1000000000000LL);
        l.upgradeSeconds = r.i32(lv[i], p, "upgrade_seconds");
        c.levels.push_back(l);
    }
    const Json::Value& dec = r.array(h, "houses", "decorations");
    for (Json::ArrayIndex i = 0; i < dec.size(); ++i) {
        std::string p = at("houses.decorations", i);
        DecorationRule d;
        // Types run from 1 to 3, but neither completeness nor duplicates are checked: decoration()
        // returns the first rule of a type, or null when the list has none.
        d.type = r.i32(dec[i], p, "type", 1, 3);
        d.costPerLevel = r.integer(dec[i], p, "cost_per_level", 0, 1000000000LL);
        d.moneyType = r.i32(dec[i], p, "money_type", 1, 2);
        d.power = r.i32(dec[i], p, "power");
        d.profitBonusPercent = r.i32(dec[i], p, "profit_bonus_percent", 0, 1000);
        d.seconds = r.i32(dec[i], p, "seconds");
        c.decorations.push_back(d);
    }
    c.speedupSecondsPerDiamond = r.i32(h, "houses", "speedup_seconds_per_diamond", 1);
    c.stealPercent = r.i32(h, "houses", "steal_percent", 0, 100);
}

// "intimacy_levels" and "gallery_locks".
void readIntimacy(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& il = r.array(root, "", "intimacy_levels");
    for (Json::ArrayIndex i = 0; i < il.size(); ++i) c.intimacyLevels.push_back(r.element(il[i], at("intimacy_levels", i)));
    const Json::Value& gl = r.array(root, "", "gallery_locks");
    for (Json::ArrayIndex i = 0; i < gl.size(); ++i) {
        std::string p = at("gallery_locks", i);
        // Pages start at 2, so a lock on page 1 is refused as out of range. The pair holds the
        // page first and the level second.
        c.galleryLocks.emplace_back(r.i32(gl[i], p, "page", 2), r.i32(gl[i], p, "level"));
    }
}

// "flower".
void readFlower(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& fl = r.object(root, "", "flower");
    c.flowerGoldPrice = r.i32(fl, "flower", "gold_price");
    c.flowerMallId = r.i32(fl, "flower", "mall_id");
    c.flowerIntimacy = r.i32(fl, "flower", "intimacy");
    c.flowerPresents = r.i32(fl, "flower", "presents");
    c.flowerMakeKnight = r.i32(fl, "flower", "make_knight");
    c.flowerRecvKnight = r.i32(fl, "flower", "recv_knight");
}

// "knight_titles" and "charm_titles".
void readTitles(Reader& r, const Json::Value& root, GameConfig& c) {
    auto titles = [&](const char* name, std::vector<TitleRule>& out) {
        const Json::Value& t = r.array(root, "", name);
        for (Json::ArrayIndex i = 0; i < t.size(); ++i) {
            std::string p = at(name, i);
            // Values go into the struct by position. Icon and title are both strings, so swapping
            // them here or in the struct would still compile and mix up the two.
            out.push_back({r.integer(t[i], p, "min", 0, INT64_MAX), r.text(t[i], p, "icon"), r.text(t[i], p, "title")});
        }
    };
    titles("knight_titles", c.knightTitles);
    titles("charm_titles", c.charmTitles);
}

// "anchors" and their videos.
void readAnchors(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& an = r.array(root, "", "anchors");
    for (Json::ArrayIndex i = 0; i < an.size(); ++i) {
        std::string p = at("anchors", i);
        const Json::Value& a = an[i];
        AnchorDef d;
        d.id = r.i32(a, p, "AnchorId", 1);
        d.name = r.text(a, p, "AnchorName");
        // The full int range replaces the default lower bound of 0, so negative values are
        // accepted.
        d.birthday = r.i32(a, p, "AnchorBirthday", INT32_MIN, INT32_MAX);
        d.weight = r.i32(a, p, "AnchorWeight");
        d.height = r.i32(a, p, "AnchorHeight");
        d.zodiac = r.text(a, p, "AnchorXz");
        d.bloodType = r.text(a, p, "AnchorBloodType");
        d.bust = r.text(a, p, "AnchorBust");
        d.waist = r.text(a, p, "AnchorWaist");
        d.hip = r.text(a, p, "AnchorHip");
        d.allImg = r.text(a, p, "AnchorAllImg");
        d.basePresents = r.i32(a, p, "PresentNumber");
        d.baseKnight = r.i32(a, p, "KnightValueNumber");
        // Read into the local definition first; the anchor is copied into the configuration only
        // once its videos are attached.
        const Json::Value& vs = r.array(a, p, "videos");
        for (Json::ArrayIndex k = 0; k < vs.size(); ++k) {
            std::string q = at(p + ".videos", k);
            VideoDef v;
            v.id = r.i32(vs[k], q, "AnchorVideoId", 1);
            v.title = r.text(vs[k], q, "AnchorVideoTitle");
            v.url = r.text(vs[k], q, "AnchorVideoUrl");
            v.needIntimacy = r.i32(vs[k], q, "NeedIntimacy");
            d.videos.push_back(v);
        }
        if (r.ok() && d.videos.empty()) r.fail(p + ".videos", "an anchor needs at least one video");
        c.anchors.push_back(d);
    }
}

// "shop".
void readShop(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& sh = r.array(root, "", "shop");
    for (Json::ArrayIndex i = 0; i < sh.size(); ++i) {
        std::string p = at("shop", i);
        const Json::Value& s = sh[i];
        ShopItem it;
        // Keys are matched letter by letter, unusual spellings included. Changing one here without
        // changing the JSON makes the load fail with "missing".
        it.mallId = r.i32(s, p, "MallId", 1);
        it.name = r.text(s, p, "ProductName");
        it.description = r.text(s, p, "Description");
        it.img = r.text(s, p, "ProductImg");
        it.moneyType = r.i32(s, p, "ProductMoneyType", 1, 2);
        it.price = r.i32(s, p, "ProductMoney");
        it.makeArea = r.i32(s, p, "MakeArea", 0, 1);
        it.makeAnchorPresent = r.i32(s, p, "MakeAnthorPresentNumber");
        it.recvAnchorPresent = r.i32(s, p, "RecvAnthorPresentNumber");
        it.makeKnight = r.i32(s, p, "MakeAnchorKnightValueNumber");
        it.recvKnight = r.i32(s, p, "RecvAnchorKnightValueNumber");
        it.gold = r.i32(s, p, "MakeAuthorScoreValue");
        it.power = r.i32(s, p, "MakeAuthorPerVitaltNumber");
        c.shop.push_back(it);
    }
}

// "planes"; the start plane must be one of them.
void readPlanes(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& pl = r.array(root, "", "planes");
    for (Json::ArrayIndex i = 0; i < pl.size(); ++i) {
        std::string p = at("planes", i);
        // Both leading values are ints filled by position, id before price, so their order has to
        // stay that of the struct.
        c.planes.push_back({r.i32(pl[i], p, "PlaneId", 1), r.i32(pl[i], p, "PlaneDiamondsValue"),
                            r.text(pl[i], p, "PlaneTitle"), r.text(pl[i], p, "PlaneImg")});
    }
    // Relies on readAccounts() having run before: otherwise startPlane would still hold its
    // initial value. The path in the message names the accounts entry, which is where the wrong
    // number stands.
    if (r.ok() && !c.plane(c.startPlane)) r.fail("accounts.start_plane", "not a plane of the list");
}

// "sign": the calendar's time zone and rewards.
void readSign(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& sg = r.object(root, "", "sign");
    // Fetched with member() and not integer(), because null is a legal value here: it leaves the
    // offset unset, while a missing entry is still an error. Numbers may lie between -840 and 840
    // minutes; 330, for example, is five and a half hours east of UTC.
    const Json::Value& off = r.member(sg, "sign", "utc_offset_minutes");
    if (r.ok()) {
        if (off.isNull()) c.signUtcOffsetMinutes.reset();
        else if (off.isInt() && off.asInt() >= -14 * 60 && off.asInt() <= 14 * 60) c.signUtcOffsetMinutes = off.asInt();
        else r.fail("sign.utc_offset_minutes", "null (local time) or minutes east of UTC");
    }
    const Json::Value& days = r.array(sg, "sign", "days");
    // One entry for each day of the longest month. A longer list is accepted and read in full.
    if (r.ok() && days.size() < 31) r.fail("sign.days", "needs 31 days");
    for (Json::ArrayIndex i = 0; i < days.size(); ++i) {
        std::string p = at("sign.days", i);
        c.signDays.push_back({r.i32(days[i], p, "RewardType", 1, 4), r.i32(days[i], p, "MallId"),
                              r.i32(days[i], p, "RewardHowMach"), r.text(days[i], p, "RewardImg")});
    }
}

// "friends", "ranks" and "limits".
void readFriendsRanksAndLimits(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& fr = r.object(root, "", "friends");
    c.maxFriends = r.i32(fr, "friends", "max_friends", 1);
    c.maxPageSize = r.i32(fr, "friends", "max_page_size", 1, 1000);
    c.visitSample = r.i32(fr, "friends", "visit_sample", 1, 1000000);
    const Json::Value& rk = r.object(root, "", "ranks");
    c.rankListSize = r.i32(rk, "ranks", "list_size", 1, 1000);
    c.rankExactPlaces = r.i32(rk, "ranks", "exact_places", 1, 1000000);
    c.rankMarkSpacing = r.i32(rk, "ranks", "mark_spacing", 1, 1000000);
    c.rankRebuildSeconds = r.i32(rk, "ranks", "rebuild_seconds", 1, 86400);
    const Json::Value& li = r.object(root, "", "limits");
    // Sizes are in bytes: the body limit may be 256 bytes to 16 MiB (1 << 24), the head limit
    // below 1 KiB to 1 MiB (1 << 20).
    c.maxBodyBytes = static_cast<size_t>(r.integer(li, "limits", "max_body_bytes", 256, 1 << 24));
    c.maxQuantity = r.i32(li, "limits", "max_quantity", 1, 100000);
    c.dbConnections = r.i32(li, "limits", "db_connections", 1, 1000);
    c.dbFailoverWaitMs = r.i32(li, "limits", "db_failover_wait_ms", 0, 60000);
    c.maxHeadBytes = static_cast<size_t>(r.integer(li, "limits", "max_head_bytes", 1024, 1 << 20));
    c.maxHeaders = r.i32(li, "limits", "max_headers", 8, 1000);
    c.requestDeadlineMs = r.i32(li, "limits", "request_deadline_ms", 50, 600000);
    c.idleKeepAliveMs = r.i32(li, "limits", "idle_keepalive_ms", 50, 600000);
    c.writeDeadlineMs = r.i32(li, "limits", "write_deadline_ms", 50, 600000);
    c.maxConnections = r.i32(li, "limits", "max_connections", 1, 1000000);
    c.maxConnectionsPerAddress = r.i32(li, "limits", "max_connections_per_address", 1, 1000000);
    c.workers = r.i32(li, "limits", "workers", 1, 1024);
    // Zero is accepted here, while workers and db_connections need at least 1.
    c.ioThreads = r.i32(li, "limits", "io_threads", 0, 256);
    c.dbWaitMs = r.i32(li, "limits", "db_wait_ms", 1, 600000);
}

// "throttle": login and registration floods.
void readThrottle(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& th = r.object(root, "", "throttle");
    // Reads one rule from its own object. The longer path is built so that a message names the
    // bucket too, as in "throttle.login_per_address.burst: out of range". A burst of 0 is allowed,
    // but the refill time is at least one second.
    auto bucket = [&](const char* name) {
        const std::string path = std::string("throttle.") + name;
        const Json::Value& b = r.object(th, "throttle", name);
        return BucketRule{r.i32(b, path, "burst", 0, 1000000000), r.i32(b, path, "refill_seconds", 1, 86400)};
    };
    c.registerPerAddress = bucket("register_per_address");
    c.loginPerAddress = bucket("login_per_address");
    c.loginPerAccount = bucket("login_per_account");
    c.wrongPasswordsPerAccount = bucket("wrong_passwords_per_account");
    c.concurrentHashes = r.i32(th, "throttle", "concurrent_hashes", 1, 1024);
    c.hashWaitMs = r.i32(th, "throttle", "hash_wait_ms", 0, 60000);
    c.throttleMaxKeys = r.i32(th, "throttle", "max_keys", 1000, 100000000);
    const Json::Value& proxies = r.array(th, "throttle", "trusted_proxies");
    // Only the type is checked here; the text of an entry is stored as written, and no address is
    // parsed.
    for (Json::ArrayIndex i = 0; i < proxies.size(); ++i) {
        if (!proxies[i].isString()) r.fail(at("throttle.trusted_proxies", i), "not a string");
        else c.trustedProxies.push_back(proxies[i].asString());
    }
    c.proxyProtocol = r.flag(th, "throttle", "proxy_protocol");
    // The two settings depend on each other, so they are compared after both are read. The load
    // fails as a whole, and the server does not start with this combination.
    if (r.ok() && c.proxyProtocol && c.trustedProxies.empty())
        r.fail("throttle.proxy_protocol", "needs throttle.trusted_proxies: the balancer's address");
}

// "demo_players"; after "houses" (their levels are checked against it).
void readDemoPlayers(Reader& r, const Json::Value& root, GameConfig& c) {
    const Json::Value& dp = r.array(root, "", "demo_players");
    for (Json::ArrayIndex i = 0; i < dp.size(); ++i) {
        std::string p = at("demo_players", i);
        const Json::Value& d = dp[i];
        DemoPlayer pl2;
        pl2.gameId = r.i32(d, p, "GameID", 1);
        pl2.nickName = r.text(d, p, "NickName");
        pl2.gender = r.i32(d, p, "Gender", 0, 1);
        pl2.face = r.text(d, p, "CustomFaceVer");
        pl2.gold = r.integer(d, p, "ScoreValue", 0, 1000000000000LL);
        pl2.diamonds = r.integer(d, p, "DiamondsValue", 0, 1000000000LL);
        pl2.knight = r.i32(d, p, "KnightValueNumber");
        pl2.presents = r.i32(d, p, "PresentNumber");
        pl2.planeId = r.i32(d, p, "PlaneId", 1);
        const Json::Value& hs = r.array(d, p, "houses");
        // Ten is also the number of slots readHouses() insists on. Fewer houses are fine, and an
        // empty list gives a player without any.
        if (r.ok() && hs.size() > 10) r.fail(p + ".houses", "at most ten houses");
        for (Json::ArrayIndex k = 0; k < hs.size(); ++k) {
            // The shape is tested before the entries are touched, because jsoncpp throws when a
            // number or string is indexed like an array.
            if (!hs[k].isArray() || hs[k].size() != 2) {
                r.fail(at(p + ".houses", k), "needs [level, type]");
                break;
            }
            // The level's upper bound comes from the levels loaded earlier. With five levels, [5,
            // 0] is accepted and [6, 0] is out of range.
            pl2.houses.emplace_back(r.element(hs[k][0], at(p + ".houses", k), 1, c.maxLevel()),
                                    r.element(hs[k][1], at(p + ".houses", k), 0, 3));
        }
        const Json::Value& fs = r.array(d, p, "friends");
        for (Json::ArrayIndex k = 0; k < fs.size(); ++k) pl2.friends.push_back(r.element(fs[k], at(p + ".friends", k)));
        c.demoPlayers.push_back(pl2);
    }
}

}  // namespace

// An unknown id gives 0, so the caller cannot tell it from an entry that is set to 0.
int GameConfig::value(int configId) const {
    auto it = values.find(configId);
    return it == values.end() ? 0 : it->second;
}

// The pointer leads into this object's own vector: it is valid while the configuration lives and
// the list is not changed. The same holds for the other lookups that return pointers.
const AnchorDef* GameConfig::anchor(int id) const {
    for (const auto& a : anchors)
        if (a.id == id) return &a;
    return nullptr;
}

// Searches the videos of all anchors in list order. Should two anchors use the same video id, the
// first one is returned and named as owner. owner may be null, and it is left untouched when
// nothing is found.
const VideoDef* GameConfig::video(int videoId, const AnchorDef** owner) const {
    for (const auto& a : anchors)
        for (const auto& v : a.videos)
            if (v.id == videoId) {
                if (owner) *owner = &a;
                return &v;
            }
    return nullptr;
}

const ShopItem* GameConfig::shopItem(int mallId) const {
    for (const auto& s : shop)
        if (s.mallId == mallId) return &s;
    return nullptr;
}

const PlaneDef* GameConfig::plane(int id) const {
    for (const auto& p : planes)
        if (p.id == id) return &p;
    return nullptr;
}

const DecorationRule* GameConfig::decoration(int type) const {
    for (const auto& d : decorations)
        if (d.type == type) return &d;
    return nullptr;
}

// Levels count from 1, so level 1 is levels[0]. Zero, negative numbers and levels above the
// highest give null, and the caller has to check for it.
const LevelRule* GameConfig::level(int lv) const {
    if (lv < 1 || lv > maxLevel()) return nullptr;
    return &levels[static_cast<size_t>(lv - 1)];
}

// The level is the number of thresholds reached, so equality counts and the order of the list does
// not matter. With thresholds 10, 50 and 100, an intimacy of 50 gives level 2, and 9 gives level
// 0.
int GameConfig::intimacyLevel(int intimacy) const {
    int lv = 0;
    for (int threshold : intimacyLevels)
        if (intimacy >= threshold) ++lv;
    return lv;
}

// The last row whose min is reached wins, so rows have to be in ascending order of min. With mins
// 0, 100 and 500, a value of 250 gives the second row. A value below every min still gets the
// first row; null is returned only for an empty table.
const TitleRule* GameConfig::title(const std::vector<TitleRule>& table, int64_t v) const {
    const TitleRule* best = table.empty() ? nullptr : &table.front();
    for (const auto& t : table)
        if (v >= t.min) best = &t;
    return best;
}

bool GameConfig::loadDefaults(GameConfig& out, std::string& error) {
    Json::Value root;
    return parse(defaultText(), root, error) && fromJson(root, out, error);
}

// The merged document is checked as a whole, so the operator's file needs only the entries that
// differ. A bad value is reported by its path, in the same words whether it came from the file or
// from the built-in text.
bool GameConfig::loadMerged(const std::string& text, GameConfig& out, std::string& error) {
    Json::Value base, over;
    if (!parse(defaultText(), base, error) || !parse(text, over, error)) return false;
    merge(base, over);
    return fromJson(base, out, error);
}

bool GameConfig::fromJson(const Json::Value& root, GameConfig& c, std::string& error) {
    Reader r;
    // Starts from a fresh object because the readers append to the lists: loading twice into one
    // object would otherwise double every list.
    c = GameConfig{};
    readGameConfig(r, root, c);
    readAccounts(r, root, c);
    readPower(r, root, c);
    readHouses(r, root, c);
    readIntimacy(r, root, c);
    readFlower(r, root, c);
    readTitles(r, root, c);
    readAnchors(r, root, c);
    readShop(r, root, c);
    readPlanes(r, root, c);
    readSign(r, root, c);
    readFriendsRanksAndLimits(r, root, c);
    readThrottle(r, root, c);
    readDemoPlayers(r, root, c);

    // On failure c is left partly filled with neutral values and must not be used.
    if (!r.ok()) {
        error = "configuration " + r.error;
        return false;
    }
    return true;
}

}  // namespace vs
