#pragma once

#include <gtest/gtest.h>

#include "../GameStage.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"

// A running scene over the real resources, with a test clock and silent audio.
class ShellUiFixture : public gametest::GameStage {
protected:
    void SetUp() override {
        GameStage::SetUp();
        scene_ = ve::Scene::create();
        ve::Director::getInstance()->runWithScene(scene_);
        frame();
    }

    ve::Scene* scene_ = nullptr;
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
