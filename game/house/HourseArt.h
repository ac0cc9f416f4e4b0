#pragma once

#include <string>
#include <vector>

#include "engine/core/Geometry.h"

namespace ve {
class ParallaxNode;
class Node;
class Sprite;
}  // namespace ve

// Pictures and places shared by the house screens.
class HourseArt {
public:
    static constexpr int kSlotCount = 10;
    // The map point of slot 1..10; slot 1 for anything outside.
    static ve::Vec2 slotPosition(int slot);
    static bool isValidSlot(int slot) { return slot >= 1 && slot <= kSlotCount; }

    // "fangwu<level>_<type>.png", or "1.png" for type 0.
    static std::string hourseFrameName(int level, int type);
    // The level-9 turning sprite "fangwu9_<type>a.png"; "" where none exists.
    static std::string turningFrameName(int level, int type);
    // Where the turning sprite sits inside the house picture (by type 1..3).
    static ve::Vec2 turningPosition(int type);
    // A sprite of the frame, or of the image file of that name when no sheet
    // holds it (some pictures ship either way).
    static ve::Sprite* frameOrFile(const std::string& name);
    // Content size of a frame; zero when it is not loaded.
    static ve::Size frameSize(const std::string& name);

    // Loads the sheets the house screens draw from (idempotent). The backdrop
    // is not among them: it draws from strips (createMapBackdrop).
    static void loadSheets();
    // The town's three backdrop layers in a parallax node (the main map and a
    // friend's home), drawn from the strips of the sheet "beijing"; from the
    // sheet itself when its strip list is missing.
    static ve::ParallaxNode* createMapBackdrop();
    // The backdrop's strip files the map's first screen draws or loads ahead:
    // what the loading scene preloads in place of the whole sheet.
    static std::vector<std::string> backdropStartFiles();
    // Keeps those strips, once in the texture cache, loaded for the rest of the
    // run, so coming back to the map from another scene draws at once. Returns
    // how many it holds.
    static size_t holdBackdropStart();
    static constexpr const char* kBackdropSheet = "beijing";
};
