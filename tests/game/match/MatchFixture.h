#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../GameStage.h"
#include "anchor/SetMultiplerLayer.h"
#include "engine/core/MenuItemSprite.h"
#include "mahjong/Card.h"
#include "mahjong/Controller.h"
#include "mahjong/GameOverLayer.h"
#include "mahjong/MatchLayer.h"
#include "mahjong/PlayerOperateLayer.h"
#include "net/enGameConfigId.h"

namespace matchtest {

inline std::string okAnswer(const std::string& body = "{}") { return gametest::ok(body); }
inline std::string errorAnswer(const std::string& key) { return gametest::error(key); }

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
class MatchFixture : public gametest::GameStage {
protected:
    static constexpr int64_t kStartMicros = 1'750'000'000'000'000;

    MatchFixture() { clockStartMicros = kStartMicros; }

    void SetUp() override {
        GameStage::SetUp();
        ve::Settings::getInstance()->setBool(MatchLayer::kGuidedKey, true);
        // A fresh "setting.plist" here: match sounds on, whatever an earlier test left.
        Controller::sharedController()->loadSettings();

        stUserInfoData* user = CDataManager::getInstance()->getUserInfoData();
        user->UserID = 1001;
        user->NickName = "Tester";
        user->ScoreValue = 100000;
        user->PerVitaltNumber = 10;
        *CDataManager::getInstance()->getCurHourseBet() = 500;
        CDataManager::getInstance()->getGameConfigData()->set(CONFIG_BET_UNIT, 250);
        CDataManager::getInstance()->getGameConfigData()->set(CONFIG_POWER_COST, 2);
        CDataManager::getInstance()->getGameConfigData()->set(CONFIG_WIN_INTIMACY, 30);   // slot 5
        CDataManager::getInstance()->getGameConfigData()->set(CONFIG_LOSS_INTIMACY, 10);  // slot 6
        MatchLayer::matchResult = 2;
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

    void tapButton(int tag) {
        ASSERT_NE(match->getOperateLayer(), nullptr);
        ve::Node* b = match->getOperateLayer()->getButton(tag);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible());
        ve::Director::getInstance()->tap(b->getPosition());
    }
    // Match lines are whole lines.
    bool logged(const std::string& line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    size_t countLogged(const std::string& line) const { return std::count(logLines.begin(), logLines.end(), line); }

    MatchLayer* match = nullptr;
};

}  // namespace matchtest
