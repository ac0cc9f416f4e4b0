#pragma once

// The newbie guide's steps, in the order a new player meets them. The values
// are part of the device settings keys ("%dguide%d"), so they never change.
enum GuideStep {
    GUIDE_STEP_BUILD_HOURSE = 0,  // main map: build the first house
    GUIDE_STEP_OPEN_MENU = 1,     // the first house: open its menu
    GUIDE_STEP_START_GAME = 2,    // the house menu: start game
    GUIDE_STEP_START_MATCH = 3,   // anchor gallery: start the match
};
