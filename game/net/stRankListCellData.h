#pragma once

#include <cstdint>
#include <string>

// One row of a rank list; Value holds the list's own measure (gold, charm or knight value).
struct stRankListCellData {
    int UserID = 0;
    int Nober = 0;  // place in the list
    int64_t Value = 0;
    std::string NickName;
    std::string CustomFaceVer;
    std::string Icon;

    bool operator==(const stRankListCellData&) const = default;
};
