#pragma once

// Nine server-configured integers, each addressed by its "ConfigId".
//   slot 0 id 2  profit cycle seconds      slot 5 id 11 settlement value
//   slot 1 id 1  copied by the punishment  slot 6 id 13 settlement value
//   slot 2 id 4  maximum power             slot 7 id 12 bet unit
//   slot 3 id 3  paid re-roll price        slot 8 id 14 diamonds per missing intimacy
//   slot 4 id 10 power to start a match
struct stGameConfigData {
    static constexpr int kSlotCount = 9;

    int ConfigTime[kSlotCount] = {};

    // Slot of a config id, or -1 for an id the game does not know.
    static int slotOf(int configId) {
        constexpr int ids[kSlotCount] = {2, 1, 4, 3, 10, 11, 13, 12, 14};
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
