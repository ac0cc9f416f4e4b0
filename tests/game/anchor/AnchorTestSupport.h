/*
 * Provides a self-contained gtest fixture for anchor screens, with helpers that stage a node, step
 * time, touch the screen and answer network requests. SetUp resets the game's singletons, moves
 * all writing into a temporary folder and plugs in a scripted transport, a quiet feedback and a
 * recording host; TearDown takes them out again before the fixture's members die. A test usually
 * stages a layer, answers its requests by index, sends taps or swipes, then reads the recorded
 * sounds, videos, box texts and log lines. Each input helper ends with a frame so that its effects
 * can be checked at once.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../GameResourceScope.h"
#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/INetFeedback.h"
#include "ui/CommonFunction.h"

namespace anchortest {

// Plain nodes for the mask and the error box; the box keeps its text.
class QuietFeedback : public INetFeedback {
public:
    ve::Node* createWaitMask() override {
        ve::Node* n = ve::Node::create();
        n->setName("mask");
        return n;
    }
    // The callback and the flag are ignored, so a box made here can't be confirmed; tests look at
    // its text in boxes, which keeps them in the order shown.
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>&, bool) override {
        boxes.push_back(text);
        ve::Node* n = ve::Node::create();
        n->setName("box");
        return n;
    }
    std::vector<std::string> boxes;
};

// Remembers what the game asked the host to play.
class RecordingHost : public ve::HostBridge {
public:
    // The list is borrowed and must outlive the host. AnchorFixture passes its own member and
    // removes the host in TearDown.
    explicit RecordingHost(std::vector<std::string>* played) : played_(played) {}
    void playVideo(const std::string& path) override { played_->push_back(path); }
    std::string getDeviceId() override { return "test-device"; }

private:
    std::vector<std::string>* played_;
};

// The body is pasted in unquoted, so it must be valid JSON itself: ok("[]") gives
// {"MegSte":10000,"MegBody":[]}.
inline std::string ok(const std::string& body) { return R"({"MegSte":10000,"MegBody":)" + body + "}"; }

// A stage over the real resources, a scripted server, silent audio, a
// throw-away writable folder and settings file, and the test clock.
class AnchorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        // These singletons live as long as the process, so each test has to clear what the one
        // before it left.
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Audio::getInstance()->setBackend(nullptr);

        // mkdtemp writes the final name over the X characters, so this must be a modifiable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vesmora-anchor-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        writable_ = tmpl;
        resources_.enter();
        auto* fu = ve::FileUtils::getInstance();
        // Read before it is replaced, so that TearDown can put the former path back for other
        // fixtures in the same process.
        savedWritable_ = fu->getWritablePath();
        fu->setWritablePath(writable_ + "/");
        ve::Settings::getInstance()->setFilePath(writable_ + "/settings.plist");
        CommonFunction::clearTableCache();

        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->setFeedback(&feedback);
        ve::HostBridge::setInstance(std::make_unique<RecordingHost>(&played));

        CDataManager* d = CDataManager::getInstance();
        d->getUserInfoData()->UserID = 1001;
        d->getUserInfoData()->DiamondsValue = 100;
        d->getGameConfigData()->set(3, 5);
        d->getGameConfigData()->set(14, 2);
        // The observer captures this, so TearDown removes it first; a log line after the fixture's
        // end would otherwise write into a dead object.
        logId_ = ve::Log::addObserver([this](const std::string& line) { logLines.push_back(line); });
    }

    void TearDown() override {
        ve::Log::removeObserver(logId_);
        // Steps a few frames while the transport and the feedback are still plugged in, so work
        // left over from the test meets them and not null.
        frames(3);
        ve::Director::getInstance()->reset();
        // The feedback is a member of this fixture handed over as a plain pointer, so it is
        // unhooked before the member is destroyed.
        CHttpManager::getInstance()->setFeedback(nullptr);
        ve::HttpClient::getInstance()->setTransport(nullptr);
        ve::HostBridge::setInstance(nullptr);
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        resources_.restore();
        ve::FileUtils::getInstance()->setWritablePath(savedWritable_);
        ve::Settings::getInstance()->setFilePath("");
        CommonFunction::clearTableCache();
        // With an error code the removal doesn't throw, so a folder that can't be deleted won't
        // fail the test.
        std::error_code ec;
        std::filesystem::remove_all(writable_, ec);
    }

    // Puts the node in a new running scene and lets it enter the stage.
    ve::Scene* stage(ve::Node* node, enSceneId id) {
        ve::Scene* s = ve::Scene::create();
        s->addChild(node);
        CSceneManager::getInstance()->setCurSceneAndReplace(s, id);
        frames(1);
        return s;
    }
    void frames(int n) {
        // Every step is a sixtieth of a second, so frames(60) moves the clock by one second.
        for (int i = 0; i < n; ++i) ve::Director::getInstance()->step(1.0f / 60);
    }
    void advance(float seconds) { ve::Director::getInstance()->advance(seconds); }

    // The server answers request k with this "MegBody"; delivered within two frames.
    void answer(size_t k, const std::string& body) {
        // Requests are numbered from 0 in the order they were sent on the current transport.
        transport->answer(k, ve::ScriptedHttpTransport::Answer::ok(ok(body)));
        frames(2);
    }
    void answerError(size_t k, const std::string& key) {
        transport->answer(k, ve::ScriptedHttpTransport::Answer::ok(R"({"MegSte":10001,"ReturnKey":")" + key + "\"}"));
        frames(2);
    }
    // The JSON request k carried.
    Json::Value sent(size_t k) {
        ve::HttpTransferSpec transfer = transport->request(k);
        std::string body(transfer.body.begin(), transfer.body.end());
        const std::string prefix = "jsonstr=";
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // the prefix. It is an EXPECT because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(body.rfind(prefix, 0), 0u) << body;
        Json::Value v;
        Json::Reader reader;
        EXPECT_TRUE(reader.parse(body.substr(prefix.size()), v)) << body;
        return v;
    }

    static ve::Vec2 centreOf(ve::Node* n) {
        // Half the content size is the middle in the node's own space, whatever its anchor point:
        // a 100 by 40 node gives (50, 20) before the conversion.
        const ve::Size& s = n->getContentSize();
        return n->convertToWorldSpace(ve::Vec2(s.width / 2, s.height / 2));
    }
    void tap(const ve::Vec2& p) {
        ve::Director::getInstance()->tap(p);
        frames(1);
    }
    void tap(ve::Node* n) {
        // A fatal failure only leaves this helper; the calling test carries on after it.
        ASSERT_NE(n, nullptr);
        tap(centreOf(n));
    }
    void swipe(const ve::Vec2& from, const ve::Vec2& to) {
        ve::Director* d = ve::Director::getInstance();
        // The extra move halfway makes it look like a drag: from (400, 500) to (200, 500) it
        // passes (300, 500).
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
        // Compares texture and rectangle, not the frame objects, so two objects for the same
        // picture are equal. A missing sprite or an unknown frame gives false.
        return want && got && want->getTexture() == got->getTexture() && want->getRect() == got->getRect();
    }
    ve::RecordingAudioBackend* audio() {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }
    bool playedEffect(const std::string& file) {
        for (const auto& c : audio()->calls())
            if (c.file == file) return true;
        return false;
    }
    ve::Node* runningScene() { return ve::Director::getInstance()->getRunningScene(); }
    std::string writableFile(const std::string& name) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(writable_ + "/" + name) << "video";
        return writable_ + "/" + name;
    }

    std::shared_ptr<ve::ScriptedHttpTransport> transport;
    QuietFeedback feedback;
    std::vector<std::string> played;
    std::vector<std::string> logLines;
    std::string writable_;

private:
    gametest::GameResourceScope resources_;
    std::string savedWritable_;
    int logId_ = 0;
};

}  // namespace anchortest
