#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../GameResourceScope.h"
#include "anchor/SetMultiplerLayer.h"
#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/MenuItemSprite.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"
#include "mahjong/GameOverLayer.h"
#include "mahjong/MatchLayer.h"
#include "mahjong/PlayerOperateLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/INetFeedback.h"
#include "ui/CommonFunction.h"

namespace matchtest {

// Plain nodes stand in for the shell's mask and error box.
class FakeFeedback : public INetFeedback {
public:
    ve::Node* createWaitMask() override { return ve::Node::create(); }
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>&, bool) override {
        boxes.push_back(text);
        return ve::Node::create();
    }
    std::vector<std::string> boxes;
};

inline std::string okAnswer(const std::string& body = "{}") { return R"({"MegSte":10000,"MegBody":)" + body + "}"; }
inline std::string errorAnswer(const std::string& key) {
    return R"({"MegSte":10001,"ReturnKey":")" + key + "\"}";
}

// A wall that starts with the given tile numbers and goes on with the other
// copies in a fixed order, so no number appears more than four times; 0 after
// 54 draws, as the real wall.
class StackedWall {
public:
    explicit StackedWall(std::vector<unsigned> first) : tiles_(std::move(first)) {
        int left[35];
        std::fill(left, left + 35, 4);
        for (unsigned n : tiles_) --left[n];
        for (int round = 0; round < 4; ++round)
            for (unsigned n = 34; n >= 1; --n)
                if (left[n] > 0) {
                    tiles_.push_back(n);
                    --left[n];
                }
    }
    unsigned next() { return pos_ < 54 && pos_ < tiles_.size() ? tiles_[pos_++] : 0; }
    size_t drawn() const { return pos_; }

private:
    std::vector<unsigned> tiles_;
    size_t pos_ = 0;
};

// The deal order: three to the opponent, three to the player, twice; then two and one.
inline std::vector<unsigned> dealOrder(const std::vector<unsigned>& npc8, const std::vector<unsigned>& player7,
                                       const std::vector<unsigned>& draws = {}) {
    std::vector<unsigned> out = {npc8[0], npc8[1], npc8[2], player7[0], player7[1], player7[2],
                                 npc8[3], npc8[4], npc8[5], player7[3], player7[4], player7[5],
                                 npc8[6], npc8[7], player7[6]};
    out.insert(out.end(), draws.begin(), draws.end());
    return out;
}

inline std::vector<unsigned> numbers(const std::vector<Card*>& cards) {
    std::vector<unsigned> out;
    for (const Card* c : cards) out.push_back(c->getIndex() + 1);
    return out;
}

// A match scene over the real resources, test clock, silent audio, a scripted
// server and a private writable folder.
class MatchFixture : public ::testing::Test {
protected:
    static constexpr int64_t kStartMicros = 1'750'000'000'000'000;
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override { setUpAt(kStartMicros); }

    void setUpAt(int64_t startMicros) {
        ve::Clock::useTestClock(true, startMicros);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Audio::getInstance()->setBackend(nullptr);
        resources_.enter();
        auto* fu = ve::FileUtils::getInstance();
        savedWritable_ = fu->getWritablePath();
        dir_ = std::filesystem::temp_directory_path() /
               ("vesmora_match_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        fu->setWritablePath(dir_.string() + "/");
        ve::Settings::getInstance()->setFilePath((dir_ / "settings.plist").string());
        ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, true);
        // A fresh "setting.plist" here: match sounds on, whatever an earlier test left.
        Controller::sharedController()->loadSettings();
        CommonFunction::clearTableCache();
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->setFeedback(&feedback);
        logId_ = ve::Log::addObserver([this](const std::string& line) { logs.push_back(line); });

        stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
        user->UserID = 1001;
        user->NickName = "Tester";
        user->ScoreValue = 100000;
        user->PerVitaltNumber = 10;
        *CDataManager::getInstance()->getCurHourseBet() = 500;
        CDataManager::getInstance()->getGameConfigData()->set(12, 250);  // bet unit
        CDataManager::getInstance()->getGameConfigData()->set(10, 2);    // power per match
        CDataManager::getInstance()->getGameConfigData()->set(11, 30);   // slot 5: win intimacy
        CDataManager::getInstance()->getGameConfigData()->set(13, 10);   // slot 6: loss intimacy
        MatchLayer::matchResult = 2;
    }

    void TearDown() override {
        ve::Log::removeObserver(logId_);
        frames(2);
        ve::Director::getInstance()->reset();
        CHttpManager::getInstance()->setFeedback(nullptr);
        ve::HttpClient::getInstance()->setTransport(nullptr);
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Settings::getInstance()->setFilePath("");
        resources_.restore();
        ve::FileUtils::getInstance()->setWritablePath(savedWritable_);
        CommonFunction::clearTableCache();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The match scene as the gallery builds it, with the entry dialog up.
    MatchLayer* enterMatch(unsigned anchorId, StackedWall* wall = nullptr) {
        ve::Scene* scene = ve::Scene::create();
        match = MatchLayer::create(anchorId);
        if (wall) match->setCardSource([wall] { return wall->next(); });
        scene->addChild(match);
        CSceneManager::getInstance()->setCurSceneAndReplace(scene, SCENE_MATCH);
        frame();
        return match;
    }

    SetMultiplerLayer* entryDialog() const {
        for (ve::Node* c : match->getChildren())
            if (auto* e = dynamic_cast<SetMultiplerLayer*>(c)) return e;
        return nullptr;
    }

    // Past the entry dialog (as if the power had been paid) and through the deal.
    MatchLayer* startDealt(unsigned anchorId, StackedWall* wall = nullptr) {
        enterMatch(anchorId, wall);
        if (SetMultiplerLayer* e = entryDialog()) e->removeFromParent();
        match->gameStart();
        advance(2.05f);
        return match;
    }

    GameOverLayer* gameOverLayer() const {
        for (ve::Node* c : match->getChildren())
            if (auto* g = dynamic_cast<GameOverLayer*>(c)) return g;
        return nullptr;
    }

    void frame() { ve::Director::getInstance()->step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void advance(float seconds) { ve::Director::getInstance()->advance(seconds, kFrame); }
    void tap(float x, float y) { ve::Director::getInstance()->tap(ve::Vec2(x, y)); }
    void tapButton(int tag) {
        ASSERT_NE(match->getOperateLayer(), nullptr);
        ve::Node* b = match->getOperateLayer()->getButton(tag);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible());
        ve::Director::getInstance()->tap(b->getPosition());
    }
    bool logged(const std::string& line) const {
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    size_t countLogged(const std::string& line) const { return std::count(logs.begin(), logs.end(), line); }
    ve::RecordingAudioBackend* audio() const {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }

    MatchLayer* match = nullptr;
    std::shared_ptr<ve::ScriptedHttpTransport> transport;
    FakeFeedback feedback;
    std::vector<std::string> logs;

private:
    std::filesystem::path dir_;
    gametest::GameResourceScope resources_;
    std::string savedWritable_;
    int logId_ = 0;
};

}  // namespace matchtest
