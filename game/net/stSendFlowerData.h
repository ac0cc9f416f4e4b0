#pragma once

// The answer to sending flowers.
struct stSendFlowerData {
    int KnightValueNumber = 0;
    int PresentNumber = 0;
    int MakeKnight = 0;
    int RecvKnight = 0;
    int Intimacy = 0;

    bool operator==(const stSendFlowerData&) const = default;
};
