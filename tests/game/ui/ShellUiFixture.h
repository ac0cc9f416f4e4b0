#pragma once

#include <gtest/gtest.h>

#include "../GameStage.h"
#include "engine/core/Scene.h"

using gametest::TouchCounter;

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
