/*
 * Answers requests about shop items, the player's bag and planes, combining the definitions in
 * config_ with the ownership data in c.db and the balances in c.user. A handler that changes
 * something makes its checks first and refuses with an error key, then alters c.user and stores it
 * with updateUser. Items go from shopBuy into the bag and are spent by bagUse, while a plane is
 * bought once with planeBuy and put in use separately with planeUse.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

Outcome GameRules::shopInfo(RequestContext&) {
    Json::Value list = emptyArray();
    for (const auto& s : config_.shop) {
        Json::Value e(Json::objectValue);
        e["MallId"] = s.mallId;
        e["ProductName"] = s.name;
        e["Description"] = s.description;
        e["ProductImg"] = s.img;
        e["ProductMoneyType"] = s.moneyType;
        e["ProductMoney"] = s.price;
        list.append(e);
    }
    return Outcome::success(list);
}

Outcome GameRules::shopBuy(RequestContext& c) {
    Fields f(c.value);
    int mallId = static_cast<int>(f.decimal("MLID", 0, INT_MAX));
    int64_t count = 0;
    // The quantity is typed text, and 18 decimal digits still fit an int64_t. A malformed field
    // ends in bad(), but readable text with a value of 0 or above maxQuantity gets kBadQuantity.
    std::string typed = f.text("PRCT", 1, 18);
    if (!f.ok()) return bad();
    const ShopItem* s = config_.shopItem(mallId);
    if (!s) return Outcome::refuse(err::kUnknownItem);
    if (!parseDecimal(typed, count) || count < 1 || count > config_.maxQuantity) return Outcome::refuse(err::kBadQuantity);
    // The product is taken in 64 bits: a price of 50000 times 99999 is 4999950000, too much for a
    // 32-bit int.
    int64_t cost = static_cast<int64_t>(s->price) * count;
    // Money type 2 is paid in diamonds and every other value in gold. The balance is compared
    // before the subtraction, so a purchase can't push it below zero.
    if (s->moneyType == 2) {
        if (c.user->diamonds < cost) return Outcome::refuse(err::kDiamondsShort);
        c.user->diamonds -= cost;
    } else {
        if (c.user->gold < cost) return Outcome::refuse(err::kGoldShort);
        c.user->gold -= cost;
    }
    // setBagCount takes the new total, not a difference, so the present count is read first.
    // Owning 3 and buying 2 stores 5, and clampInt caps the total at INT_MAX.
    int owned = c.db.bagCount(c.user->id, mallId);
    c.db.setBagCount(c.user->id, mallId, clampInt(owned + count));
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::bagInfo(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& [mallId, count] : c.db.bagOf(c.user->id)) {
        const ShopItem* s = config_.shopItem(mallId);
        // A bag entry whose item is not in config_ has no name or values to show, so it is left
        // out of the answer; its count in the database is not touched.
        if (!s) continue;
        Json::Value e(Json::objectValue);
        e["MallId"] = mallId;
        e["PropCount"] = count;
        e["ProductName"] = s->name;
        e["Description"] = s->description;
        e["ProductImg"] = s->img;
        e["MakeArea"] = s->makeArea;
        e["MakeAnthorPresentNumber"] = s->makeAnchorPresent;
        e["RecvAnthorPresentNumber"] = s->recvAnchorPresent;
        e["MakeAnchorKnightValueNumber"] = s->makeKnight;
        e["RecvAnchorKnightValueNumber"] = s->recvKnight;
        e["MakeAuthorScoreValue"] = s->gold;
        e["MakeAuthorPerVitaltNumber"] = s->power;
        list.append(e);
    }
    return Outcome::success(list);
}

Outcome GameRules::bagUse(RequestContext& c) {
    Fields f(c.value);
    int mallId = static_cast<int>(f.decimal("MLID", 0, INT_MAX));
    std::string typed = f.text("USCT", 1, 18);
    if (!f.ok()) return bad();
    const ShopItem* s = config_.shopItem(mallId);
    if (!s) return Outcome::refuse(err::kUnknownItem);
    int64_t count = 0;
    if (!parseDecimal(typed, count) || count < 1 || count > config_.maxQuantity) return Outcome::refuse(err::kBadQuantity);
    int owned = c.db.bagCount(c.user->id, mallId);
    if (owned < count) return Outcome::refuse(err::kNotEnoughItems);
    // Items with makeArea 1 can't be used from the bag. The refusal comes before any change, so
    // nothing is consumed.
    if (s->makeArea == 1) return Outcome::refuse(err::kItemNotUsable);
    UserRow& u = *c.user;
    // settlePower works on the row before the item's power is added, so the addition starts from
    // the settled value.
    settlePower(u, c.now);
    // Each effect is the value per item times count: three items with gold 200 add 600. Gold is
    // held between 0 and kMaxMoney, the other three between 0 and INT_MAX.
    u.gold = clampMoney(u.gold + s->gold * count);
    u.power = clampInt(static_cast<int64_t>(u.power) + static_cast<int64_t>(s->power) * count);
    u.knight = clampInt(static_cast<int64_t>(u.knight) + static_cast<int64_t>(s->makeKnight) * count);
    u.presents = clampInt(static_cast<int64_t>(u.presents) + static_cast<int64_t>(s->makeAnchorPresent) * count);
    // count is at most owned here, so the difference is not negative and fits an int.
    c.db.setBagCount(u.id, mallId, static_cast<int>(owned - count));
    c.db.updateUser(u);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::planeList(RequestContext& c) {
    Json::Value list = emptyArray();
    for (const auto& p : config_.planes) {
        Json::Value e(Json::objectValue);
        e["PlaneId"] = p.id;
        e["PlaneDiamondsValue"] = p.price;
        e["IsBuy"] = c.db.ownsPlane(c.user->id, p.id) ? 1 : 0;
        // Ownership comes from the database, but the plane in use is the single planeId of the
        // user row, so at most one plane id is marked.
        e["InUse"] = c.user->planeId == p.id ? 1 : 0;
        e["PlaneTitle"] = p.title;
        e["PlaneImg"] = p.img;
        list.append(e);
    }
    return Outcome::success(list);
}

Outcome GameRules::planeBuy(RequestContext& c) {
    Fields f(c.value);
    int id = static_cast<int>(f.integer("PLID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const PlaneDef* p = config_.plane(id);
    if (!p) return Outcome::refuse(err::kUnknownPlane);
    if (c.db.ownsPlane(c.user->id, id)) return Outcome::refuse(err::kPlaneOwned);
    if (c.user->diamonds < p->price) return Outcome::refuse(err::kDiamondsShort);
    // Planes cost diamonds only. planeId stays as it was, so the new plane is not in use until
    // planeUse selects it.
    c.user->diamonds -= p->price;
    c.db.addPlane(c.user->id, id);
    c.db.updateUser(*c.user);
    return Outcome::success(Json::Value(Json::objectValue));
}

Outcome GameRules::planeUse(RequestContext& c) {
    Fields f(c.value);
    int id = static_cast<int>(f.integer("PLID", 0, INT_MAX));
    if (!f.ok()) return bad();
    const PlaneDef* p = config_.plane(id);
    if (!p) return Outcome::refuse(err::kUnknownPlane);
    if (!c.db.ownsPlane(c.user->id, id)) return Outcome::refuse(err::kPlaneNotOwned);
    c.user->planeId = id;
    c.db.updateUser(*c.user);
    Json::Value b(Json::objectValue);
    b["PlaneImg"] = p->img;
    return Outcome::success(b);
}

}  // namespace vs
