#pragma once

#include <string>

// One item of the bag; the Make*/Recv* members are the effects of using it,
// spelled as the server sends them.
struct stBagCellData {
    int MallId = 0;
    int PropCount = 0;
    std::string ProductName;
    std::string Description;
    std::string ProductImg;
    int MakeArea = 0;
    int MakeAnthorPresentNumber = 0;
    int RecvAnthorPresentNumber = 0;
    int MakeAnchorKnightValueNumber = 0;
    int RecvAnchorKnightValueNumber = 0;
    int MakeAuthorScoreValue = 0;
    int MakeAuthorPerVitaltNumber = 0;

    bool operator==(const stBagCellData&) const = default;
};
