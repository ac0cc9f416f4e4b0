/*
 * Tests the settings store against a real file in a temporary folder. Values are set in memory,
 * written by flush and read again after reload, which shows what really reached the disk. The
 * store is a process-wide singleton, so the fixture points it at a new folder before each test and
 * resets it afterwards. Other tests cover defaults, type conversion, damaged files, failed writes
 * and file permissions.
 */
#include "engine/platform/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/platform/FileUtils.h"

using ve::Settings;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writable folder is set first, because the settings file of these tests is expected
        // inside it.
        ve::FileUtils::getInstance()->setWritablePath(dir.path());
        s = Settings::getInstance();
        s->setFilePath("");
    }
    void TearDown() override {
        s->setFilePath("");
        ve::FileUtils::getInstance()->setWritablePath("");
    }
    // As a fixture member the folder outlives TearDown, so the paths are reset before it is
    // removed.
    vetest::TempDir dir;
    Settings* s = nullptr;
};

}  // namespace

TEST_F(SettingsTest, ValuesSurviveFlushAndReload) {
    s->setBool("set_music", false);
    s->setBool("set_effect", true);
    s->setInt("1guide2", 3);
    s->setFloat("PlanePosX", 123.5f);
    s->setDouble("precise", 0.1);
    s->setString("firstLockVideo", "a <b> & \"c\"");
    ASSERT_TRUE(s->flush());
    EXPECT_EQ(s->getFilePath(), dir.file("settings.plist"));

    // Drops the values held in memory, so the reads below have to come from the file.
    s->reload();
    // The default is the opposite of the stored value, so a lost key would fail the check instead
    // of passing by luck.
    EXPECT_FALSE(s->getBool("set_music", true));
    EXPECT_TRUE(s->getBool("set_effect", false));
    EXPECT_EQ(s->getInt("1guide2"), 3);
    EXPECT_FLOAT_EQ(s->getFloat("PlanePosX"), 123.5f);
    EXPECT_DOUBLE_EQ(s->getDouble("precise"), 0.1);
    EXPECT_EQ(s->getString("firstLockVideo"), "a <b> & \"c\"");

    s->removeKey("set_music");
    ASSERT_TRUE(s->flush());
    s->reload();
    EXPECT_FALSE(s->hasKey("set_music"));
    EXPECT_TRUE(s->hasKey("set_effect"));
}

TEST_F(SettingsTest, MissingKeysGiveTheDefault) {
    vetest::LogCapture logs;
    EXPECT_TRUE(s->getBool("set_music", true));
    EXPECT_EQ(s->getInt("nope", -5), -5);
    EXPECT_FLOAT_EQ(s->getFloat("PlanePosY", 480.0f), 480.0f);
    EXPECT_EQ(s->getString("nope", "dflt"), "dflt");
    EXPECT_EQ(s->getString("nope"), "");
    // No file yet: one line, however many reads.
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST_F(SettingsTest, CorruptFileReadsAsEmptyWithOneLogLine) {
    vetest::writeText(dir.file("settings.plist"), "<plist><dict><key>set_music</key><true/");
    vetest::LogCapture logs;
    // Returns the default 9, although the key name can be seen in the damaged text: nothing is
    // taken from a file that does not parse.
    EXPECT_EQ(s->getInt("set_music", 9), 9);
    EXPECT_FALSE(s->hasKey("set_music"));
    EXPECT_EQ(logs.lines().size(), 1u);
    // The next flush replaces the corrupt file with a good one.
    s->setInt("n", 1);
    ASSERT_TRUE(s->flush());
    s->reload();
    EXPECT_EQ(s->getInt("n"), 1);
}

TEST_F(SettingsTest, TypesConvertWhenReadAsAnother) {
    s->setString("num", "42");
    s->setInt("flag", 1);
    EXPECT_EQ(s->getInt("num"), 42);
    EXPECT_TRUE(s->getBool("flag"));
    EXPECT_EQ(s->getString("flag"), "1");
}

TEST_F(SettingsTest, FailedFlushKeepsTheOldFileAndTheValues) {
    s->setInt("v", 1);
    ASSERT_TRUE(s->flush());
    std::string before = vetest::readText(dir.file("settings.plist"));

    // Point the store at a folder that cannot exist; the old file is untouched.
    vetest::writeText(dir.file("blocker"), "x");
    // "blocker" is a regular file, so no path below it can be created, whatever rights the test
    // runs with.
    s->setFilePath(dir.file("blocker/settings.plist"));
    s->setInt("v", 2);
    vetest::LogCapture logs;
    EXPECT_FALSE(s->flush());
    EXPECT_EQ(logs.count("cannot write"), 1u);
    // The new value stays in memory after the failed write and can be flushed again later.
    EXPECT_EQ(s->getInt("v"), 2);
    EXPECT_EQ(vetest::readText(dir.file("settings.plist")), before);
}

TEST_F(SettingsTest, FileIsOwnerOnly) {
    s->setString("k", "v");
    ASSERT_TRUE(s->flush());
    struct stat st {};
    ASSERT_EQ(stat(dir.file("settings.plist").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds. 0600 is
    // read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
