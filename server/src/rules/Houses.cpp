#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

Outcome GameRules::houseList(RequestContext& c) {
    Fields f(c.value);
    int64_t owner = f.decimal("Krvos", 1, INT64_MAX / 2);
    if (!f.ok()) return bad();
    if (owner != c.user->id && !c.db.userById(owner)) return Outcome::refuse(err::kUnknownUser);
    Json::Value list = emptyArray();
    for (const auto& h : c.db.housesOf(owner)) {
        Json::Value j = houseJson(h, c.now);
        // A visitor who has grabbed this filled pool sees no coin on it: a tap could only be refused.
        if (owner != c.user->id) {
            auto last = c.db.lastGrab(h.id, c.user->id);
            if (last && *last >= h.beginTime + config_.profitInterval()) j["PoolOfMoneyState"] = 0;
        }
        list.append(j);
    }
    return Outcome::success(list);
}

Outcome GameRules::buildOffer(RequestContext& c) {
    auto houses = c.db.housesOf(c.user->id);
    Json::Value b(Json::objectValue);
    b["UnlockMoneyType"] = 1;
    // The number of houses doubles as the index of the next price: with 3 houses the offer is slot
    // 4 at slotPrices[3]. Ten houses is the cap, and the marker then stands in for a slot number.
    if (houses.size() >= 10) {
        b["RoomUnlockLevelId"] = kLastSlotMarker;
        b["UnlockMoney"] = 0;
    } else {
        b["RoomUnlockLevelId"] = static_cast<int>(houses.size()) + 1;
        b["UnlockMoney"] = static_cast<Json::Int64>(config_.slotPrices[houses.size()]);
    }
    return Outcome::success(b);
}

Outcome GameRules::buildHouse(RequestContext& c) {
    Fields f(c.value);
    int slot = static_cast<int>(f.integer("ULID", 1, kLastSlotMarker));
    if (!f.ok()) return bad();
    auto houses = c.db.housesOf(c.user->id);
    // The client must name exactly the next slot, so repeating a build request that already
    // succeeded is refused instead of buying another house.
    if (houses.size() >= 10 || slot != static_cast<int>(houses.size()) + 1) return Outcome::refuse(err::kNoSlot);
    // The last element is taken as the newest house, so this depends on housesOf returning them in
    // slot order.
    if (!houses.empty() && houses.back().level < config_.minLevelToBuildNext) return Outcome::refuse(err::kLevelTooLow);
    int64_t price = config_.slotPrices[houses.size()];
    if (c.user->gold < price) return Outcome::refuse(err::kGoldShort);
    c.user->gold -= price;
    HouseRow h;
    h.owner = c.user->id;
    h.slot = slot;
    h.level = 1;
    h.type = 0;
    h.beginTime = c.now;
    h.opType = kOpBuild;
    h.opEnd = c.now + config_.buildSeconds[houses.size()];
    h.invested = price;
    h.name = config_.houseNames[houses.size()];
    h.id = c.db.insertHouse(h);
    // The gold has so far been taken from the loaded row alone; leaving here skips updateUser, so
    // the charge is not saved.
    if (h.id == 0) return Outcome::refuse(err::kServerError);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

namespace {

// A ready pool is paid out before an operation restarts the house's cycle.
void collectIfReady(const GameRules& rules, HouseRow& h, UserRow& owner, int64_t now, int interval) {
    // Pays a single cycle however long the pool has waited, and changes both rows in memory for
    // the caller to save. It must run before level or type changes, because the finished cycle was
    // earned at the old values.
    if (h.opType == 0 && now - h.beginTime >= interval) {
        owner.gold = clampMoney(owner.gold + rules.houseProfit(h.level, h.type));
        h.beginTime = now;
        ++h.poolSeq;
    }
}

}  // namespace

Outcome GameRules::upgradeHouse(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (h.level >= config_.maxLevel()) return Outcome::refuse(err::kMaxLevel);
    const LevelRule* l = config_.level(h.level);
    // The price is checked before the pool is paid out, so profit still waiting in the house
    // cannot help to cover it.
    if (c.user->gold < l->upgradePrice) return Outcome::refuse(err::kGoldShort);
    collectIfReady(*this, h, *c.user, c.now, config_.profitInterval());
    c.user->gold -= l->upgradePrice;
    h.invested += l->upgradePrice;
    // The new level is stored when work starts, not when it ends. The pointer l still refers to
    // the old level, whose price and duration apply to this upgrade.
    h.level += 1;
    h.opType = kOpUpgrade;
    h.opEnd = c.now + l->upgradeSeconds;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::decorateHouse(RequestContext& c) {
    Fields f(c.value);
    int type = static_cast<int>(f.decimal("CTID", 0, 1000));
    if (!f.ok()) return bad();
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", true, h);
    if (!o.ok) return o;
    const DecorationRule* d = config_.decoration(type);
    if (!d) return bad();
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (h.type == type) return Outcome::refuse(err::kSameDecoration);
    // The cost grows with the house: 200 per level makes 600 at level 3. decorationCosts lists the
    // same product.
    int64_t cost = d->costPerLevel * h.level;
    // Regained points must be counted before the power check below. For a full bar this also sets
    // the regeneration start to now, so spending needs no extra step here.
    settlePower(*c.user, c.now);
    if (d->moneyType == 1 && c.user->gold < cost) return Outcome::refuse(err::kGoldShort);
    if (d->moneyType == 2 && c.user->diamonds < cost) return Outcome::refuse(err::kDiamondsShort);
    if (c.user->power < d->power) return Outcome::refuse(err::kNoPower);
    collectIfReady(*this, h, *c.user, c.now, config_.profitInterval());
    (d->moneyType == 1 ? c.user->gold : c.user->diamonds) -= cost;
    c.user->power -= d->power;
    // The invested total counts gold, so a decoration paid in diamonds adds nothing.
    h.invested += d->moneyType == 1 ? cost : 0;
    h.type = type;
    h.opType = kOpDecorate;
    h.opEnd = c.now + d->seconds;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::decorationCosts(RequestContext&) {
    Json::Value list = emptyArray();
    int rowId = 1;
    for (int level = 1; level <= config_.maxLevel(); ++level) {
        for (const auto& d : config_.decorations) {
            Json::Value e(Json::objectValue);
            // Row ids run on across levels. With 4 decorations, level 1 takes ids 1 to 4 and level
            // 2 starts at 5, so adding a decoration shifts the later ids.
            e["RoomTypeId"] = rowId++;
            e["RoomLevelNumber"] = level;
            e["RoomTypeNumber"] = d.type;
            e["RenovationMoneyType"] = d.moneyType;
            e["RenovationMoney"] = static_cast<Json::Int64>(d.costPerLevel * level);
            e["RenovationVitality"] = d.power;
            list.append(e);
        }
    }
    return Outcome::success(list);
}

Outcome GameRules::finishOperation(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    // An idle house is returned unchanged, so repeating the call does no harm to the cycle.
    if (h.opType != 0) {
        if (c.now < h.opEnd) return Outcome::refuse(err::kNotFinished);
        // The new cycle starts when the work ended, not when the player came back.
        h.opType = 0;
        // Work that ended at 1000 and is confirmed at 5000 leaves a cycle already 4000 seconds
        // old, which may be ready to collect at once.
        h.beginTime = h.opEnd;
        ++h.poolSeq;
        c.db.updateHouse(h);
    }
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::speedUpPrice(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType == 0) return Outcome::refuse(err::kNoOperation);
    Json::Value b(Json::objectValue);
    // Work past its end is quoted at 0, but the house stays busy until it is finished or sped up.
    b["DisnValue"] = speedUpPriceOf(h, c.now);
    return Outcome::success(b);
}

Outcome GameRules::speedUp(RequestContext& c) {
    Fields f(c.value);
    int offered = static_cast<int>(f.integer("DSVL", 0, INT_MAX));
    if (!f.ok()) return bad();
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType == 0) return Outcome::refuse(err::kNoOperation);
    // The price only falls with time; charge today's price, never more than was agreed.
    int price = speedUpPriceOf(h, c.now);
    if (offered < price) return Outcome::refuse(err::kPriceChanged);
    if (c.user->diamonds < price) return Outcome::refuse(err::kDiamondsShort);
    c.user->diamonds -= price;
    h.opType = 0;
    // Covers both early and late calls. At time 1000, work due at 1500 ends now and the cycle
    // starts at 1000; work that was due at 900 costs nothing and keeps 900 as its start.
    h.beginTime = std::min(c.now, h.opEnd);
    h.opEnd = std::min(c.now, h.opEnd);
    ++h.poolSeq;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    return Outcome::success(houseJson(h, c.now));
}

Outcome GameRules::collectProfit(RequestContext& c) {
    HouseRow h;
    Outcome o = ownHouse(c, "RMID", false, h);
    if (!o.ok) return o;
    if (h.opType != 0) return Outcome::refuse(err::kHouseBusy);
    if (c.now - h.beginTime < config_.profitInterval()) return Outcome::refuse(err::kProfitNotReady);
    int64_t amount = houseProfit(h.level, h.type);
    c.user->gold = clampMoney(c.user->gold + amount);
    // Restarts from now, so waiting beyond one interval is not carried into the next cycle.
    h.beginTime = c.now;
    ++h.poolSeq;
    c.db.updateHouse(h);
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    // This is the full profit of the cycle, before clampMoney is applied to the player's total.
    b["LimitMoney"] = static_cast<Json::Int64>(amount);
    b["ScoreValue"] = static_cast<Json::Int64>(c.user->gold);
    return Outcome::success(b);
}

}  // namespace vs
