#pragma once

#include <string>

// One video of an anchor and whether it is unlocked.
struct stVideoLockData {
    int AnchorId = 0;
    std::string AnchorVideoTitle;
    int AnchorVideoId = 0;
    int UnlockSte = 0;
    int IntimacyValue = 0;  // intimacy needed

    bool operator==(const stVideoLockData&) const = default;
};
