#pragma once

#include <string>

// One day of the sign-in calendar.
struct stSignData {
    int DayId = 0;
    int RewardType = 0;
    int MallId = 0;
    int RewardHowMach = 0;  // amount
    int MakeIndex = 0;
    std::string RewardImg;

    bool operator==(const stSignData&) const = default;
};
