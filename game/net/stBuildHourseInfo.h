#pragma once

// What building the next house costs.
struct stBuildHourseInfo {
    int RoomUnlockLevelId = 1;
    int UnlockMoneyType = 1;   // currency
    double UnlockMoney = 0.0;  // kept exactly as sent

    bool operator==(const stBuildHourseInfo&) const = default;
};
