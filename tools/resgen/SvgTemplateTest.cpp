/*
 * Tests expansion as plain text and rendering by reading back pixels of a small surface. Neither
 * test calls init: the templates are inline strings and the one drawing holds no text, so no asset
 * or font is needed.
 */
#include <gtest/gtest.h>

#include "Svg.h"

using resgen::Svg;

// The template language the art is written in: values, blocks, lets and the faults it reports.
TEST(SvgTemplate, ExpandsValuesBlocksAndLets) {
    Json::Value vars;
    vars["lv"] = 9;
    vars["w"] = 174;
    vars["roof"] = "#e8534f";
    vars["face"] = "win";
    // Each template is paired with its exact expansion; 174 / 2 - 7, for example, must print as
    // 80, without decimals.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain <g/>", "plain <g/>"},
        {"{{roof}}", "#e8534f"},
        {"{{w/2 - 7}}", "80"},
        {"{{w / 4}}", "43.5"},
        {"{{lv >= 7 ? 66 : 48 + lv*2}}", "66"},
        {"{{(lv + 1) % 4}}", "2"},
        {"{{face == 'win' ? 'yes' : 'no'}}", "yes"},
        {"{{-lv + 10 > 0 && !(lv < 3)}}", "1"},
        {"a<!--{{if lv == 9}}-->B<!--{{else}}-->C<!--{{end}}-->d", "aBd"},
        {"<!--{{if lv != 9}}-->x{{unknown}}<!--{{if 1}}-->y<!--{{end}}--><!--{{end}}-->z", "z"},
        {"<!--{{let x = lv * 2}}--><!--{{let y = x + 1}}-->{{x}},{{y}}", "18,19"},
        {"<!--{{if 0}}--><!--{{let lv = 1}}--><!--{{end}}-->{{lv}}", "9"},
        {"{{ lv<=9 }}{{lv<9}}", "10"},
    };
    // All cases share `vars`, which works because a {{let}} in one case does not reach the next.
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_TRUE(Svg::expand(c.in, vars, out, err)) << c.in << ": " << err;
        EXPECT_EQ(out, c.out) << c.in;
    }
    // These cover unknown names, missing operands and brackets, unclosed tags or text, and
    // unbalanced blocks. Each must also give a message.
    const char* faults[] = {"{{nope}}", "{{lv +}}", "{{if 1}}open", "{{end}}", "{{else}}", "{{(1}}", "{{lv", "{{'x}}"};
    for (const char* f : faults) {
        std::string out, err;
        EXPECT_FALSE(Svg::expand(f, vars, out, err)) << f;
        EXPECT_FALSE(err.empty()) << f;
    }
}

// The pixels land straight (not premultiplied) inside the area only.
TEST(SvgTemplate, RendersIntoItsArea) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 4, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    // Starts fully transparent, so a pixel outside the area can be checked for alpha 0.
    SDL_FillRect(s, nullptr, 0);
    std::string err;
    // The area is the right half, columns 4 to 7.
    ASSERT_TRUE(Svg::render(s, SDL_Rect{4, 0, 4, 4},
                            "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                            "<rect width='4' height='4' fill='#ff8000' opacity='0.5'/></svg>",
                            err))
        << err;
    auto px = [s](int x, int y) { return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4; };
    EXPECT_EQ(px(1, 1)[3], 0);
    Uint8* p = px(5, 2);
    // Half opacity stores about 128, 64, 0 premultiplied; dividing by alpha must bring back 255,
    // 128, 0. The tolerance allows for rounding on the way.
    EXPECT_NEAR(p[0], 255, 2);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_EQ(p[2], 0);
    EXPECT_NEAR(p[3], 128, 1);
    // A cut-off document has to be reported as a failure.
    EXPECT_FALSE(Svg::render(s, SDL_Rect{0, 0, 4, 4}, "<svg", err));
    SDL_FreeSurface(s);
}
