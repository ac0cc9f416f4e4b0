/*
 * Answers the player's requests around anchors, flowers, matches and videos. A match runs over
 * several requests whose progress lives in the user row: startMatch spends power and sets
 * matchPending, settleMatch trades that flag for gold, intimacy and a draw (drawState 1),
 * drawVideo moves the draw to 2 or 3, and unlockVideo can turn 3 into 2. The handlers that change
 * data decide their refusals before the first database write, then store the edited row with
 * updateUser. The list handlers only read.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

// Builds one entry per configured anchor, mixing fixed profile data with this player's intimacy
// and the gift totals stored for that anchor.
Outcome GameRules::anchorList(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& a : config_.anchors) {
        int intimacy = c.db.intimacy(c.user->id, a.id);
        auto [presents, knight] = c.db.anchorGifts(a.id);
        int64_t p = a.basePresents + presents, k = a.baseKnight + knight;
        // Titles are chosen from the unclamped 64-bit totals; only the numbers sent to the client
        // are cut to the int range. A null rule means no title, sent as empty strings.
        const TitleRule* kt = config_.title(config_.knightTitles, k);
        const TitleRule* ct = config_.title(config_.charmTitles, p);
        Json::Value e(Json::objectValue);
        e["AnchorId"] = a.id;
        e["AnchorBirthday"] = a.birthday;
        e["AnchorWeight"] = a.weight;
        e["AnchorHeight"] = a.height;
        e["IntimacyValue"] = intimacy;
        e["IntimacyLevelId"] = config_.intimacyLevel(intimacy);
        e["KnightValueNumber"] = clampInt(k);
        e["PresentNumber"] = clampInt(p);
        e["AnchorName"] = a.name;
        e["AnchorAllImg"] = a.allImg;
        e["AnchorXz"] = a.zodiac;
        e["AnchorBloodType"] = a.bloodType;
        e["AnchorBust"] = a.bust;
        e["AnchorWaist"] = a.waist;
        e["AnchorHip"] = a.hip;
        e["AnchorVideoUrl"] = a.videos.front().url;
        e["KnightValueIcon"] = kt ? kt->icon : std::string();
        e["PresentValueIcon"] = ct ? ct->icon : std::string();
        e["KnightValueTitle"] = kt ? kt->title : std::string();
        e["PresentValueTitle"] = ct ? ct->title : std::string();
        list.append(e);
    }
    return Outcome::success(list);
}

// Takes payment first, then raises three separate tallies: the player's intimacy with this anchor,
// the player's own knight and present counts, and the anchor's shared gift counters.
Outcome GameRules::sendFlower(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("AHID", 0, INT_MAX));
    if (!f.ok()) return bad();
    if (!config_.anchor(anchorId)) return Outcome::refuse(err::kUnknownAnchor);
    if (!anchorOpen(c.db, c.user->id, anchorId)) return Outcome::refuse(err::kAnchorLocked);
    // A flower from the bag first; otherwise one is bought with gold on the spot.
    int owned = c.db.bagCount(c.user->id, config_.flowerMallId);
    if (owned > 0) {
        c.db.setBagCount(c.user->id, config_.flowerMallId, owned - 1);
    } else {
        // The only refusal after the bag is looked at, and it comes before anything has changed.
        if (c.user->gold < config_.flowerGoldPrice) return Outcome::refuse(err::kGoldShort);
        c.user->gold -= config_.flowerGoldPrice;
    }
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    // Widened before adding so the sum cannot overflow: 2147483640 + 10 is stored as 2147483647
    // instead of wrapping negative.
    c.db.setIntimacy(c.user->id, anchorId, clampInt(static_cast<int64_t>(intimacy) + config_.flowerIntimacy));
    c.user->knight = clampInt(static_cast<int64_t>(c.user->knight) + config_.flowerMakeKnight);
    c.user->presents = clampInt(static_cast<int64_t>(c.user->presents) + config_.flowerPresents);
    c.db.updateUser(*c.user);
    // Last, so the shared counter's lock is held for the commit alone.
    c.db.addAnchorGifts(anchorId, config_.flowerPresents, config_.flowerRecvKnight, c.user->id);
    Json::Value b(Json::objectValue);
    // The player's new total, whereas the four fields below are the amounts this one flower added.
    b["KnightValueNumber"] = c.user->knight;
    b["PresentNumber"] = config_.flowerPresents;
    b["MakeKnight"] = config_.flowerMakeKnight;
    b["RecvKnight"] = config_.flowerRecvKnight;
    b["Intimacy"] = config_.flowerIntimacy;
    return Outcome::success(b);
}

Outcome GameRules::startMatch(RequestContext& c) {
    // Must run before the check, so that power regained up to now counts towards the cost.
    settlePower(*c.user, c.now);
    int cost = config_.matchPowerCost();
    if (c.user->power < cost) return Outcome::refuse(err::kNoPower);
    // Taken before the subtraction, which would hide that the bar was full. Below full, powerTime
    // stays as it is, so time already waited towards the next point is kept.
    bool wasFull = c.user->power >= config_.powerMax();
    c.user->power -= cost;
    if (wasFull) c.user->powerTime = c.now;  // regeneration starts from the first point spent
    c.user->matchPending = 1;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["PerVitaltNumber"] = c.user->power;
    return Outcome::success(b);
}

// The sign of SOVL carries the result and its size the stake: -200 is a lost match for 200. Zero
// has no sign to read and is rejected.
Outcome GameRules::settleMatch(RequestContext& c) {
    Fields f(c.value);
    int64_t sovl = f.integer("SOVL", INT_MIN, INT_MAX);
    int anchorId = static_cast<int>(f.integer("ANID", 0, UINT_MAX));
    if (!f.ok() || sovl == 0) return bad();
    if (!config_.anchor(anchorId)) return Outcome::refuse(err::kUnknownAnchor);
    if (!anchorOpen(c.db, c.user->id, anchorId)) return Outcome::refuse(err::kAnchorLocked);
    // The stake must be the bet of one of the player's houses.
    int64_t bet = sovl < 0 ? -sovl : sovl;
    bool validBet = false;
    for (const auto& h : c.db.housesOf(c.user->id)) {
        const LevelRule* l = config_.level(h.level);
        // With a bet unit of 100, a house whose level has multiplier 3 allows a stake of exactly
        // 300. Houses whose level has no rule are skipped.
        if (l && static_cast<int64_t>(config_.betUnit()) * l->multiplier == bet) validBet = true;
    }
    if (!validBet) return Outcome::refuse(err::kBadBet);
    bool won = sovl > 0;
    if (!c.user->matchPending) {
        // The client retries a settlement whose answer it lost: the match just
        // settled (same anchor, same result, its draw not taken) gets the same
        // answer again, and nothing is applied twice.
        bool sameMatch = c.user->drawState == 1 && c.user->drawAnchor == anchorId && (c.user->drawWon != 0) == won;
        if (!sameMatch) return Outcome::refuse(err::kNoMatch);
        Json::Value b(Json::objectValue);
        b["ScoreValue"] = static_cast<Json::Int64>(c.user->gold);
        b["IntimacyValue"] = c.db.intimacy(c.user->id, anchorId);
        return Outcome::success(b);
    }
    // A loss stops at zero: 150 gold less a stake of 200 leaves 0. A win stops at kMaxMoney.
    c.user->gold = won ? clampMoney(c.user->gold + bet) : std::max<int64_t>(0, c.user->gold - bet);
    // A lost match has its own intimacy gain, read from a different config value.
    int gain = config_.value(won ? 11 : 13);
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    c.db.setIntimacy(c.user->id, anchorId, clampInt(static_cast<int64_t>(intimacy) + gain));
    // Clearing the flag makes a repeat of this request take the replay branch above; the three
    // draw fields set next are what that branch compares and what drawVideo requires.
    c.user->matchPending = 0;
    c.user->drawAnchor = anchorId;
    c.user->drawWon = won ? 1 : 0;
    c.user->drawState = 1;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["ScoreValue"] = static_cast<Json::Int64>(c.user->gold);
    b["IntimacyValue"] = clampInt(static_cast<int64_t>(intimacy) + gain);
    return Outcome::success(b);
}

Outcome GameRules::drawVideo(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("ANID", 0, INT_MAX));
    // These two results are discarded; the calls stand before f.ok() for their range checks.
    f.integer("RLCT", 0, 100);
    f.integer("PSTY", 0, 1);
    int kind = static_cast<int>(f.integer("RMUL", 0, 2));
    if (!f.ok()) return bad();
    const AnchorDef* a = config_.anchor(anchorId);
    if (!a) return Outcome::refuse(err::kUnknownAnchor);
    UserRow& u = *c.user;
    // 2: the draw a settled match earned; 0: a paid re-roll; 1: the free re-roll after a locked draw.
    bool allowed = u.drawAnchor == anchorId &&
                   ((kind == 2 && u.drawState == 1) || (kind == 0 && (u.drawState == 2 || u.drawState == 3)) ||
                    (kind == 1 && u.drawState == 3));
    if (!allowed) return Outcome::refuse(err::kNoDraw);
    if (kind == 0) {
        int price = config_.value(3);
        if (u.diamonds < price) return Outcome::refuse(err::kDiamondsShort);
        u.diamonds -= price;
    }
    int intimacy = c.db.intimacy(u.id, anchorId);
    // A won match may draw any video; a lost one only those already open.
    std::vector<const VideoDef*> pool;
    for (const auto& v : a->videos)
        if (u.drawWon || videoOpen(c.db, u.id, v, intimacy)) pool.push_back(&v);
    // After a lost match with no open video the pool would be empty, so it falls back to all of
    // them and the draw may be locked.
    if (pool.empty())
        for (const auto& v : a->videos) pool.push_back(&v);
    const VideoDef& v = *pool[random(static_cast<uint32_t>(pool.size()))];
    bool open = videoOpen(c.db, u.id, v, intimacy);
    // 2 means the drawn video is open and leaves only the paid re-roll; 3 means it is locked and
    // allows the free one too. State 1 is used up here, so the earned draw cannot be taken twice.
    u.drawState = open ? 2 : 3;
    c.db.updateUser(u);
    Json::Value b(Json::objectValue);
    b["AnchorVideoId"] = v.id;
    b["AnchorVideoTitle"] = v.title;
    b["AnchorVideoUrl"] = v.url;
    b["NeedIntimacy"] = v.needIntimacy;
    b["HaveIntimacy"] = intimacy;
    b["UnlockSte"] = open ? 1 : 0;
    return Outcome::success(b);
}

// Sells a locked video for diamonds, priced by the intimacy still missing.
Outcome GameRules::unlockVideo(RequestContext& c) {
    Fields f(c.value);
    int videoId = static_cast<int>(f.integer("ANVD", 0, INT_MAX));
    if (!f.ok()) return bad();
    const AnchorDef* a = nullptr;
    const VideoDef* v = config_.video(videoId, &a);
    if (!v) return Outcome::refuse(err::kUnknownVideo);
    int intimacy = c.db.intimacy(c.user->id, a->id);
    if (videoOpen(c.db, c.user->id, *v, intimacy)) return Outcome::refuse(err::kVideoUnlocked);
    // At 2 diamonds a point, a video needing 500 costs a player with 380 intimacy 240.
    int64_t price = static_cast<int64_t>(config_.value(14)) * (v->needIntimacy - intimacy);
    if (c.user->diamonds < price) return Outcome::refuse(err::kDiamondsShort);
    c.user->diamonds -= price;
    c.db.unlockVideo(c.user->id, v->id);
    // Ends the free re-roll a locked draw had left; the draw is matched by anchor.
    if (c.user->drawState == 3 && c.user->drawAnchor == a->id) c.user->drawState = 2;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["DiamondsValue"] = static_cast<Json::Int64>(c.user->diamonds);
    return Outcome::success(b);
}

Outcome GameRules::videoLocks(RequestContext& c) {
    Fields f(c.value);
    int anchorId = static_cast<int>(f.decimal("ANID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const AnchorDef* a = config_.anchor(anchorId);
    if (!a) return Outcome::refuse(err::kUnknownAnchor);
    int intimacy = c.db.intimacy(c.user->id, anchorId);
    std::vector<std::pair<int, const VideoDef*>> rows;
    for (const auto& v : a->videos) rows.emplace_back(videoOpen(c.db, c.user->id, v, intimacy) ? 1 : 0, &v);
    // Open videos go first; stability keeps the configured order within both groups, so flags
    // 0,1,0,1 give the second, fourth, first, third.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    Json::Value list = emptyArray();
    for (const auto& [open, v] : rows) {
        Json::Value e(Json::objectValue);
        e["AnchorId"] = anchorId;
        e["AnchorVideoTitle"] = v->title;
        e["AnchorVideoId"] = v->id;
        e["UnlockSte"] = open;
        e["IntimacyValue"] = v->needIntimacy;
        list.append(e);
    }
    return Outcome::success(list);
}

// Flattens the videos of all anchors into one list of URLs, in configuration order, the same for
// every player.
Outcome GameRules::videoList(RequestContext&) {
    Json::Value list = emptyArray();
    for (const auto& a : config_.anchors)
        for (const auto& v : a.videos) {
            Json::Value e(Json::objectValue);
            e["AnchorVideoUrl"] = v.url;
            list.append(e);
        }
    return Outcome::success(list);
}

}  // namespace vs
