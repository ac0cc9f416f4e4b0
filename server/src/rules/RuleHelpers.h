#pragma once

// Small pieces the rule files share.
#include "ErrorKeys.h"
#include "Protocol.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace vs::rules {

inline constexpr int kOpBuild = 1, kOpUpgrade = 2, kOpDecorate = 3;
inline constexpr int kLastSlotMarker = 81;  // build offer once all ten slots stand
inline constexpr int64_t kMaxMoney = 900000000000000LL;

inline int64_t clampMoney(int64_t v) {
    return std::clamp<int64_t>(v, 0, kMaxMoney);
}

inline int clampInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX));
}

inline Json::Value emptyArray() {
    return Json::Value(Json::arrayValue);
}

inline Outcome bad() {
    return Outcome::refuse(err::kBadRequest);
}

}  // namespace vs::rules
