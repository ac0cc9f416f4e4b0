#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/RecordingAudioBackend.h"
#include "ui/CommonFunction.h"

// A running scene over the real resources, with a test clock and silent audio.
class ShellUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ve::Clock::useTestClock(true);
        ve::Director::getInstance()->reset();
        CSceneManager::getInstance()->resetForTesting();
        ve::Audio::getInstance()->setBackend(nullptr);
        auto* fu = ve::FileUtils::getInstance();
        savedRoot_ = fu->getResourceRoot();
        savedPaths_ = fu->getSearchPaths();
        fu->setResourceRoot(std::string(VESMORA_SOURCE_DIR) + "/resources");
        fu->setSearchPaths(AppDelegate::searchPaths());
        CommonFunction::clearTableCache();
        scene_ = ve::Scene::create();
        ve::Director::getInstance()->runWithScene(scene_);
        frame();
    }
    void TearDown() override {
        ve::Director::getInstance()->reset();
        auto* fu = ve::FileUtils::getInstance();
        fu->setResourceRoot(savedRoot_);
        fu->setSearchPaths(savedPaths_);
        CommonFunction::clearTableCache();
    }
    void frame() { ve::Director::getInstance()->step(1.0f / 60); }
    void tap(float x, float y) { ve::Director::getInstance()->tap(ve::Vec2(x, y)); }
    ve::RecordingAudioBackend* audio() {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }

    ve::Scene* scene_ = nullptr;
    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

// A full-screen layer under the dialogs that counts the touches reaching it.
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
