#pragma once

#include <cstdint>
#include <string>

// One house (room) of the map.
struct stHourseInfo {
    int RoomId = 0;
    int RoomUnlockLevelId = 1;
    int RoomTypeNumber = 0;      // decoration type
    int RoomLevelNumber = 0;
    int BeginTime = 0;           // Unix time the profit cycle began
    int ServerTime = 0;          // server's Unix time of the answer
    int IndexMagnification = 0;  // stake = bet unit * this
    int LimitMoney = 0;          // coins from collecting the ready profit
    int PoolID = 0;
    int ConditionMoney = 0;
    int OperationType = 0;       // 0: no operation running
    int OperationEndTime = 0;
    int64_t OperMoney = 0;       // price of the next upgrade
    int RoomProfit = 0;
    int PoolOfMoneyState = 0;    // 1 while producing profit
    std::string RoomName;

    bool operator==(const stHourseInfo&) const = default;
};
