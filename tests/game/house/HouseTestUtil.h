/*
 * Provides a self-contained HouseTest that prepares the engine singletons itself, together with
 * helpers that write house replies and read request bodies. SetUp resets the shared state, points
 * the settings at a file of the test's own and installs a scripted transport; TearDown undoes
 * this, so nothing leaks into the next test. In between, a test triggers requests, answers them by
 * message id and steps frames so the replies take effect. The names match those in HouseFixture.h,
 * so one source file can include only one of the two.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <json/reader.h>

#include "../GameResourceScope.h"
#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "house/CMainLayer.h"
#include "house/CNbGuideLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/INetFeedback.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

namespace housetest {

// The mask is a plain node (so it blocks nothing in tests); error boxes are real.
class Feedback : public INetFeedback {
public:
    ve::Node* createWaitMask() override { return ve::Node::create(); }
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons) override {
        // The text is kept apart from the box, so a test can still check it after the box has
        // closed.
        errors.push_back(text);
        return CMessageBox::create("", text, confirm.getTarget(), confirm, {}, twoButtons);
    }
    std::vector<std::string> errors;
};

// Fields with defaults describe an idle level 1 house, so a test names only what matters to it, in
// the order of declaration.
struct HouseRow {
    int roomId;
    int slot;
    int level = 1;
    int type = 1;
    int beginTime = 0;
    int serverTime = 0;
    int limitMoney = 500;
    int roomProfit = 7;
    int operationType = 0;
    int operationEndTime = 0;
    long long operMoney = 2000;
    int pool = 1;
    int magnification = 2;
};

inline std::string houseJson(const HouseRow& h) {
    // Large enough for the fixed keys with the widest value in every field. If keys are added,
    // check the size again, as snprintf would cut the text short and leave broken JSON.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"RoomId":%d,"RoomUnlockLevelId":%d,"RoomLevelNumber":%d,"RoomTypeNumber":%d,"BeginTime":%d,)"
                  R"("ServerTime":%d,"LimitMoney":%d,"RoomProfit":%d,"OperationType":%d,"OperationEndTime":%d,)"
                  R"("OperMoney":%lld,"PoolOfMoneyState":%d,"IndexMagnification":%d,"RoomName":"r"})",
                  h.roomId, h.slot, h.level, h.type, h.beginTime, h.serverTime, h.limitMoney, h.roomProfit,
                  h.operationType, h.operationEndTime, h.operMoney, h.pool, h.magnification);
    return buf;
}

inline std::string houseList(const std::vector<HouseRow>& rows) {
    std::string s = "[";
    // The comma goes before every row but the first, so no rows give a plain "[]".
    for (size_t i = 0; i < rows.size(); ++i) s += (i ? "," : "") + houseJson(rows[i]);
    return s + "]";
}

// The body is inserted as it is, without quotes or escaping, so it must already be valid JSON.
inline std::string ok(const std::string& body) { return R"({"MegSte":10000,"MegBody":)" + body + "}"; }

inline Json::Value parseBody(const ve::HttpTransferSpec& transfer) {
    std::string body(transfer.body.begin(), transfer.body.end());
    const std::string prefix = "jsonstr=";
    Json::Value v;
    // rfind with position 0 can match only at the very start, so it works as a starts-with test. A
    // body beginning with "jsonstr=" is parsed from its ninth character, any other from its first.
    Json::Reader().parse(body.substr(body.rfind(prefix, 0) == 0 ? prefix.size() : 0), v);
    return v;
}

constexpr int kUser = 1001;
constexpr int kInterval = 3600;
constexpr int kPowerCap = 30;
constexpr int kBetUnit = 100;

// A headless main map over the real resources, a scripted server and a fresh settings file.
class HouseTest : public ::testing::Test {
protected:
    // The engine objects are singletons that outlive a test, so they are reset before anything is
    // put into them. The player and config values come last, after the data manager's reset.
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Audio::getInstance()->setBackend(nullptr);
        resources_.enter();

        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name are both part of the file name, so tests running at the same time
        // don't share settings. Removing the file first clears what an aborted run may have left.
        settingsFile_ = std::string(VESMORA_BINARY_DIR) + "/house-settings-" + info->test_suite_name() + "-" +
                        info->name() + ".plist";
        std::remove(settingsFile_.c_str());
        ve::Settings::getInstance()->setFilePath(settingsFile_);

        // Shared with the HTTP client; the fixture keeps its own pointer to look at requests and
        // answer them.
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->setFeedback(&feedback);
        // The observer captures this, so it has to be removed before the fixture goes away; logId_
        // is kept for that.
        logId_ = ve::Log::addObserver([this](const std::string& line) { logLines.push_back(line); });

        stUserInfoData* user = store()->getUserInfoData();
        user->UserID = kUser;
        user->ScoreValue = 100000;
        user->DiamondsValue = 50;
        user->PerVitaltNumber = 12;
        user->NickName = "Mo";
        user->PlaneImg = "fj2_1.png";
        store()->getGameConfigData()->set(2, kInterval);
        store()->getGameConfigData()->set(4, kPowerCap);
        store()->getGameConfigData()->set(12, kBetUnit);
    }

    // The log observer goes first, so the closing frames add no lines. Feedback is detached here
    // because the manager holds a plain pointer to a member that dies with the fixture. The
    // settings move to another path before their file is deleted, and the resource scope is
    // restored last.
    void TearDown() override {
        ve::Log::removeObserver(logId_);
        frames(2);
        ve::Director::getInstance()->reset();
        CHttpManager::getInstance()->setFeedback(nullptr);
        ve::HttpClient::getInstance()->setTransport(nullptr);
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Settings::getInstance()->setFilePath("");
        std::remove(settingsFile_.c_str());
        resources_.restore();
    }

    static CDataManager* store() { return CDataManager::getInstance(); }
    static ve::Director* director() { return ve::Director::getInstance(); }
    void frames(int n) {
        // Fixed steps of 1/60 s, so frames(2) moves game time on by about 0.033 s whatever the
        // speed of the machine.
        for (int i = 0; i < n; ++i) director()->step(1.0f / 60);
    }
    ve::RecordingAudioBackend* audio() {
        // The cast is unchecked: call this only while the installed backend is a
        // RecordingAudioBackend.
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }
    // Writes the flags for the current UserID; a test that changes the user afterwards has to call
    // it again.
    static void allGuidesDone() {
        for (GuideStep s : {GUIDE_STEP_BUILD_HOURSE, GUIDE_STEP_OPEN_MENU, GUIDE_STEP_START_GAME, GUIDE_STEP_START_MATCH})
            CNbGuideLayer::setStepGuided(s);
    }

    // Requests sent so far with this message id.
    std::vector<size_t> requestsWithId(int id) const {
        // Collects positions in the transport's request list, oldest first, by comparing the tag
        // with the id written as decimal text.
        std::vector<size_t> out;
        for (size_t k = 0; k < transport->requestCount(); ++k)
            if (transport->request(k).tag == std::to_string(id)) out.push_back(k);
        return out;
    }
    // The last request of this id (fails the test when none).
    size_t lastRequest(int id) const {
        std::vector<size_t> all = requestsWithId(id);
        EXPECT_FALSE(all.empty()) << "no request " << id;
        // EXPECT_FALSE records a failure but doesn't leave the function, so a value is still
        // needed; the 0 is only a filler.
        return all.empty() ? 0 : all.back();
    }
    // Pass the bare payload, as ok() adds the success wrapper. The two frames afterwards give the
    // reply time to be delivered and acted on. For a failure reply, use the transport directly.
    void answer(int id, const std::string& body) {
        transport->answer(lastRequest(id), ve::ScriptedHttpTransport::Answer::ok(ok(body)));
        frames(2);
    }

    // The main scene through the scene manager, with the house list answered.
    CMainLayer* openMainMap(const std::vector<HouseRow>& houses, int nextSlot = -1, double price = 1500) {
        // The offer is filled in before the scene starts. With no nextSlot it is one past the
        // number of houses, so an empty list offers slot 1.
        stBuildHourseInfo* offer = store()->getBuildHourseInfo();
        offer->RoomUnlockLevelId = nextSlot > 0 ? nextSlot : static_cast<int>(houses.size()) + 1;
        offer->UnlockMoney = price;
        CSceneManager::getInstance()->runMainScene();
        frames(1);
        main = findMain();
        if (main) answer(4, houseList(houses));
        return main;
    }
    static CMainLayer* findMain() {
        ve::Scene* s = director()->getRunningScene();
        if (!s) return nullptr;
        for (ve::Node* c : s->getChildren())
            if (auto* m = dynamic_cast<CMainLayer*>(c)) return m;
        return nullptr;
    }
    void tap(float x, float y) { director()->tap(ve::Vec2(x, y)); }
    // A single move straight to the end point, with no frame between the three events.
    void drag(ve::Vec2 from, ve::Vec2 to) {
        director()->touchBegin(from);
        director()->touchMove(to);
        director()->touchEnd(to);
    }
    // Matches any part of a line, among the lines logged since SetUp.
    bool logged(const std::string& needle) const {
        for (const std::string& l : logLines)
            if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    // Tests the dynamic type, so subclasses of T are included; grandchildren are not.
    template <class T>
    static std::vector<T*> childrenOf(ve::Node* parent) {
        std::vector<T*> out;
        if (!parent) return out;
        for (ve::Node* c : parent->getChildren())
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }

    std::shared_ptr<ve::ScriptedHttpTransport> transport;
    Feedback feedback;
    std::vector<std::string> logLines;
    CMainLayer* main = nullptr;

private:
    // Entered in SetUp and restored in TearDown; the two calls belong together.
    gametest::GameResourceScope resources_;
    std::string settingsFile_;
    int logId_ = 0;
};

}  // namespace housetest
