/*
 * Builds a scene around a one-button message box and routes that button through CSceneManager back
 * to the main scene.
 */
#include "app/CPlaceholderLayer.h"

#include <string>

#include "app/CSceneManager.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "ui/CMessageBox.h"
#include "ui/CommonFunction.h"

ve::Scene* CPlaceholderLayer::scene(const char* layerName) {
    ve::Scene* scene = ve::Scene::create();
    scene->setName(std::string("placeholder:") + layerName);
    // If the layer cannot be created, the scene is still returned, only without a child, so the
    // caller gets a scene to run either way.
    if (CPlaceholderLayer* layer = create()) scene->addChild(layer);
    ve::log("CSceneManager: %s is not in this build; showing a placeholder", layerName);
    return scene;
}

CPlaceholderLayer* CPlaceholderLayer::create() { return ve::createAutoreleased<CPlaceholderLayer>(); }

bool CPlaceholderLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    CMessageBox* box = CMessageBox::create("", CommonFunction::getChineseStringByKey("weikaifang"), this,
                                           &CPlaceholderLayer::onBackCallback, nullptr, 0);
    if (box) addChild(box);
    return true;
}

void CPlaceholderLayer::onBackCallback() { CSceneManager::getInstance()->runMainScene(); }
