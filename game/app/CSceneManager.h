#pragma once

#include "app/enSceneId.h"

namespace ve {
class Scene;
}

// The one place every full-screen scene change goes through. It records the
// current and the previous scene id (one step of history; no back stack).
class CSceneManager {
public:
    static CSceneManager* getInstance();

    enSceneId getCurSceneId() const { return m_curSceneId; }
    enSceneId getPreSceneId() const { return m_preSceneId; }
    // The scene most recently handed to the engine (not owned).
    ve::Scene* getRunningScene() const { return m_pRunningScene; }

    // Records the scene and the id (the current id becomes the previous one),
    // then replaces the scene. Records every time, also for the same kind again.
    void setCurSceneAndReplace(ve::Scene* scene, enSceneId id);
    // The first scene starts the engine with the bare scene; later ones replace
    // the running scene at the next frame (an immediate switch).
    void replaceScene(ve::Scene* scene);

    void runLoginScene();
    void runLoadingScene();
    void runMainScene();
    void runRankScene();
    void runUserInfoScene();
    void runShopScene();
    void runPalyScene();
    // The punishment dice (id 10) and the punished anchor (id 11) for an anchor.
    void runPunishScene(unsigned anchorId);
    void runPunishAnchorScene(unsigned anchorId);
    void runFriendScene();
    void runFriendHomeScene();

    // Back to the state of a fresh singleton (tests).
    void resetForTesting();

private:
    CSceneManager() = default;

    static CSceneManager* s_pIntance;
    ve::Scene* m_pRunningScene = nullptr;
    enSceneId m_curSceneId = SCENE_LOGIN;
    enSceneId m_preSceneId = SCENE_LOGIN;
};
