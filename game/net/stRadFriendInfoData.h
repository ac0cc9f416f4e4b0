#pragma once

#include <string>

// The friend whose home is being visited.
struct stRadFriendInfoData {
    int FUserId = 0;
    std::string FNickName;
    std::string FCustomFaceVer;
    int IsFriend = 0;  // 1: already a friend

    bool operator==(const stRadFriendInfoData&) const = default;
};
