#pragma once

#include <string>

// One item of the shop.
struct stShopCellData {
    int MallId = 0;
    std::string ProductName;
    std::string Description;
    std::string ProductImg;
    int ProductMoneyType = 0;  // currency
    int ProductMoney = 0;      // price

    bool operator==(const stShopCellData&) const = default;
};
