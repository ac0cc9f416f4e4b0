/*
 * Runs the monthly sign-in: signData shows the reward calendar and sign grants the next reward, at
 * most once per calendar day. Both rely on signCount and signLast in the user row, read through
 * signCountThisMonth, so a new month starts at zero without a reset of the row.
 */
#include "rules/GameRules.h"

#include "rules/RuleHelpers.h"

namespace vs {

using namespace rules;

// signCount only holds for the month of signLast: a count of 12 from March reads as 0 in April. A
// signLast of 0 means no sign yet.
int GameRules::signCountThisMonth(const UserRow& u, int64_t now) const {
    if (u.signLast == 0) return 0;
    Civil a = civil(u.signLast), b = civil(now);
    return a.year == b.year && a.month == b.month ? u.signCount : 0;
}

Outcome GameRules::signData(RequestContext& c) {
    const UserRow& u = *c.user;
    Civil today = civil(c.now);
    int count = signCountThisMonth(u, c.now);
    // The client compares only the day of the month, so a sign from an earlier month is
    // reported as yesterday noon: never the same day of the month as today.
    int64_t last = u.signLast;
    if (count == 0) {
        Civil t = civil(c.now);
        int64_t sinceMidnight = 0;
        // Steps back by the hour to the first probe on another day. At 15:20 on the 5th that is
        // 23:20 on the 4th, and 12 hours less gives 11:20 on the 4th.
        for (int64_t probe = c.now; probe > c.now - 2 * 86400; probe -= 3600) {
            Civil p = civil(probe);
            if (p.day != t.day) {
                sinceMidnight = c.now - probe;
                break;
            }
        }
        last = c.now - sinceMidnight - 12 * 3600;
    }
    Json::Value days = emptyArray();
    // Marks follow the number of signs, not their dates: signing on the 3rd and the 10th marks
    // days 1 and 2. signDays needs an entry for each day of the month.
    for (int d = 1; d <= today.daysInMonth; ++d) {
        const SignDay& s = config_.signDays[static_cast<size_t>(d - 1)];
        Json::Value e(Json::objectValue);
        e["DayId"] = d;
        e["RewardType"] = s.rewardType;
        e["MallId"] = s.mallId;
        e["RewardHowMach"] = s.amount;
        e["MakeIndex"] = d <= count ? 1 : 0;
        e["RewardImg"] = s.img;
        days.append(e);
    }
    Json::Value b(Json::objectValue);
    b["SignNumber"] = count;
    b["SignLastTime"] = static_cast<Json::Int64>(last);
    b["ServerTime"] = static_cast<Json::Int64>(c.now);
    b["dayList"] = days;
    return Outcome::success(b);
}

Outcome GameRules::sign(RequestContext& c) {
    UserRow& u = *c.user;
    Civil today = civil(c.now);
    if (u.signLast != 0) {
        Civil last = civil(u.signLast);
        if (last.year == today.year && last.month == today.month && last.day == today.day)
            return Outcome::refuse(err::kAlreadySigned);
    }
    int count = signCountThisMonth(u, c.now);
    // count is the zero-based index of the next reward: after 4 signs, signDays[4] is the reward
    // of day 5. The minimum keeps the index within the month.
    const SignDay& s = config_.signDays[static_cast<size_t>(std::min(count, today.daysInMonth - 1))];
    switch (s.rewardType) {
        case 1: u.gold = clampMoney(u.gold + s.amount); break;
        case 2: u.diamonds = clampMoney(u.diamonds + s.amount); break;
        case 3: c.db.setBagCount(u.id, s.mallId, clampInt(static_cast<int64_t>(c.db.bagCount(u.id, s.mallId)) + s.amount)); break;
        // Every reward type other than 1, 2 and 3 is paid as power.
        default:
            settlePower(u, c.now);
            u.power = clampInt(static_cast<int64_t>(u.power) + s.amount);
            break;
    }
    // Both fields change together, because signCountThisMonth judges the count by the date in
    // signLast.
    u.signCount = count + 1;
    u.signLast = c.now;
    c.db.updateUser(u);
    Json::Value b(Json::objectValue);
    b["SignNumber"] = u.signCount;
    b["RewardType"] = s.rewardType;
    b["RewardHowMach"] = s.amount;
    return Outcome::success(b);
}

}  // namespace vs
