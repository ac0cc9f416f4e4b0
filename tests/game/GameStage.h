#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameResourceScope.h"
#include "app/CSceneManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/PropertyList.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "engine/render/TextureCache.h"
#include "mahjong/Controller.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/INetFeedback.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

namespace gametest {

using Answer = ve::ScriptedHttpTransport::Answer;

// The server's envelopes: a success carrying a "MegBody", a refusal carrying a "ReturnKey".
inline std::string ok(const std::string& body = "{}") { return R"({"MegSte":10000,"MegBody":)" + body + "}"; }
inline std::string error(const std::string& key) { return R"({"MegSte":10001,"ReturnKey":")" + key + "\"}"; }

// The JSON a request carried after its "jsonstr=" prefix (the whole body when it has none).
inline Json::Value bodyJson(const ve::HttpTransferOrder& transfer) {
    const std::string body(transfer.body.begin(), transfer.body.end());
    const std::string prefix = "jsonstr=";
    Json::Value v;
    Json::Reader().parse(body.substr(body.rfind(prefix, 0) == 0 ? prefix.size() : 0), v);
    return v;
}

// The saved login lives in memory so tests never touch the device's store.
class MemoryCredentials : public ve::CredentialBackend {
public:
    explicit MemoryCredentials(std::map<std::string, std::string> v = {}) : values(std::move(v)) {}
    bool load(std::map<std::string, std::string>& out) override {
        out = values;
        return true;
    }
    bool save(const std::map<std::string, std::string>& v) override {
        values = v;
        ++saves;
        return true;
    }
    std::map<std::string, std::string> values;
    int saves = 0;
};

// The wait mask and the error box as named plain nodes (or, with realBoxes, the shell's box); the
// box texts are kept.
class StageFeedback : public INetFeedback {
public:
    ve::Node* createWaitMask() override {
        ve::Node* n = ve::Node::create();
        n->setName("mask");
        return n;
    }
    ve::Node* createMessageBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons) override {
        boxes.push_back(text);
        if (realBoxes) return CMessageBox::create("", text, confirm.getTarget(), confirm, {}, twoButtons);
        ve::Node* n = ve::Node::create();
        n->setName("box");
        return n;
    }
    bool realBoxes = false;
    std::vector<std::string> boxes;
};

// A full-screen layer under dialogs and guides that counts the touches reaching it.
class TouchCounter : public ve::Layer {
public:
    static TouchCounter* create() { return ve::createAutoreleased<TouchCounter>(); }
    bool init() override {
        if (!ve::Layer::init()) return false;
        setTouchEnabled(true);
        setTouchPriority(0);
        return true;
    }
    bool onTouchBegan(ve::Touch*) override {
        ++began;
        return true;
    }
    int began = 0;
};

// One game test's world: the test clock, a fresh director, scene manager and store, silent audio,
// the source tree's resources, a writable folder and settings file of its own, credentials in
// memory, a scripted server answering through `feedback`, and the log lines. Everything is put
// back in TearDown.
class GameStage : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60;

    void SetUp() override {
        ve::Clock::useTestClock(true, clockStartMicros);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Audio::getInstance()->setBackend(nullptr);
        ve::Audio::getInstance()->setBackgroundMusicVolume(1);
        ve::Audio::getInstance()->setEffectsVolume(1);
        resources_.enter();

        std::string tmpl = (std::filesystem::temp_directory_path() / "vesmora-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        stageDir = tmpl;
        writable = stageDir / "writable";
        std::filesystem::create_directories(writable);
        auto* fu = ve::FileUtils::getInstance();
        savedWritable_ = fu->getWritablePath();
        fu->setWritablePath(writablePath());
        ve::Settings::getInstance()->setFilePath((writable / "settings.plist").string());

        setCredentials({});
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->setFeedback(&feedback);
        // An id kept by an earlier test's failed write must not leak into this one.
        CHttpManager::getInstance()->forgetFailedWrites();
        logId_ = ve::Log::addObserver([this](const std::string& line) { logLines.push_back(line); });
    }

    void TearDown() override {
        ve::Log::removeObserver(logId_);
        frames(3);  // deliver what is still queued while the scripted server is alive
        if (matchSettingsWritten_) {
            ve::FileUtils::getInstance()->removeFile(writablePath() + "setting.plist");
            Controller::sharedController()->loadSettings();  // a fresh file: both flags on
        }
        ve::Director::getInstance()->reset();
        ve::TextureCache::getInstance()->waitForAsyncIdle(5);
        CHttpManager::getInstance()->setFeedback(nullptr);
        CHttpManager::getInstance()->forgetFailedWrites();
        ve::HttpClient::getInstance()->setTransport(nullptr);
        ve::HostBridge::setInstance(nullptr);
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::CredentialStore::getInstance()->setBackend(std::make_unique<MemoryCredentials>());
        ve::Settings::getInstance()->setFilePath("");
        resources_.restore();
        ve::FileUtils::getInstance()->setWritablePath(savedWritable_);
        ve::Audio::getInstance()->setBackgroundMusicVolume(1);
        ve::Audio::getInstance()->setEffectsVolume(1);
        ve::AutoreleasePool::getInstance()->drain();
        std::error_code ec;
        std::filesystem::remove_all(stageDir, ec);
    }

    // The network's feedback for this test instead of `feedback` (nullptr: the shell's own).
    void useFeedback(INetFeedback* f) { CHttpManager::getInstance()->setFeedback(f); }
    void setCredentials(std::map<std::string, std::string> values) {
        auto backend = std::make_unique<MemoryCredentials>(std::move(values));
        credentials = backend.get();
        ve::CredentialStore::getInstance()->setBackend(std::move(backend));
    }
    // The shared match controller reads a "setting.plist" with these flags; both go back on in TearDown.
    void useMatchSettings(const char* effect, const char* music) {
        const ve::ValueMap flags{{"effect_tag", ve::Value(effect)}, {"music_tag", ve::Value(music)}};
        ASSERT_TRUE(ve::PropertyList::writeFile(writablePath() + "setting.plist", flags));
        matchSettingsWritten_ = true;
        Controller::sharedController()->loadSettings();
    }
    // The writable folder as the file utilities hold it, with the trailing '/'.
    std::string writablePath() const { return writable.string() + "/"; }

    virtual void frame() { ve::Director::getInstance()->step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void advance(float seconds) { ve::Director::getInstance()->advance(seconds, kFrame); }
    void tap(float x, float y) { ve::Director::getInstance()->tap(ve::Vec2(x, y)); }

    // The JSON request k carried.
    Json::Value sent(size_t k) {
        const ve::HttpTransferOrder transfer = transport->request(k);
        EXPECT_EQ(std::string(transfer.body.begin(), transfer.body.end()).rfind("jsonstr=", 0), 0u);
        return bodyJson(transfer);
    }
    // Requests sent so far with this message id, in order.
    std::vector<size_t> requestsWithId(int id) const {
        std::vector<size_t> out;
        for (size_t k = 0; k < transport->requestCount(); ++k)
            if (transport->request(k).tag == std::to_string(id)) out.push_back(k);
        return out;
    }
    // The last request of this id (fails the test when none).
    size_t lastRequest(int id) const {
        std::vector<size_t> all = requestsWithId(id);
        EXPECT_FALSE(all.empty()) << "no request " << id;
        return all.empty() ? 0 : all.back();
    }
    // The "value" of the last request of this id.
    Json::Value lastValue(int id) { return sent(lastRequest(id))["value"]; }
    // Answers the last request of this id with success and `body`, then runs two frames.
    void answer(int id, const std::string& body = "{}") {
        transport->answer(lastRequest(id), ve::ScriptedHttpTransport::Answer::ok(ok(body)));
        frames(2);
    }
    bool logged(const std::string& needle) const {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }
    static ve::RecordingAudioBackend* audio() {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }
    static CDataManager* store() { return CDataManager::getInstance(); }
    static ve::Director* director() { return ve::Director::getInstance(); }

    // Set before SetUp (in the fixture's constructor) to start the clock elsewhere.
    int64_t clockStartMicros = 1'700'000'000'000'000;
    std::filesystem::path stageDir, writable;
    std::shared_ptr<ve::ScriptedHttpTransport> transport;
    StageFeedback feedback;
    MemoryCredentials* credentials = nullptr;
    std::vector<std::string> logLines;

private:
    GameResourceScope resources_;
    std::string savedWritable_;
    int logId_ = 0;
    bool matchSettingsWritten_ = false;
};

}  // namespace gametest
