/*
 * Tests reading property lists from strings and files into a ValueMap, and writing them back.
 * Parsing is checked element by element, writing by a round trip through a temporary folder.
 * Failure cases feed missing or damaged files and expect an empty result with a single log line.
 */
#include "engine/platform/PropertyList.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"

using ve::PropertyList;
using ve::Value;
using ve::ValueMap;
using ve::ValueVector;

TEST(PropertyList, ReadsEveryElementKind) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>name</key><string>A &amp; B</string>
  <key>count</key><integer>-12</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>frames</key>
  <dict>
    <key>tile.png</key>
    <dict><key>frame</key><string>{{0,0},{32,48}}</string></dict>
  </dict>
  <key>list</key><array><integer>1</integer><string>two</string><array/></array>
  <key>empty</key><string></string>
</dict>
</plist>)";
    ValueMap m;
    ASSERT_TRUE(PropertyList::readString(xml, m));
    EXPECT_EQ(m["name"].asString(), "A & B");
    // Checking the stored type as well as the value matters, because a Value also converts between
    // types when read.
    EXPECT_TRUE(m["count"].isInt());
    EXPECT_EQ(m["count"].asInt(), -12);
    EXPECT_TRUE(m["ratio"].isDouble());
    EXPECT_DOUBLE_EQ(m["ratio"].asDouble(), 0.25);
    EXPECT_TRUE(m["on"].asBool());
    EXPECT_TRUE(m["off"].isBool());
    EXPECT_FALSE(m["off"].asBool());
    EXPECT_EQ(m["frames"]["tile.png"]["frame"].asString(), "{{0,0},{32,48}}");
    ASSERT_EQ(m["list"].asValueVector().size(), 3u);
    EXPECT_EQ(m["list"].asValueVector()[1].asString(), "two");
    // An empty string element must stay a string and not turn into a null value.
    EXPECT_TRUE(m["empty"].isString());
}

TEST(PropertyList, WriteThenReadGivesTheSameDictionary) {
    vetest::TempDir dir;
    // The values are chosen to be easy to damage: 1 << 40 does not fit in 32 bits, 0.1 has no
    // exact binary form, "<&>" needs escaping in XML, and the padded text must not be trimmed.
    ValueMap m{
        {"effect_tag", Value("1")},
        {"n", Value(7)},
        {"big", Value(int64_t{1} << 40)},
        {"x", Value(0.1)},
        {"flag", Value(true)},
        {"nested", Value(ValueMap{{"list", Value(ValueVector{Value(1), Value("<&>"), Value(false)})}})},
        {"spaces", Value("  padded  ")},
    };
    std::string path = dir.file("out.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, m));
    ValueMap back;
    ASSERT_TRUE(PropertyList::readFile(path, back));
    EXPECT_EQ(back, m);
}

TEST(PropertyList, RelativeWritesLandInTheWritableFolder) {
    vetest::TempDir dir;
    ve::FileUtils::getInstance()->setWritablePath(dir.path());
    ASSERT_TRUE(PropertyList::writeFile("setting.plist", ValueMap{{"k", Value("v")}}));
    ValueMap back;
    // Reads through the full path, so the test passes only if the relative name was resolved
    // inside the temporary folder.
    EXPECT_TRUE(PropertyList::readFile(dir.file("setting.plist"), back));
    EXPECT_EQ(back["k"].asString(), "v");
    // FileUtils is shared by the whole process, so it must not keep pointing at a folder that is
    // about to be deleted.
    ve::FileUtils::getInstance()->setWritablePath("");
}

TEST(PropertyList, BadFilesFailWithOneLogLine) {
    vetest::TempDir dir;
    // A null pointer and an empty text differ here: the first creates no file, the second creates
    // a file of zero bytes.
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no file at all
    };
    const Case cases[] = {
        {"missing.plist", nullptr},
        {"truncated.plist", "<plist><dict><key>a</key><string>b</str"},
        {"array-root.plist", "<plist><array><string>a</string></array></plist>"},
        {"empty.plist", ""},
        {"binary.plist", "bplist00\x01\x02"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        if (c.contents) vetest::writeText(path, c.contents);
        vetest::LogCapture logs;
        // The old entry shows that a failed read clears the output map instead of leaving earlier
        // content in place.
        ValueMap out{{"stale", Value(1)}};
        EXPECT_FALSE(PropertyList::readFile(path, out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(logs.lines().size(), 1u);
    }
}
