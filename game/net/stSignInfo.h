#pragma once

// Sign-in progress.
struct stSignInfo {
    int SignNumber = 0;       // days signed
    bool bSignToday = false;  // last sign falls on the server's day of the month

    bool operator==(const stSignInfo&) const = default;
};
