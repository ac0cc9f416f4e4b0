/*
 * Checks the shared helpers that shorten coin amounts, look up texts in property lists, hit-test a
 * node and change the player's gold. The text tests read the real tables and hold them against the
 * keys and placeholder counts listed here, and against the error keys in the server's header. The
 * gold test works on the Director and the data manager, which are shared by the whole process, so
 * it resets both before and after its steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "../GameStage.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "house/CCoinLabel.h"
#include "net/CDataManager.h"
#include "ui/CommonFunction.h"

namespace {

class CommonFunctionTest : public gametest::GameStage {};

// Counts each % that opens a conversion, whatever its type, and passes over %%, which prints a
// plain percent sign. In "%d%%" the first % counts and the pair after the d is skipped, giving 1.
// A single % at the very end is not counted, as the loop stops one character short.
int countPlaceholders(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (s[i + 1] == '%') {
            // Steps over the second % as well, or it would be read as the start of another
            // conversion.
            ++i;
            continue;
        }
        ++n;
    }
    return n;
}

}  // namespace

// The unit depends on how many characters the decimal text has, minus sign included: up to four
// stay as they are, five to eight are divided by 10000, and nine or more by 100000000. The
// division drops the fraction towards zero, so -1234, with five characters, becomes 0 and loses
// its sign, while -12345 becomes -1.
TEST_F(CommonFunctionTest, FormateCoinValueUsesTheLengthRule) {
    const std::string wan = CommonFunction::getChineseStringByKey("wan");
    const std::string yi = CommonFunction::getChineseStringByKey("yi");
    // Empty units are ruled out first: with them the expected texts would shrink to bare digits
    // and the table would no longer show which unit was chosen.
    ASSERT_FALSE(wan.empty());
    ASSERT_FALSE(yi.empty());
    struct Case {
        int64_t value;
        std::string expected;
    };
    // The values sit on both sides of each change of length. The smallest int64 has no positive
    // counterpart, so code that negated the value before formatting would overflow on the last
    // case.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {9999, "9999"},
        {10000, "1" + wan},
        {12345, "1" + wan},
        {99999999, "9999" + wan},
        {100000000, "1" + yi},
        {123456789, "1" + yi},
        {INT64_MAX, "92233720368" + yi},
        {-1, "-1"},
        {-999, "-999"},
        {-1234, "0" + wan},  // five characters with the sign
        {-9999, "0" + wan},
        {-12345, "-1" + wan},
        {-9999999, "-999" + wan},
        {-10000000, "0" + yi},  // nine characters
        {-123456789, "-1" + yi},
        {INT64_MIN, "-92233720368" + yi},
    };
    for (const Case& c : cases) EXPECT_EQ(CommonFunction::formateCoinValue(c.value), c.expected) << c.value;
}

TEST_F(CommonFunctionTest, AbsentKeysAndTablesGiveEmptyText) {
    const char* s = CommonFunction::getChineseStringByKey("no_such_key");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    EXPECT_STREQ(CommonFunction::getChineseStringByKey(nullptr), "");
    // This key does exist in Chinese.plist, so the empty text can only come from the table being
    // absent.
    EXPECT_STREQ(CommonFunction::getStringFromTable("NoSuchTable.plist", "wan"), "");
    // The cached text stays valid across later lookups.
    const char* wan = CommonFunction::getChineseStringByKey("wan");
    CommonFunction::getChineseStringByKey("yi");
    // EXPECT_EQ on two char pointers compares addresses, not letters: the second lookup has to
    // hand back the same stored text, not a new copy.
    EXPECT_EQ(wan, CommonFunction::getChineseStringByKey("wan"));
}

// A failed read must not be remembered as an empty table. If it were, the lookup after the search
// paths are corrected would still give an empty text.
TEST_F(CommonFunctionTest, MissingFileIsRetriedOnceThePathsAreSet) {
    auto* fu = ve::FileUtils::getInstance();
    fu->setSearchPaths({"NoSuchFolder"});
    EXPECT_STREQ(CommonFunction::getChineseStringByKey("wan"), "");
    fu->setSearchPaths({"GameConfig"});
    EXPECT_STRNE(CommonFunction::getChineseStringByKey("wan"), "");
}

// Every key the game looks up, with the number of printf integers its text must hold.
TEST_F(CommonFunctionTest, StringTablesHoldEveryKeyWithItsPlaceholders) {
    const std::map<std::string, int> chinese = {
        {"wan", 0},
        {"yi", 0},
        {"netlinkfail", 0},
        {"wangluochaoshi", 0},
        {"zhengzaixiazai", 0},
        {"CDWaitRemainDay", 1},
        {"CDWaitRemainHoursAndMin", 2},
        {"CDWaitRemainMinAndSec", 2},
        {"CDWaitRemainSec", 1},
        {"jiasu", 0},
        {"jiasuneedzuan", 1},
        {"jimiaohoucolse", 1},
        {"zhuangshi", 0},
        {"fagnwushengji", 0},
        {"kaishiyouxi", 0},
        {"dangqianjiushi", 0},
        {"fangwudaodawuji", 0},
        {"playscenemeng1", 0},
        {"playscenemeng2", 0},
        {"playscenemeng3", 0},
        {"starttitle", 0},
        {"startconf", 0},
        {"jieshouchengfa", 0},
        {"videoxiazaitishi1", 0},
        {"videoxiazaitishi2", 0},
        {"videoxiazaitishi3", 0},
        {"unlockrequest", 0},
        {"videounlock", 0},
        {"rank_myrank", 1},
        {"friendStatus1", 0},
        {"friendStatus2", 0},
        {"friendStatus3", 0},
        {"delfriendtishi1", 0},
        {"delfriendtishi2", 0},
        {"delfriendtishi3", 0},
        {"friendtishi1", 0},
        {"friendtishi2", 0},
        {"shopName1", 0},
        {"shopName2", 0},
        {"jichang", 0},
        {"feijisatus03", 0},
        {"feijisatus04", 0},
        {"feijisatus05", 0},
        {"feijisatus02", 0},
        {"feijisatus06", 0},
        {"feijisatus07", 0},
        {"goumaititle", 0},
        {"goumaichenggong", 0},
        {"usetitle", 0},
        {"usechenggong", 0},
        {"confirm", 0},
        {"tuige", 0},
        {"changeuserinfosuc", 0},
    };
    // A map silently drops a repeated key, so a duplicate in the list above would make the size
    // fall short. Adding a key means raising this number too.
    ASSERT_EQ(chinese.size(), 53u);
    const std::map<std::string, int> game = {
        {"matchNotice0", 0}, {"winLabel", 0}, {"eatLabel", 0}, {"touchLabel", 0}, {"cancelLabel", 0},
    };
    const std::map<std::string, int> errors = {
        {"KRV_ERROR_3001", 0},
        {"KRV_ERROR_2803", 0},
        {"KRV_ERROR_2804", 0},
    };
    // Matches a % with optional flags and width, followed by d, i or a second %. "%02d" and "%%"
    // match and are removed below; "%s" and "%ld" do not match and keep their %.
    const std::regex onlyIntegers("%[-+ 0#]*[0-9]*(d|i|%)");
    for (const auto& [table, keys] : {std::pair{"Chinese.plist", chinese}, std::pair{"game.plist", game},
                                      std::pair{"ErrorCode.plist", errors}}) {
        for (const auto& [key, placeholders] : keys) {
            const std::string text = CommonFunction::getStringFromTable(table, key.c_str());
            EXPECT_FALSE(text.empty()) << table << " " << key;
            EXPECT_EQ(countPlaceholders(text), placeholders) << table << " " << key << ": " << text;
            // Only integer conversions: every caller passes ints.
            std::string rest = std::regex_replace(text, onlyIntegers, "");
            // The placeholder count cannot tell %s from %d, so this second check is needed: a %
            // that survives the removal belongs to some other conversion, and passing an int to
            // that would be undefined behaviour.
            EXPECT_EQ(rest.find('%'), std::string::npos) << table << " " << key << ": " << text;
        }
    }
    // Every refusal the development server can answer with has its own text, so
    // the player never reads a bare key.
    std::ifstream serverKeys(VESMORA_SOURCE_DIR "/server/src/ErrorKeys.h");
    // An unreadable header would give an empty source, and the loop below would then have nothing
    // to check.
    ASSERT_TRUE(serverKeys.good());
    const std::string source((std::istreambuf_iterator<char>(serverKeys)), {});
    const std::regex serverKey("KRV_ERROR_[0-9]+");
    size_t refusals = 0;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), serverKey); it != std::sregex_iterator(); ++it) {
        ++refusals;
        EXPECT_STRNE(CommonFunction::getStringFromTable("ErrorCode.plist", it->str().c_str()), "") << it->str();
    }
    // Counts matches, so a key written twice in the header counts twice. The lower bound keeps the
    // loop from passing on a header in which the pattern finds few keys or none.
    EXPECT_GE(refusals, 40u);
    // Every text of the error table is plain (shown as it is, never a format).
    ve::ValueMap all;
    ASSERT_TRUE(ve::PropertyList::readFile("ErrorCode.plist", all));
    for (const auto& [key, value] : all) {
        EXPECT_TRUE(value.isString()) << key;
        EXPECT_EQ(value.asString().find('%'), std::string::npos) << key;
    }
}

namespace {

ve::Node* sized(float x, float y, float w, float h) {
    ve::Node* n = ve::Node::create();
    n->setPosition(x, y);
    n->setContentSize(ve::Size(w, h));
    return n;
}

}  // namespace

// The rectangle is centred on the node's position with its edges included: position (100, 100) and
// size 40 by 20 cover x from 80 to 120 and y from 90 to 110. Position and size lose their
// fractions, but the tested point keeps its own, so 120.5 is outside. Without the truncation,
// 100.9 + 20.45 would reach 121.35 and wrongly take in the point at 121.
TEST(CommonFunctionHitTest, IntegerRectangleWithTheEdgesIn) {
    struct Case {
        ve::Vec2 pos;
        ve::Size size;
        ve::Vec2 p;
        bool hit;
    };
    const Case cases[] = {
        {{100, 100}, {40, 20}, {80, 90}, true},              // corner
        {{100, 100}, {40, 20}, {120, 110}, true},            // opposite corner
        {{100, 100}, {40, 20}, {120.5f, 100}, false},        // just past the right edge
        {{100, 100}, {41, 21}, {79.5f, 100}, false},         // odd size: the half is 20, not 20.5
        {{100.9f, 100.9f}, {40.9f, 20.9f}, {80, 90}, true},  // position and size truncated
        {{100.9f, 100.9f}, {40.9f, 20.9f}, {121, 100}, false},
        {{0, 0}, {0, 0}, {0, 0}, true},  // a point-sized node still holds its own point
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommonFunction::checkBounding(sized(c.pos.x, c.pos.y, c.size.width, c.size.height), c.p), c.hit)
            << c.p.x << "," << c.p.y;
    }
    EXPECT_FALSE(CommonFunction::checkBounding(nullptr, ve::Vec2(0, 0)));
    // The nodes made by sized() are never given a parent, so the pool is drained here, once no
    // case needs them.
    ve::AutoreleasePool::getInstance()->drain();
}

TEST_F(CommonFunctionTest, ChangeGoldTakes64BitAmountsAndUpdatesTheShownFigure) {
    ve::Director::getInstance()->reset();
    CDataManager::getInstance()->reset();
    stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();

    // No scene: only the store changes.
    user->ScoreValue = 10;
    // The balance is not held at zero: 10 - 20 leaves -10.
    CommonFunction::changeGold(-20);
    EXPECT_EQ(user->ScoreValue, -10);

    // The figure sits on a layer of the running scene, not on the scene itself.
    ve::Scene* scene = ve::Scene::create();
    ve::Node* layer = ve::Node::create();
    scene->addChild(layer);
    CCoinLabel* gold = CCoinLabel::create(0, 20);
    // changeGold is handed no label, so this tag is what lets the figure be found. Putting the
    // label one level down shows that the search goes deeper than the scene's direct children.
    layer->addChild(gold, 0, CommonFunction::kGoldLabelTag);
    ve::Director::getInstance()->runWithScene(scene);
    ve::Director::getInstance()->step(1.0f / 60);

    struct Step {
        int64_t delta;
        int64_t total;
    };
    user->ScoreValue = 1'000'000'000;
    // Each total builds on the one before, so the order matters: 1,000,000,000 + 3,000,000,000 =
    // 4,000,000,000, then -1,000,000,000, then 0. The amounts exceed the 32-bit limit of
    // 2,147,483,647, so narrowing anywhere between the call, the store and the label would show.
    for (const Step& s : {Step{3'000'000'000, 4'000'000'000}, Step{-5'000'000'000, -1'000'000'000},
                          Step{+1'000'000'000, 0}}) {
        CommonFunction::changeGold(s.delta);
        EXPECT_EQ(user->ScoreValue, s.total) << s.delta;
        // No frame is stepped between the call and this check, so the label's value has to be set
        // by changeGold itself.
        EXPECT_EQ(gold->getValue(), s.total) << s.delta;
    }
    // After this, scene, layer, gold and user must not be used any more.
    ve::Director::getInstance()->reset();
    CDataManager::getInstance()->reset();
}
