/*
 * Checks the scene manager's two records, the current and previous scene ids, against what the
 * director really runs. A switch updates the manager's ids and scene immediately, while the
 * director follows at its next step. Tests that look at the director therefore step first, and
 * those that look only at ids need not.
 */
#include <gtest/gtest.h>

#include "../GameStage.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/ScriptedHttpTransport.h"

namespace {

// The real screens ask the server for their data; the stage's scripted server keeps that off the network.
class CSceneManagerTest : public gametest::GameStage {};

}  // namespace

TEST_F(CSceneManagerTest, StartsWithNothingRecorded) {
    CSceneManager* m = CSceneManager::getInstance();
    EXPECT_EQ(m, CSceneManager::getInstance());
    EXPECT_EQ(m->getRunningScene(), nullptr);
    // 0 is also the id the login scene records, so only the null running scene tells a fresh
    // manager from one showing the login.
    EXPECT_EQ(m->getCurSceneId(), 0);
    EXPECT_EQ(m->getPreSceneId(), 0);
}

TEST_F(CSceneManagerTest, FirstSceneRunsBareThenLaterOnesReplaceIt) {
    ve::Director* d = ve::Director::getInstance();
    CSceneManager* m = CSceneManager::getInstance();
    ve::Scene* first = ve::Scene::create();
    m->setCurSceneAndReplace(first, SCENE_LOGIN);
    d->step(1.0f / 60);
    EXPECT_EQ(d->getRunningScene(), first);  // the scene itself, not a wrapper
    EXPECT_TRUE(first->isRunning());

    ve::Scene* second = ve::Scene::create();
    m->setCurSceneAndReplace(second, SCENE_LOADING);
    // No step has run yet: the manager already names the new scene before the director has
    // switched to it.
    EXPECT_EQ(m->getRunningScene(), second);
    d->step(1.0f / 60);  // a 0-second switch: done at the next frame
    EXPECT_EQ(d->getRunningScene(), second);
}

TEST_F(CSceneManagerTest, RunnersRecordTheirIds) {
    CSceneManager* m = CSceneManager::getInstance();
    struct Step {
        void (CSceneManager::*runner)();
        int cur;
        int pre;
    };
    // The rows run in order on one manager, so each expected previous id is the current id of the
    // row above. For example, the profile row records 5 over the rank's 5, and the shop row then
    // expects 6 with 5 before it.
    const Step steps[] = {
        {&CSceneManager::runLoginScene, 0, 0},    {&CSceneManager::runLoadingScene, 3, 0},
        {&CSceneManager::runMainScene, 4, 3},     {&CSceneManager::runRankScene, 5, 4},
        {&CSceneManager::runUserInfoScene, 5, 5},  // the profile records the rank id
        {&CSceneManager::runShopScene, 6, 5},     {&CSceneManager::runPalyScene, 7, 6},
        {&CSceneManager::runPalyScene, 7, 7},  // the same kind again still records
        {&CSceneManager::runFriendScene, 13, 7},  {&CSceneManager::runFriendHomeScene, 14, 13},
        {&CSceneManager::runMainScene, 4, 14},
    };
    for (const Step& s : steps) {
        (m->*s.runner)();
        // Each switch is completed before the next runner starts, so the director can be compared
        // with the manager after every row.
        ve::Director::getInstance()->step(1.0f / 60);
        EXPECT_EQ(m->getCurSceneId(), s.cur);
        EXPECT_EQ(m->getPreSceneId(), s.pre);
        ASSERT_NE(m->getRunningScene(), nullptr);
        EXPECT_EQ(ve::Director::getInstance()->getRunningScene(), m->getRunningScene());
    }
}

TEST_F(CSceneManagerTest, CallerBuiltScenesRecordTheGivenId) {
    CSceneManager* m = CSceneManager::getInstance();
    // Starts from an id other than 0, so the first previous id checked below cannot be mistaken
    // for an unset one.
    m->runPalyScene();
    for (enSceneId id : {SCENE_MATCH, SCENE_PUNISH, SCENE_PUNISH_ANCHOR}) {
        enSceneId before = m->getCurSceneId();
        m->setCurSceneAndReplace(ve::Scene::create(), id);
        EXPECT_EQ(m->getCurSceneId(), id);
        EXPECT_EQ(m->getPreSceneId(), before);
    }
}
