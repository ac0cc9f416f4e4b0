/*
 * Plain record of one anchor's profile, with figures, measurements, picture and icon texts;
 * numbers start at 0 and strings empty until something fills them in.
 */
#pragma once

#include <string>

// One anchor of the gallery.
struct stPlayAnchorInfo {
    int AnchorId = 0;
    int AnchorBirthday = 0;
    int AnchorWeight = 0;
    int AnchorHeight = 0;
    int IntimacyValue = 0;
    int IntimacyLevelId = 0;
    int KnightValueNumber = 0;
    int PresentNumber = 0;
    std::string AnchorName;
    std::string AnchorAllImg;
    std::string AnchorXz;  // zodiac sign
    std::string AnchorBloodType;
    std::string AnchorBust;
    std::string AnchorWaist;
    std::string AnchorHip;
    std::string AnchorVideoUrl;
    std::string KnightValueIcon;
    std::string PresentValueIcon;
    std::string KnightValueTitle;
    std::string PresentValueTitle;

    // Compares each field, texts included, so a new member joins the comparison by itself.
    bool operator==(const stPlayAnchorInfo&) const = default;
};
