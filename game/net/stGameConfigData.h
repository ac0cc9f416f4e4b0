#pragma once

#include "net/enGameConfigId.h"

// Nine server-configured integers, each addressed by its "ConfigId"
// (enGameConfigId); ConfigTime holds them in the slot order of slotOf.
struct stGameConfigData {
    static constexpr int kSlotCount = 9;

    int ConfigTime[kSlotCount] = {};

    // Slot of a config id, or -1 for an id the game does not know.
    static int slotOf(int configId) {
        constexpr int ids[kSlotCount] = {CONFIG_PROFIT_CYCLE,  CONFIG_PUNISH_COPY, CONFIG_POWER_CAP,
                                         CONFIG_REROLL_PRICE,  CONFIG_POWER_COST,  CONFIG_WIN_INTIMACY,
                                         CONFIG_LOSS_INTIMACY, CONFIG_BET_UNIT,    CONFIG_UNLOCK_PRICE};
        for (int i = 0; i < kSlotCount; ++i)
            if (ids[i] == configId) return i;
        return -1;
    }
    // 0 for an unknown id.
    int get(int configId) const {
        int s = slotOf(configId);
        return s < 0 ? 0 : ConfigTime[s];
    }
    // false (and nothing changed) for an unknown id.
    bool set(int configId, int value) {
        int s = slotOf(configId);
        if (s < 0) return false;
        ConfigTime[s] = value;
        return true;
    }

    bool operator==(const stGameConfigData&) const = default;
};
