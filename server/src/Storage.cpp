#include "Storage.h"

#include "PgStorage.h"
#include "SqliteStorage.h"

#include <algorithm>
#include <limits>

namespace vs {

namespace {

int64_t rankValue(RankMetric m, const UserRow& u) {
    return m == RankMetric::Gold ? u.gold : m == RankMetric::Presents ? u.presents : u.knight;
}

}  // namespace

int64_t Storage::placeOf(RankMetric m, const UserRow& u, int64_t exactPlaces) {
    const int64_t v = rankValue(m, u);
    // Near the top, count: the work stops at `exactPlaces` rows.
    const int64_t cap = std::max<int64_t>(1, exactPlaces);
    int64_t above = countValueAbove(m, v, cap);
    if (above < cap) above += countTied(m, v, std::numeric_limits<int64_t>::min(), u.id, cap - above);
    if (above < cap) return above + 1;
    // Deeper, a mark's place at its rebuild plus the players between it and this one now.
    auto mark = markAtOrAbove(m, v, u.id);
    if (!mark) {
        // No marks built yet (they are built at start): count it all, once in a while.
        constexpr int64_t kAll = std::numeric_limits<int64_t>::max();
        return countValueAbove(m, v, kAll) + countTied(m, v, std::numeric_limits<int64_t>::min(), u.id, kAll) + 1;
    }
    // Drift since the rebuild may widen the gap; past this it is only an estimate anyway.
    const int64_t gapCap = std::max<int64_t>(cap, 4096);
    int64_t between = 0;
    if (mark->value == v) {
        between = countTied(m, v, mark->userId, u.id, gapCap);
    } else {
        between = countTied(m, mark->value, mark->userId, std::numeric_limits<int64_t>::max(), gapCap);
        if (between < gapCap) between += countValueBetween(m, mark->value, v, gapCap - between);
        if (between < gapCap) between += countTied(m, v, std::numeric_limits<int64_t>::min(), u.id, gapCap - between);
    }
    return std::max(cap + 1, mark->place + between);
}

std::unique_ptr<Storage> openStorage(const std::string& db, std::string& error) {
    if (PgStorage::isConnInfo(db)) return PgStorage::open(db, error);
    return SqliteStorage::open(db, error);
}

}  // namespace vs
