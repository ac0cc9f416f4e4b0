#pragma once

#include <string>

// One row of the friends page or of a search.
struct stFriendCellData {
    int FriendsId = 0;  // friendship id
    int FUserId = 0;    // friend's user id
    std::string CustomFaceVer;
    std::string NickName;
    int KnightValueNumber = 0;
    int PresentNumber = 0;
    int TotalNum = 0;   // friends in total, the same in every row

    bool operator==(const stFriendCellData&) const = default;
};
