#pragma once

#include <gtest/gtest.h>

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"

namespace ve::test {

// Fresh director, test clock on, pool drained: every core test starts here.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::useTestClock(true);
        Director::getInstance()->reset();
    }
    void TearDown() override {
        Director::getInstance()->reset();
        Clock::useTestClock(false);
    }
    Director* director() { return Director::getInstance(); }
};

}  // namespace ve::test
