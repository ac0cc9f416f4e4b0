/*
 * Runs a table of formats through fillInts with one and two numbers: a spare number is ignored,
 * while too few numbers, %s, %n or a lone % give the whole format back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "anchor/CAnchorFormat.h"

namespace {

TEST(CAnchorFormat, FillsOnlyIntegerFormats) {
    struct Case {
        const char* format;
        std::string one, two;
    };
    const Case cases[] = {
        {"Lv.%d", "Lv.7", "Lv.7"},
        {"%d/%d", "%d/%d", "7/8"},
        {"100%% %03d", "100% 007", "100% 007"},
        {"plain", "plain", "plain"},
        {"%s", "%s", "%s"},
        {"%d %n", "%d %n", "%d %n"},
        {"%", "%", "%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAnchorFormat::fillInts(c.format, 7), c.one) << c.format;
        EXPECT_EQ(CAnchorFormat::fillInts(c.format, 7, 8), c.two) << c.format;
    }
}

}  // namespace
