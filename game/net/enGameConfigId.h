#pragma once

// The "ConfigId" of each server-configured integer of `stGameConfigData`.
enum enGameConfigId {
    CONFIG_PUNISH_COPY = 1,     // copied by the punishment screen, not used further
    CONFIG_PROFIT_CYCLE = 2,    // seconds of a house's profit cycle
    CONFIG_REROLL_PRICE = 3,    // diamonds for a paid re-roll of the dice
    CONFIG_POWER_CAP = 4,       // maximum power
    CONFIG_POWER_COST = 10,     // power spent to start a match
    CONFIG_WIN_INTIMACY = 11,   // settlement value
    CONFIG_BET_UNIT = 12,       // a house's bet is this times its "IndexMagnification"
    CONFIG_LOSS_INTIMACY = 13,  // settlement value
    CONFIG_UNLOCK_PRICE = 14,   // diamonds per missing intimacy point of a video
};
