/*
 * Fills an empty store with the configured demo players, their houses and their friendships. Users
 * go in first, each followed by its plane and houses, while a list pairs each config game id with
 * the database id it received. Friendships wait for a second pass, because a player may name a
 * friend who appears later in the config.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

bool GameRules::seedIfEmpty(Storage& db, int64_t now) {
    if (db.userCount() != 0) return false;
    std::vector<std::pair<int, int64_t>> ids;  // game id, user id
    for (const auto& d : config_.demoPlayers) {
        UserRow u;
        u.logonName = "demo" + std::to_string(d.gameId);
        u.passwordHash = "!";  // never matches: demo players cannot log in
        u.gameId = d.gameId;
        u.nickName = d.nickName;
        u.gender = d.gender;
        u.face = d.face;
        u.gold = d.gold;
        u.diamonds = d.diamonds;
        u.power = config_.powerMax();
        u.powerTime = now;
        u.knight = d.knight;
        u.presents = d.presents;
        u.planeId = config_.plane(d.planeId) ? d.planeId : config_.startPlane;
        u.createdAt = now;
        u.demo = 1;
        u.id = db.insertUser(u);
        if (u.id == 0) return false;
        db.addPlane(u.id, u.planeId);
        ids.emplace_back(d.gameId, u.id);
        int slot = 1;
        for (const auto& [level, type] : d.houses) {
            HouseRow h;
            h.owner = u.id;
            h.slot = slot;
            h.level = level;
            h.type = type;
            h.beginTime = now - config_.profitInterval();  // ready to grab from the start
            // Slots count from 1 and these tables from 0, so slot 3 reads index 2. A demo player
            // must not have more houses than either table has entries.
            h.invested = config_.slotPrices[static_cast<size_t>(slot - 1)];
            h.name = config_.houseNames[static_cast<size_t>(slot - 1)];
            db.insertHouse(h);
            ++slot;
        }
    }
    // Gives 0 for a game id that was not seeded, which makes the loop below skip that friend.
    auto idOf = [&](int gid) -> int64_t {
        for (const auto& [g, id] : ids)
            if (g == gid) return id;
        return 0;
    };
    for (const auto& d : config_.demoPlayers)
        for (int f : d.friends)
            if (int64_t a = idOf(d.gameId), b = idOf(f); a && b && a != b) db.addFriendship(a, b);
    return true;
}

}  // namespace vs
