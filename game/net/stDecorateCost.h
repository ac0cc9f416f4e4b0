#pragma once

#include <cstdint>

// Price of one decoration step.
struct stDecorateCost {
    int RoomTypeId = 0;
    int RoomLevelNumber = 0;
    int RoomTypeNumber = 0;
    int RenovationMoneyType = 0;  // currency
    int64_t RenovationMoney = 0;
    int RenovationVitality = 0;   // power cost

    bool operator==(const stDecorateCost&) const = default;
};
