#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/render/FontCache.h"
#include "engine/render/LineBreaker.h"

using namespace ve;

namespace {

// Ideographs and full-width marks one unit wide, everything else half.
float fixedWidth(std::string_view s) {
    float w = 0;
    for (size_t i = 0; i < s.size();) w += LineBreaker::decode(s, i) < 0x2000 ? 0.5f : 1.0f;
    return w;
}

std::u32string decodeAll(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) out += LineBreaker::decode(s, i);
    return out;
}

std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
}

}  // namespace

TEST(LineBreaker, SetsChineseLinesAsExpected) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        // A comma that would open line two stays with the character before it.
        {"一二三四五，六七八", 5, {"一二三四", "五，六七八"}},
        // An opening bracket never ends a line: it goes down with what it opens.
        {"一二三四「五六」七八", 5, {"一二三四", "「五六」", "七八"}},
        // A lone last character pulls one down from the line above.
        {"一二三四五六", 5, {"一二三", "四五六"}},
        // Latin words break at their spaces, never inside; spaces at a break go.
        {"hello world again", 4, {"hello", "world", "again"}},
        // A word longer than the line is cut between characters.
        {"abcdefghijkl", 3, {"abcdef", "ghijkl"}},
        // Paragraphs stay apart, an empty one stays an empty line.
        {"一二\n\n三", 5, {"一二", "", "三"}},
        // Mixed: the Latin word keeps its comma; the last line takes one character down.
        {"请输入ID，再点击搜索。", 5.5f, {"请输入ID，", "再点击", "搜索。"}},
        // No width: only the line breaks of the text itself.
        {"一二三四五，六七八", 0, {"一二三四五，六七八"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineBreaker::wrap(c.text, c.width, fixedWidth), c.lines) << c.text << " at " << c.width;
}

TEST(LineBreaker, TheGamesOwnTextsBreakWithoutStrandedMarks) {
    test::useGameResources();
    struct Case {
        const char* where;
        const char* text;
        int size;
        float width;
    } cases[] = {
        {"help page 1", "①在大地图上点击带价格的空地可以建造房屋，最多可以拥有十座。", 24, 480},
        {"help page 4", "①在好友界面输入对方的游戏ID即可搜索并添加好友。", 24, 480},
        {"help page 4", "③好友房屋里攒下的金币可以去抢，同一份金币只能抢一次。", 24, 480},
        {"kick-off box", "您的账号已在其他设备登录，请重新登录", 26, 440},
        {"login box", "登录的玩家太多，请稍后再试", 26, 440},
        {"narrow box", "网络连接失败（错误码：1002），请检查网络后重试。", 26, 200},
    };
    std::string path = FontCache::getInstance()->resolve(FontCache::kDefaultFont);
    for (const auto& c : cases) {
        TTF_Font* font = FontCache::getInstance()->get(path, c.size);
        ASSERT_NE(font, nullptr);
        auto measure = [font](std::string_view s) {
            int w = 0, h = 0;
            TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h);
            return float(w);
        };
        auto lines = LineBreaker::wrap(c.text, c.width, measure);
        ASSERT_FALSE(lines.empty()) << c.where;
        EXPECT_EQ(join(lines), c.text) << c.where;
        for (const auto& line : lines) {
            std::u32string cps = decodeAll(line);
            ASSERT_FALSE(cps.empty()) << c.where;
            EXPECT_LE(measure(line), c.width) << c.where << ": " << line;
            EXPECT_FALSE(LineBreaker::isClosing(cps.front())) << c.where << ": starts with a closing mark: " << line;
            EXPECT_FALSE(LineBreaker::isOpening(cps.back())) << c.where << ": ends with an opening mark: " << line;
        }
        if (lines.size() > 1) {
            EXPECT_GE(decodeAll(lines.back()).size(), 3u) << c.where << ": " << lines.back();
        }
    }
}

TEST(LineBreaker, BrokenUtf8NeverReadsPastTheEnd) {
    const std::string cases[] = {"\xE4\xB8", "a\xFF" "b", "\xF0\x9F\x98", "一\x80二"};
    for (const auto& text : cases) {
        auto lines = LineBreaker::wrap(text, 1, fixedWidth);
        EXPECT_EQ(join(lines), text);
    }
}
