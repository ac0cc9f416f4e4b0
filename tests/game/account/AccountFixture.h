#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HostBridge.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "engine/platform/ScriptedHttpTransport.h"
#include "engine/platform/Settings.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

namespace accounttest {

using Answer = ve::ScriptedHttpTransport::Answer;

inline std::string ok(const std::string& body = "{}") {
    return R"({"MegSte":10000,"MegBody":)" + body + "}";
}
inline std::string error(const std::string& key) {
    return R"({"MegSte":10001,"ReturnKey":")" + key + "\"}";
}

// The saved login lives in memory so tests never touch a real store.
class MemoryCredentials : public ve::CredentialBackend {
public:
    explicit MemoryCredentials(std::map<std::string, std::string> v = {}) : values(std::move(v)) {}
    bool load(std::map<std::string, std::string>& out) override {
        out = values;
        return true;
    }
    bool save(const std::map<std::string, std::string>& v) override {
        values = v;
        return true;
    }
    std::map<std::string, std::string> values;
};

class CountingHost : public ve::HostBridge {
public:
    explicit CountingHost(int* lookups) : lookups_(lookups) {}
    void playVideo(const std::string&) override {}
    std::string getDeviceId() override {
        ++*lookups_;
        return "device-" + std::to_string(*lookups_);
    }

private:
    int* lookups_;
};

// The real shell widgets and resources, a scripted server, a fresh writable
// folder and the shipped videos replaced by a folder of the test's own.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::Audio::getInstance()->setBackend(nullptr);
        ve::Audio::getInstance()->setBackgroundMusicVolume(1);
        ve::Audio::getInstance()->setEffectsVolume(1);

        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = std::filesystem::path(VESMORA_BINARY_DIR) / "account-tests" / name;
        std::filesystem::remove_all(root);
        writable = root / "writable";
        shipped = root / "Video";
        std::filesystem::create_directories(writable);
        std::filesystem::create_directories(shipped);

        auto* fu = ve::FileUtils::getInstance();
        savedRoot = fu->getResourceRoot();
        savedPaths = fu->getSearchPaths();
        fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
        std::vector<std::string> paths = AppDelegate::searchPaths();
        for (std::string& p : paths)
            if (p == "Video") p = shipped.string() + "/";
        fu->setSearchPaths(paths);
        fu->setWritablePath(writable.string() + "/");
        ve::Settings::getInstance()->setFilePath((writable / "settings.plist").string());
        CommonFunction::clearTableCache();

        setCredentials({});
        ve::HostBridge::setInstance(std::make_unique<CountingHost>(&guidLookups));
        transport = std::make_shared<ve::ScriptedHttpTransport>();
        ve::HttpClient::getInstance()->setTransport(transport);
        CHttpManager::getInstance()->setFeedback(nullptr);
        logId = ve::Log::addObserver([this](const std::string& line) { logLines.push_back(line); });
    }

    void TearDown() override {
        ve::Log::removeObserver(logId);
        frames(3);
        ve::Director::getInstance()->reset();
        ve::TextureCache::getInstance()->waitForAsyncIdle(5);
        ve::HttpClient::getInstance()->setTransport(nullptr);
        CSceneManager::getInstance()->resetForTesting();
        CDataManager::getInstance()->reset();
        ve::HostBridge::setInstance(nullptr);
        ve::CredentialStore::getInstance()->setBackend(std::make_unique<MemoryCredentials>());
        ve::Settings::getInstance()->setFilePath("");
        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot(savedRoot);
        fu->setSearchPaths(savedPaths);
        fu->setWritablePath("");
        CommonFunction::clearTableCache();
        ve::Audio::getInstance()->setBackgroundMusicVolume(1);
        ve::Audio::getInstance()->setEffectsVolume(1);
        std::filesystem::remove_all(root);
    }

    void setCredentials(std::map<std::string, std::string> values) {
        auto backend = std::make_unique<MemoryCredentials>(std::move(values));
        credentials = backend.get();
        ve::CredentialStore::getInstance()->setBackend(std::move(backend));
    }

    // Frames of the test clock; decodes started by a frame finish before the next.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            ve::TextureCache::getInstance()->waitForAsyncIdle(5);
            ve::Director::getInstance()->step(1.0f / 60);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
    template <class Pred>
    bool frameUntil(Pred done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames && !done(); ++i) frames(1);
        return done();
    }

    ve::Node* scene() { return CSceneManager::getInstance()->getRunningScene(); }
    int sceneId() { return CSceneManager::getInstance()->getCurSceneId(); }
    bool hasMask() { return scene() && scene()->getChildByTag(CHttpManager::kWaitMaskTag); }
    int maskCount() {
        int n = 0;
        for (ve::Node* c : scene()->getChildren()) n += c->getTag() == CHttpManager::kWaitMaskTag;
        return n;
    }
    CMessageBox* errorBox() {
        return scene() ? dynamic_cast<CMessageBox*>(scene()->getChildByTag(CHttpManager::kErrorBoxTag))
                       : nullptr;
    }
    static std::string boxText(CMessageBox* box) {
        auto* label = box->getTouchGroup()->seekWidgetByName("Label_con");
        auto* text = dynamic_cast<ve::LabelWidget*>(label);
        return text ? text->getStringValue() : "";
    }
    void confirm(CMessageBox* box) {
        ve::Widget* button = box->getTouchGroup()->seekWidgetByName("Image_que");
        ASSERT_NE(button, nullptr);
        ve::Director::getInstance()->tap(button->getPosition());
        frames(1);
    }

    // The request k as the server would read it: {"key": ..., "value": {...}}.
    Json::Value request(size_t k) {
        ve::HttpTransferSpec transfer = transport->request(k);
        std::string body(transfer.body.begin(), transfer.body.end());
        const std::string prefix = "jsonstr=";
        EXPECT_EQ(body.rfind(prefix, 0), 0u);
        Json::Value v;
        Json::Reader().parse(body.substr(prefix.size()), v);
        return v;
    }
    std::string requestKey(size_t k) { return request(k)["key"].asString(); }
    std::vector<std::string> requestKeys() {
        std::vector<std::string> keys;
        for (size_t k = 0; k < transport->requestCount(); ++k) keys.push_back(requestKey(k));
        return keys;
    }

    ve::RecordingAudioBackend* audio() {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }
    bool logged(const std::string& text) const {
        for (const std::string& l : logLines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path root, writable, shipped;
    std::string savedRoot;
    std::vector<std::string> savedPaths;
    std::shared_ptr<ve::ScriptedHttpTransport> transport;
    MemoryCredentials* credentials = nullptr;
    int guidLookups = 0;
    int logId = 0;
    std::vector<std::string> logLines;
};

}  // namespace accounttest
