/*
 * Turns a screen change into one call: a run method builds the scene, then setCurSceneAndReplace
 * records it with its id and passes it to the Director. The scene is built before the record
 * changes, so code running while a layer is being created still reads the id of the screen being
 * left. The singleton's ids and scene pointer are shared by its callers.
 */
#include "app/CSceneManager.h"

#include <string>

#include "account/CLoadingLayer.h"
#include "account/CLoginLayer.h"
#include "anchor/CPlayLayer.h"
#include "anchor/PunishAnchorLayer.h"
#include "anchor/PunishLayer.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "house/CMainLayer.h"
#include "profile/CUserInfoLayer.h"
#include "shop/CShopLayer.h"
#include "social/CFriendHomeLayer.h"
#include "social/CFriendLayer.h"
#include "social/CRankLayer.h"

CSceneManager* CSceneManager::s_pIntance = nullptr;

CSceneManager* CSceneManager::getInstance() {
    if (!s_pIntance) s_pIntance = new CSceneManager();
    return s_pIntance;
}

void CSceneManager::setCurSceneAndReplace(ve::Scene* scene, enSceneId id) {
    m_pRunningScene = scene;
    // The current id has to be copied before it is overwritten. Going from main (4) to shop (6)
    // leaves previous 4 and current 6; opening the shop again makes both 6.
    m_preSceneId = m_curSceneId;
    m_curSceneId = id;
    replaceScene(scene);
}

// A 0-second fade is an immediate switch, so the scene is handed over bare.
void CSceneManager::replaceScene(ve::Scene* scene) {
    if (!scene) return;
    ve::Director* director = ve::Director::getInstance();
    // The Director itself is asked whether a scene is running, so no separate first-scene flag has
    // to be kept in step with it.
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
}

void CSceneManager::runLoginScene() { setCurSceneAndReplace(CLoginLayer::scene(), SCENE_LOGIN); }
void CSceneManager::runLoadingScene() { setCurSceneAndReplace(CLoadingLayer::scene(), SCENE_LOADING); }
void CSceneManager::runMainScene() { setCurSceneAndReplace(CMainLayer::scene(), SCENE_MAIN); }
void CSceneManager::runRankScene() { setCurSceneAndReplace(CRankLayer::scene(), SCENE_RANK); }
// The profile scene shares the rank scene's id.
void CSceneManager::runUserInfoScene() { setCurSceneAndReplace(CUserInfoLayer::scene(), SCENE_RANK); }
void CSceneManager::runShopScene() { setCurSceneAndReplace(CShopLayer::scene(), SCENE_SHOP); }
void CSceneManager::runPalyScene() { setCurSceneAndReplace(CPlayLayer::scene(), SCENE_PLAY); }
void CSceneManager::runPunishScene(unsigned anchorId) { setCurSceneAndReplace(PunishLayer::scene(anchorId), SCENE_PUNISH); }
void CSceneManager::runPunishAnchorScene(unsigned anchorId) { setCurSceneAndReplace(PunishAnchorLayer::scene(anchorId), SCENE_PUNISH_ANCHOR); }
void CSceneManager::runFriendScene() { setCurSceneAndReplace(CFriendLayer::scene(), SCENE_FRIEND); }
void CSceneManager::runFriendHomeScene() { setCurSceneAndReplace(CFriendHomeLayer::scene(), SCENE_FRIEND_HOME); }

// Resets the fields of the existing object instead of replacing it, so pointers from getInstance
// stay valid.
void CSceneManager::resetForTesting() {
    m_pRunningScene = nullptr;
    m_curSceneId = SCENE_LOGIN;
    m_preSceneId = SCENE_LOGIN;
}
