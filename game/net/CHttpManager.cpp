#include "net/CHttpManager.h"

#include <cstdlib>
#include <vector>

#include "app/CDeploymentSettings.h"
#include "app/CSceneManager.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpResponse.h"
#include "net/CDataManager.h"
#include "net/CJsonField.h"
#include "net/CMessageCatalogue.h"
#include "net/CMessageHandleManager.h"
#include "net/CRequestBody.h"
#include "net/CShellNetFeedback.h"
#include "net/INetFeedback.h"
#include "ui/CommonFunction.h"

CHttpManager* CHttpManager::m_pInstance = nullptr;

CHttpManager* CHttpManager::getInstance() {
    if (!m_pInstance) m_pInstance = new CHttpManager();
    return m_pInstance;
}

INetFeedback* CHttpManager::getFeedback() const {
    return m_pFeedback ? m_pFeedback : CShellNetFeedback::getInstance();
}

ve::Node* CHttpManager::runningScene() const { return CSceneManager::getInstance()->getRunningScene(); }

void CHttpManager::addWaitMask() {
    ve::Node* scene = runningScene();
    if (!scene || scene->getChildByTag(kWaitMaskTag)) return;
    ve::Node* mask = getFeedback()->createWaitMask();
    if (mask) scene->addChild(mask, kWaitMaskZOrder, kWaitMaskTag);
}

void CHttpManager::removeWaitMask() {
    ve::Node* scene = runningScene();
    if (scene && scene->getChildByTag(kWaitMaskTag)) scene->removeChildByTag(kWaitMaskTag, true);
}

void CHttpManager::showBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons, bool asErrorBox) {
    ve::Node* scene = runningScene();
    ve::Node* box = getFeedback()->createMessageBox(text, confirm, twoButtons);
    if (!scene || !box) {
        ve::log("CHttpManager: no box for \"%s\"", text.c_str());
        return;
    }
    if (asErrorBox)
        scene->addChild(box, kErrorBoxZOrder, kErrorBoxTag);
    else
        scene->addChild(box);
}

void CHttpManager::sendCatalogueRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                        const ve::Callback<>& callback, const ve::Callback<>& failed) {
    if (CMessageCatalogue::usesMask(id)) addWaitMask();
    send(id, value, Pending{ve::RefPtr<ve::Ref>(target), callback, target ? failed : ve::Callback<>()});
}

void CHttpManager::sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                   const ve::Callback<>& callback, bool showMask) {
    if (showMask) addWaitMask();
    send(id, value, Pending{ve::RefPtr<ve::Ref>(target), callback, ve::Callback<>()});
}

void CHttpManager::sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                   const ve::Callback<>& callback, const ve::Callback<>& failed, bool showMask) {
    if (showMask) addWaitMask();
    send(id, value, Pending{ve::RefPtr<ve::Ref>(target), callback, target ? failed : ve::Callback<>()});
}

void CHttpManager::send(En_Message_ID id, const Json::Value& value, Pending pending) {
    const std::string body = CRequestBody::build(value);
    ve::HttpRequest* request = new ve::HttpRequest();
    request->setRequestType(ve::HttpRequest::Type::POST);
    request->setUrl(CDeploymentSettings::getInstance()->getApiUrl());
    request->setRequestData(body.data(), body.size());
    request->setResponseCallback(this, &CHttpManager::onHttpRequestCompleted);
    request->setTag(std::to_string(static_cast<int>(id)));
    m_Pending[request] = std::move(pending);
    ve::HttpClient::getInstance()->send(request);
    request->release();
}

void CHttpManager::onHttpRequestCompleted(ve::HttpClient*, ve::HttpResponse* response) {
    // Holding the entry here keeps the target alive through its callback and
    // frees it afterwards, whatever the outcome.
    Pending pending;
    if (response && response->getHttpRequest()) {
        auto it = m_Pending.find(response->getHttpRequest());
        if (it != m_Pending.end()) {
            pending = std::move(it->second);
            m_Pending.erase(it);
        }
    }

    if (!response || !response->isSucceed()) {
        ve::Node* scene = runningScene();
        if (scene && scene->getChildByTag(kWaitMaskTag)) {
            removeWaitMask();
            showBox(CommonFunction::getChineseStringByKey("netlinkfail"), ve::Callback<>(), false, true);
        }
        m_LastErrorKey.clear();
        if (pending.target && pending.failed) pending.failed();
        return;
    }

    Json::Value root;
    const std::vector<char>& data = response->getResponseData();
    if (!CJsonField::parse(data.data(), data.data() + data.size(), root)) {
        ve::log("wrong jsonValue");
        m_LastErrorKey.clear();
        if (pending.target && pending.failed) pending.failed();
        return;
    }

    if (CJsonField::getInt(root, "MegSte") == kSuccessStatus) {
        const En_Message_ID id =
            static_cast<En_Message_ID>(std::atoi(response->getHttpRequest()->getTag().c_str()));
        CMessageHandleManager::getInstance()->onHandleMessage(root["MegBody"], id);
        if (pending.target && pending.callback) pending.callback();
        removeWaitMask();
    } else {
        const std::string key = CJsonField::getString(root, "ReturnKey");
        onHandleHttpError(key);
        m_LastErrorKey = key;
        if (pending.target && pending.failed) pending.failed();
    }
}

void CHttpManager::onHandleHttpError(const std::string& key) {
    removeWaitMask();

    std::string text = CommonFunction::getStringFromTable("ErrorCode.plist", key.c_str());
    if (text.empty()) text = key;

    ve::Node* scene = runningScene();
    const bool boxShown = scene && scene->getChildByTag(kErrorBoxTag);
    // An ended session (idle too long, or a server that no longer knows the
    // player) can only be mended by a new login, so it takes the kick-off's way.
    if ((key == "KRV_ERROR_3001" || key == kSessionEndedKey) && !boxShown) {
        if (CSceneManager::getInstance()->getCurSceneId() == SCENE_LOGIN) return;
        showBox(text, ve::Callback<>(this, &CHttpManager::onKickOffCallbak), false, true);
    } else if ((key == "KRV_ERROR_2803" || key == "KRV_ERROR_2804") &&
               CSceneManager::getInstance()->getCurSceneId() == SCENE_SHOP) {
        // Going to the shop from the shop would only reload it and lose the player's choice.
        showBox(CommonFunction::getChineseStringByKey(key == "KRV_ERROR_2804" ? "shopzuanshibuzu" : "shopjinbibuzu"),
                ve::Callback<>(), false, true);
    } else if (key == "KRV_ERROR_2803" || (key == "KRV_ERROR_2804" && !boxShown)) {
        showBox(text, ve::Callback<>(this, &CHttpManager::goShoping), true, false);
    } else {
        showBox(text, ve::Callback<>(), false, true);
    }
}

void CHttpManager::startTick() {
    ve::Director::getInstance()->getScheduler()->schedule(ve::Callback<float>(this, &CHttpManager::update), this,
                                                          kKeepAliveInterval, false);
}

void CHttpManager::update(float) {
    CDataManager* data = CDataManager::getInstance();
    sendHttpRequest(MSG_HEARTBEAT,
                    CMessageCatalogue::buildHeartbeatRequest(data->getUserInfoData()->UserID, *data->getGuid()),
                    this, ve::Callback<>(), false);
}

bool CHttpManager::isQuiet() const {
    ve::Node* scene = runningScene();
    return !scene || (!scene->getChildByTag(kWaitMaskTag) && !scene->getChildByTag(kErrorBoxTag));
}

void CHttpManager::goShoping() { CSceneManager::getInstance()->runShopScene(); }

void CHttpManager::onKickOffCallbak() { CSceneManager::getInstance()->runLoginScene(); }
