/*
 * Extends the common game stage for tests that run account screens against a scripted server. A
 * test opens a scene, answers the recorded requests by index and steps frames until the effect is
 * visible; the helpers then read the scene's wait masks and error box or the JSON that was sent.
 * The video folder and the host bridge are replaced after the base setup, since both need what
 * that setup creates, and the base teardown puts them back.
 */
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../GameStage.h"
#include "app/AppDelegate.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "engine/ui/Widget.h"

namespace accounttest {

using gametest::Answer;
using gametest::error;
using gametest::MemoryCredentials;
using gametest::ok;

// Each lookup returns a new id, device-1, then device-2, so a test can tell both how often the id
// was asked for and which lookup a value came from. The counter belongs to the test and must
// outlive the host.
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
class AccountTest : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        shipped = stageDir / "Video";
        std::filesystem::create_directories(shipped);
        auto* fu = ve::FileUtils::getInstance();
        std::vector<std::string> paths = fu->getSearchPaths();
        for (std::string& p : paths)
            if (p == "Video" || p == "Video/") p = shipped.string() + "/";
        fu->setSearchPaths(paths);
        ve::HostBridge::setInstance(std::make_unique<CountingHost>(&guidLookups));
        // With the shell's own feedback, failures raise a real CMessageBox, the type errorBox()
        // casts to.
        useFeedback(nullptr);
    }

    // Frames of the test clock; decodes started by a frame finish before the next.
    void frame() override {
        ve::TextureCache::getInstance()->waitForAsyncIdle(5);
        GameStage::frame();
    }
    // Rounds to the nearest frame, so 50 seconds are 3000 frames even if the product falls
    // slightly short of a whole number.
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
    template <class Pred>
    bool frameUntil(Pred done, int maxFrames = 600) {
        // The condition is tested before each frame, so one that already holds costs no time. The
        // default limit is ten seconds of test clock.
        for (int i = 0; i < maxFrames && !done(); ++i) frames(1);
        return done();
    }

    ve::Node* scene() { return CSceneManager::getInstance()->getRunningScene(); }
    int sceneId() { return CSceneManager::getInstance()->getCurSceneId(); }
    bool hasMask() { return scene() && scene()->getChildByTag(CHttpManager::kWaitMaskTag); }
    // Needs a running scene, unlike hasMask(), which takes a missing one as no mask.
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
        // The button's position is used as a world point, which holds only while its parents add
        // no offset or scale.
        ve::Director::getInstance()->tap(button->getPosition());
        frames(1);
    }

    // The request k as the server would read it: {"key": ..., "value": {...}}.
    Json::Value request(size_t k) { return sent(k); }
    std::string requestKey(size_t k) { return request(k)["key"].asString(); }
    std::vector<std::string> requestKeys() {
        std::vector<std::string> keys;
        for (size_t k = 0; k < transport->requestCount(); ++k) keys.push_back(requestKey(k));
        return keys;
    }

    std::filesystem::path shipped;
    int guidLookups = 0;
};

}  // namespace accounttest
