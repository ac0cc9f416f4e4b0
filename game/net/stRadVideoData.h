#pragma once

#include <string>

// The video the punishment dice drew.
struct stRadVideoData {
    int AnchorVideoId = 0;
    std::string AnchorVideoTitle;
    std::string AnchorVideoUrl;
    int NeedIntimacy = 0;
    int HaveIntimacy = 0;
    int UnlockSte = 0;

    bool operator==(const stRadVideoData&) const = default;
};
