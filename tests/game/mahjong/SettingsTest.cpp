/*
 * Covers how a match controller gets its effect and music flags from setting.plist in the writable
 * folder. The loading tests prepare that file, or leave it absent, run loadSettings on a new
 * Controller and read its two getters. With no file both flags come up on, while a file that
 * exists decides them itself, even if it cannot be parsed. The shared controller is tested apart
 * from the rest, since it loads on first use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../GameStage.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/platform/Value.h"
#include "mahjong/Controller.h"

namespace fs = std::filesystem;

namespace {

class MatchSettings : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        // Taken once, so plist() keeps naming this folder even after a test points FileUtils
        // somewhere else.
        dir_ = writable;
    }
    std::string plist() const { return (dir_ / "setting.plist").string(); }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    void writePlist(const ve::ValueMap& dict) const { ASSERT_TRUE(ve::PropertyList::writeFile(plist(), dict)); }

    fs::path dir_;
};

TEST_F(MatchSettings, FreshInstallWritesBothFlagsOn) {
    Controller c;
    c.loadSettings();
    EXPECT_TRUE(c.getEffectSelected());
    EXPECT_TRUE(c.getMusicSelected());

    ve::ValueMap dict;
    ASSERT_TRUE(ve::PropertyList::readFile(plist(), dict));
    ASSERT_EQ(dict.size(), 2u);
    // The flags are stored as text, so a numeric 1 would fail here.
    EXPECT_EQ(dict["effect_tag"].getType(), ve::Value::Type::STRING);
    EXPECT_EQ(dict["effect_tag"].asString(), "1");
    EXPECT_EQ(dict["music_tag"].getType(), ve::Value::Type::STRING);
    EXPECT_EQ(dict["music_tag"].asString(), "1");
}

TEST_F(MatchSettings, ExistingFileIsReadAndLeftAlone) {
    struct Row { const char* effect; const char* music; bool effectOn, musicOn; };
    // In the last row "off" is no number and reads as 0, just like the absent music key, so both
    // flags are off.
    const Row rows[] = {
        {"0", "1", false, true},
        {"1", "0", true, false},
        {"2", "-1", true, true},  // any non-zero number
        {nullptr, "1", false, true},  // a missing key reads as 0
        {"off", nullptr, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.effect ? r.effect : "-") + "/" + (r.music ? r.music : "-"));
        ve::ValueMap dict;
        if (r.effect) dict["effect_tag"] = r.effect;
        if (r.music) dict["music_tag"] = r.music;
        writePlist(dict);
        std::string before;
        // The raw bytes are compared, so even a rewrite with equal values but another layout would
        // show.
        ASSERT_TRUE(ve::FileUtils::getInstance()->getFileData(plist(), before));

        Controller c;
        c.loadSettings();
        EXPECT_EQ(c.getEffectSelected(), r.effectOn);
        EXPECT_EQ(c.getMusicSelected(), r.musicOn);

        std::string after;
        ASSERT_TRUE(ve::FileUtils::getInstance()->getFileData(plist(), after));
        EXPECT_EQ(after, before);
    }
}

TEST_F(MatchSettings, CorruptFileTurnsBothFlagsOff) {
    for (const char* text : {"", "not a property list", "<?xml version=\"1.0\"?><plist><dict><key>effect_tag"}) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // loadSettings reads it.
        std::ofstream(plist(), std::ios::trunc) << text;
        Controller c;
        c.loadSettings();
        EXPECT_FALSE(c.getEffectSelected());
        EXPECT_FALSE(c.getMusicSelected());
    }
}

TEST_F(MatchSettings, UnwritableFolderKeepsTheFlagsOn) {
    // A writable "folder" below a regular file can never be created.
    std::ofstream(dir_ / "blocker") << "x";
    // Nothing can be read from this path either, so the controller is in the fresh-install case,
    // but with a write that cannot succeed.
    ve::FileUtils::getInstance()->setWritablePath((dir_ / "blocker" / "sub").string());
    Controller c;
    c.loadSettings();
    EXPECT_TRUE(c.getEffectSelected());
    EXPECT_TRUE(c.getMusicSelected());
}

// The shared controller's first use in a process reads the file, so this runs in a process of its own.
TEST_F(MatchSettings, SharedControllerReadsTheFileOnFirstUse) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs the test binary anew for the child, so no shared controller made
    // by an earlier test is inherited. The style is global to the process, hence the saving and
    // restoring around it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            writePlist({{"effect_tag", ve::Value("0")}, {"music_tag", ve::Value("1")}});
            const Controller* c = Controller::sharedController();
            std::_Exit(!c->getEffectSelected() && c->getMusicSelected() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(MatchSettings, SharedControllerIsOneInstance) {
    Controller* c = Controller::sharedController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Controller::sharedController(), c);
}

}  // namespace
