#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../GameStage.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "net/enGameConfigId.h"

namespace anchortest {

// Remembers what the game asked the host to play.
class RecordingHost : public ve::HostBridge {
public:
    explicit RecordingHost(std::vector<std::string>* played) : played_(played) {}
    void playVideo(const std::string& path) override { played_->push_back(path); }
    std::string getDeviceId() override { return "test-device"; }

private:
    std::vector<std::string>* played_;
};

using gametest::ok;

// A stage over the real resources, a scripted server, silent audio, a
// throw-away writable folder and settings file, and the test clock.
class AnchorFixture : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        ve::HostBridge::setInstance(std::make_unique<RecordingHost>(&played));
        CDataManager* d = CDataManager::getInstance();
        d->getUserInfoData()->UserID = 1001;
        d->getUserInfoData()->DiamondsValue = 100;
        d->getGameConfigData()->set(CONFIG_REROLL_PRICE, 5);
        d->getGameConfigData()->set(CONFIG_UNLOCK_PRICE, 2);
    }

    // Puts the node in a new running scene and lets it enter the stage.
    ve::Scene* stage(ve::Node* node, enSceneId id) {
        ve::Scene* s = ve::Scene::create();
        s->addChild(node);
        CSceneManager::getInstance()->setCurSceneAndReplace(s, id);
        frames(1);
        return s;
    }
    // The server answers request k with this "MegBody"; delivered within two frames.
    void answer(size_t k, const std::string& body) {
        transport->answer(k, ve::ScriptedHttpTransport::Answer::ok(ok(body)));
        frames(2);
    }
    void answerError(size_t k, const std::string& key) {
        transport->answer(k, ve::ScriptedHttpTransport::Answer::ok(gametest::error(key)));
        frames(2);
    }

    static ve::Vec2 centreOf(ve::Node* n) {
        const ve::Size& s = n->getContentSize();
        return n->convertToWorldSpace(ve::Vec2(s.width / 2, s.height / 2));
    }
    void tap(const ve::Vec2& p) {
        ve::Director::getInstance()->tap(p);
        frames(1);
    }
    void tap(ve::Node* n) {
        ASSERT_NE(n, nullptr);
        tap(centreOf(n));
    }
    void swipe(const ve::Vec2& from, const ve::Vec2& to) {
        ve::Director* d = ve::Director::getInstance();
        d->touchBegin(from);
        d->touchMove(ve::Vec2((from.x + to.x) / 2, (from.y + to.y) / 2));
        d->touchMove(to);
        d->touchEnd(to);
        frames(1);
    }
    // The sprite shows that frame of a loaded sheet.
    static bool showsFrame(ve::Sprite* s, const char* frame) {
        ve::SpriteFrame* want = ve::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
        ve::SpriteFrame* got = s ? s->getDisplayFrame() : nullptr;
        return want && got && want->getTexture() == got->getTexture() && want->getRect() == got->getRect();
    }
    bool playedEffect(const std::string& file) {
        for (const auto& c : audio()->calls())
            if (c.file == file) return true;
        return false;
    }
    ve::Node* runningScene() { return ve::Director::getInstance()->getRunningScene(); }
    std::string writableFile(const std::string& name) {
        std::ofstream(writable / name) << "video";
        return (writable / name).string();
    }

    std::vector<std::string> played;
};

}  // namespace anchortest
