#pragma once

#include <cstdint>
#include <string>

// The player.
struct stUserInfoData {
    int UserID = 0;
    int64_t ScoreValue = 0;     // gold
    int64_t DiamondsValue = 0;
    int PerVitaltNumber = 0;    // power left
    int Gender = 0;
    int KnightValueNumber = 0;
    std::string NickName;
    std::string CustomFaceVer;  // avatar image reference
    std::string PlaneImg;
    int GameID = 0;             // public id other players search for

    bool operator==(const stUserInfoData&) const = default;
};
