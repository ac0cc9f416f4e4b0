#pragma once

#include <cstdint>
#include <string>

// Static helpers every screen uses: the text table, coin formatting, the button sound.
class CommonFunction {
public:
    // The "Chinese.plist" text of `key`; "" (never null) when the key or the file is
    // missing. The text lives for the whole process: the table is parsed once.
    static const char* getChineseStringByKey(const char* key);

    // The same lookup in any string table of the search paths ("game.plist",
    // "ErrorCode.plist"), each parsed once.
    static const char* getStringFromTable(const char* table, const char* key);

    // Plain decimal up to 4 characters, else whole ten-thousands + "wan" text up to
    // 8 characters, else whole hundred-millions + "yi" text. The minus sign counts.
    static std::string formateCoinValue(int64_t value);

    // "effect_button.ogg" once.
    static void playBttonMusic();

    // Forgets the parsed tables (tests that change the search paths).
    static void clearTableCache();
};
