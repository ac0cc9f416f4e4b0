#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Geometry.h"

namespace ve {
class Node;
}

// Static helpers every screen uses: the text table, coin formatting, the button
// sound, the hit test and the player's gold.
class CommonFunction {
public:
    // The font of labels drawn in code.
    static constexpr const char* kFontName = "FZLTTHBJW.ttf";
    // The tag of the gold figure (a CCoinLabel) on the layer that shows it.
    static constexpr int kGoldLabelTag = 111;

    // The same font named by its folder, as the match screens load it.
    static std::string fontInFolder() { return std::string("fonts/") + kFontName; }

    // The "Chinese.plist" text of `key`; "" (never null) when the key or the file is
    // missing. The text lives for the whole process: the table is parsed once.
    static const char* getChineseStringByKey(const char* key);

    // The same lookup in any string table of the search paths ("game.plist",
    // "ErrorCode.plist"), each parsed once.
    static const char* getStringFromTable(const char* table, const char* key);

    // Plain decimal up to 4 characters, else whole ten-thousands + "wan" text up to
    // 8 characters, else whole hundred-millions + "yi" text. The minus sign counts.
    static std::string formateCoinValue(int64_t value);

    // The integer hit test: the node's position (its centre) and content size
    // truncated to integers, half sizes by integer division, edges included.
    static bool checkBounding(const ve::Node* node, const ve::Vec2& p);

    // Adds `delta` (either sign) to the player's gold in the store and shows the
    // total in the gold figure of the running scene, when one is on it.
    static void changeGold(int64_t delta);

    // "effect_button.ogg" once.
    static void playBttonMusic();

    // Forgets the parsed tables (tests that change the search paths).
    static void clearTableCache();
};
