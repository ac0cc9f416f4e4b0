#pragma once

#include <string>

// One plane of the airport.
struct stPlaneData {
    int PlaneId = 0;
    int PlaneDiamondsValue = 0;  // price
    int IsBuy = 0;               // 1: owned
    int InUse = 0;               // 1: in use
    std::string PlaneTitle;
    std::string PlaneImg;

    bool operator==(const stPlaneData&) const = default;
};
