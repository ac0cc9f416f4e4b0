#pragma once

// Scene identifiers. The numbers are part of the game's behaviour (the request
// channel's error path reads them); 1, 2, 9 and 12 are unassigned.
enum enSceneId {
    SCENE_LOGIN = 0,
    SCENE_LOADING = 3,
    SCENE_MAIN = 4,
    SCENE_RANK = 5,  // the profile scene records this value too
    SCENE_SHOP = 6,
    SCENE_PLAY = 7,
    SCENE_MATCH = 8,
    SCENE_PUNISH = 10,
    SCENE_PUNISH_ANCHOR = 11,
    SCENE_FRIEND = 13,
    SCENE_FRIEND_HOME = 14,
};
