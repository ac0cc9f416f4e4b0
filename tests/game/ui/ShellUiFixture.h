#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../GameResourceScope.h"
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
        resources_.enter();
        scene_ = ve::Scene::create();
        ve::Director::getInstance()->runWithScene(scene_);
        frame();
    }
    void TearDown() override {
        ve::Director::getInstance()->reset();
        resources_.restore();
    }
    void frame() { ve::Director::getInstance()->step(1.0f / 60); }
    void tap(float x, float y) { ve::Director::getInstance()->tap(ve::Vec2(x, y)); }
    ve::RecordingAudioBackend* audio() {
        return static_cast<ve::RecordingAudioBackend*>(ve::Audio::getInstance()->getBackend());
    }

    ve::Scene* scene_ = nullptr;
    gametest::GameResourceScope resources_;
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
