/*
 * Sends messages to the game server and carries each answer back to its sender. A request starts
 * as a Pending with the target and callbacks, gets its body and, for a write, a request id, and
 * waits in m_Pending under its HttpRequest until the completion handler takes it out. That handler
 * notes the outcome, then either stores the body through the message dispatcher and runs the
 * callback, or deals with the failure. m_FailedWrites links separate sends: a write without a
 * readable answer leaves its id there for an identical later one. The mask and the boxes are
 * children of the running scene, found again by their tags.
 */
#include "net/CHttpManager.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app/CDeploymentSettings.h"
#include "app/CSceneManager.h"
#include "engine/core/Clock.h"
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

// Created on first use without a lock, which is enough for a single thread.
CHttpManager* CHttpManager::getInstance() {
    if (!m_pInstance) m_pInstance = new CHttpManager();
    return m_pInstance;
}

INetFeedback* CHttpManager::getFeedback() const {
    return m_pFeedback ? m_pFeedback : CShellNetFeedback::getInstance();
}

// The RefPtr holds the target until the Pending is gone. The id, body and request id are filled in
// later by send.
CHttpManager::Pending CHttpManager::makePending(ve::Ref* target, const ve::Callback<>& callback,
                                                const ve::Callback<>& failed) {
    Pending p;
    p.target = ve::RefPtr<ve::Ref>(target);
    p.callback = callback;
    p.failed = failed;
    return p;
}

ve::Node* CHttpManager::runningScene() const { return CSceneManager::getInstance()->getRunningScene(); }

void CHttpManager::addWaitMask() {
    ve::Node* scene = runningScene();
    // One mask serves the whole scene and there is no count of requests, so asking for it while it
    // is up does nothing.
    if (!scene || scene->getChildByTag(kWaitMaskTag)) return;
    ve::Node* mask = getFeedback()->createWaitMask();
    if (mask) scene->addChild(mask, kWaitMaskZOrder, kWaitMaskTag);
}

void CHttpManager::removeWaitMask() {
    ve::Node* scene = runningScene();
    if (scene && scene->getChildByTag(kWaitMaskTag)) scene->removeChildByTag(kWaitMaskTag, true);
}

// Only a box shown with asErrorBox carries the tag that isQuiet and onHandleHttpError look for.
// Without a scene or a box the text goes to the log and the counter stays as it was.
void CHttpManager::showBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons, bool asErrorBox) {
    ve::Node* scene = runningScene();
    ve::Node* box = getFeedback()->createMessageBox(text, confirm, twoButtons);
    if (!scene || !box) {
        ve::log("CHttpManager: no box for \"%s\"", text.c_str());
        return;
    }
    ++m_nBoxesShown;
    if (asErrorBox)
        scene->addChild(box, kErrorBoxZOrder, kErrorBoxTag);
    else
        scene->addChild(box);
}

void CHttpManager::sendCatalogueRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                        const ve::Callback<>& callback, const ve::Callback<>& failed) {
    if (CMessageCatalogue::usesMask(id)) addWaitMask();
    // The completion handler runs a callback only if there is a target, so a failure callback
    // without one is dropped here already.
    send(id, value, makePending(target, callback, target ? failed : ve::Callback<>()));
}

void CHttpManager::sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                   const ve::Callback<>& callback, bool showMask) {
    if (showMask) addWaitMask();
    send(id, value, makePending(target, callback, ve::Callback<>()));
}

void CHttpManager::sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                                   const ve::Callback<>& callback, const ve::Callback<>& failed, bool showMask) {
    if (showMask) addWaitMask();
    send(id, value, makePending(target, callback, target ? failed : ve::Callback<>()));
}

// A new message that changes the player's state has to be listed here. Under the default it goes
// out without an id, and the server cannot tell a second try from a second action.
bool CHttpManager::carriesRequestId(En_Message_ID id) {
    switch (id) {
        case MSG_HOURSE_LEVEL_UP:
        case MSG_BUILD_HOURSE:
        case MSG_HOURSE_DECORATE:
        case MSG_SHOP_BUY:
        case MSG_BAG_ITEM_USE:
        case MSG_GET_PROFIT:
        case MSG_CHANGE_USER_INFO:
        case MSG_RAD_VIDEO:
        case MSG_START_GAME_SUB_POWER:
        case MSG_SIGN:
        case MSG_OPERATOR_HOURSE:
        case MSG_SEND_FLOWER:
        case MSG_SPEED_UP:
        case MSG_GAME_OVER_CALC:
        case MSG_SUB_DIAMONDS:
        case MSG_SHOP_PLANE_BUY:
        case MSG_SHOP_PLANE_USE:
        case MSG_DEL_FRIEND:
        case MSG_ADD_FRIEND:
        case MSG_STEAL_MONEY: return true;
        default: return false;
    }
}

std::string CHttpManager::newRequestId() {
    // A salt drawn once per process: the test clock starts every headless run at the same
    // instant, so time and counter alone would repeat across runs of one player.
    static const unsigned salt = [] {
        std::random_device device;
        return static_cast<unsigned>(device());
    }();
    static unsigned long long counter = 0;
    char text[64];
    // The counter separates ids made within the same microsecond. Salt 0x1a2b, clock 1000 and
    // counter 1 give "00001a2b-3e8-1". The longest text is 8 + 16 + 16 digits and two dashes, 42
    // characters, so the buffer is never cut.
    std::snprintf(text, sizeof text, "%08x-%llx-%llx", salt, static_cast<unsigned long long>(ve::Clock::nowMicros()),
                  ++counter);
    return text;
}

void CHttpManager::send(En_Message_ID id, const Json::Value& value, Pending pending) {
    pending.id = id;
    // The body must be built before the id is chosen, because requestIdFor recognises a repeated
    // write by its body text.
    pending.body = CRequestBody::build(value);
    if (carriesRequestId(id)) pending.requestId = requestIdFor(id, pending.body);
    post(std::move(pending));
}

std::string CHttpManager::requestIdFor(En_Message_ID id, const std::string& body) {
    const int64_t now = ve::Clock::nowMicros();
    const auto stale = static_cast<int64_t>(kFailedWriteSeconds * 1e6);
    // Outdated entries go first, so the search below cannot return one. The limit of 600 s is
    // 600,000,000 microseconds; an entry of exactly that age still counts.
    std::erase_if(m_FailedWrites, [&](const FailedWrite& w) { return now - w.failedAtMicros > stale; });
    for (const FailedWrite& w : m_FailedWrites)
        if (w.id == id && w.body == body) {
            ve::log("CHttpManager: request %d tried again under the id of its unanswered send",
                    static_cast<int>(id));
            // The entry stays in the list; noteOutcome removes or renews it when this send has its
            // result. A body that differs in a single character is a different write and gets a
            // new id.
            return w.requestId;
        }
    return newRequestId();
}

void CHttpManager::noteOutcome(const Pending& pending, bool answered) {
    // No id means the message is not a tracked write, so there is nothing to remember.
    if (pending.requestId.empty()) return;
    // The old entry goes whatever the outcome. If the write failed again, a new one is added
    // below, so there is one entry per write and its time runs from the latest failure.
    std::erase_if(m_FailedWrites,
                  [&](const FailedWrite& w) { return w.id == pending.id && w.body == pending.body; });
    if (answered) return;
    // The answer may have been lost after the server carried the write out: the player's next
    // try of the very same write goes under this id and gets the stored answer, not a second one.
    m_FailedWrites.push_back({pending.id, pending.body, pending.requestId, ve::Clock::nowMicros()});
    while (m_FailedWrites.size() > kFailedWritesKept) m_FailedWrites.pop_front();
}

void CHttpManager::post(Pending pending) {
    ve::HttpRequest* request = new ve::HttpRequest();
    request->setRequestType(ve::HttpRequest::Type::POST);
    request->setUrl(CDeploymentSettings::getInstance()->getApiUrl());
    request->setRequestData(pending.body.data(), pending.body.size());
    request->setResponseCallback(this, &CHttpManager::onHttpRequestCompleted);
    // The message id travels as decimal text in the tag, and the completion handler turns it back
    // into a number to choose the dispatcher's case.
    request->setTag(std::to_string(static_cast<int>(pending.id)));
    if (!pending.requestId.empty()) request->setHeaders({std::string(kRequestIdHeader) + ": " + pending.requestId});
    // The keep-alive gets a shorter total limit than the other messages, 10 s instead of 12.
    request->setTimeouts(kConnectTimeout, kReadTimeout,
                         pending.id == MSG_HEARTBEAT ? kKeepAliveTotalTimeout : kTotalTimeout);
    // Registered before sending, so the answer finds its entry however soon it comes. pending is
    // moved from here, so anything that reads it has to stand above this line.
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
            // Taken out of the map before any callback runs, since a callback may send a new
            // request and change the map. The request being handled is therefore no longer in
            // getPendingCount.
            pending = std::move(it->second);
            m_Pending.erase(it);
        }
    }

    // Never sent again here: a screen that wants to try again sends a new request.
    if (!response || !response->isSucceed()) {
        noteOutcome(pending, false);
        ve::Node* scene = runningScene();
        // The box appears only if a mask is up on the running scene, that is, if the player is
        // seen to be waiting. A keep-alive that fails in the background stays silent.
        if (scene && scene->getChildByTag(kWaitMaskTag)) {
            removeWaitMask();
            showBox(CommonFunction::getChineseStringByKey("netlinkfail"), ve::Callback<>(), false, true);
        }
        // Cleared before the failure callback, which may ask for the key and must not see that of
        // an earlier refusal.
        m_LastErrorKey.clear();
        if (pending.target && pending.failed) pending.failed();
        return;
    }

    Json::Value root;
    const std::vector<char>& data = response->getResponseData();
    if (!CJsonField::parse(data.data(), data.data() + data.size(), root)) {
        // A balancer's page: the server may or may not have had the write.
        noteOutcome(pending, false);
        ve::log("wrong jsonValue");
        m_LastErrorKey.clear();
        if (pending.target && pending.failed) pending.failed();
        return;
    }

    // Any answer that parses counts, a refusal included: the server has decided, so the id is
    // forgotten and the player's next try is a new action.
    noteOutcome(pending, true);
    if (CJsonField::getInt(root, "MegSte") == kSuccessStatus) {
        const En_Message_ID id =
            static_cast<En_Message_ID>(std::atoi(response->getHttpRequest()->getTag().c_str()));
        // The data is stored first, so the callback already finds the new values in the store.
        CMessageHandleManager::getInstance()->onHandleMessage(root["MegBody"], id);
        if (pending.target && pending.callback) pending.callback();
        removeWaitMask();
    } else {
        const std::string key = CJsonField::getString(root, "ReturnKey");
        onHandleHttpError(key);
        // Set before the failure callback runs, so that the screen can ask which refusal it was.
        m_LastErrorKey = key;
        if (pending.target && pending.failed) pending.failed();
    }
}

void CHttpManager::onHandleHttpError(const std::string& key) {
    removeWaitMask();

    std::string text = CommonFunction::getStringFromTable("ErrorCode.plist", key.c_str());
    // A key without an entry in the table is shown as it is, so the player never gets an empty box
    // for a known key.
    if (text.empty()) text = key;

    ve::Node* scene = runningScene();
    // Read once, before this call adds a box of its own, so the choices below depend on what an
    // earlier answer left on the scene.
    const bool boxShown = scene && scene->getChildByTag(kErrorBoxTag);
    // An ended session (idle too long, or a server that no longer knows the
    // player) can only be mended by a new login, so it takes the kick-off's way.
    if ((key == "KRV_ERROR_3001" || key == kSessionEndedKey) && !boxShown) {
        // On the login scene the player is already where the box would lead, so none is shown. The
        // caller still records the key and runs the failure callback.
        if (CSceneManager::getInstance()->getCurSceneId() == SCENE_LOGIN) return;
        showBox(text, ve::Callback<>(this, &CHttpManager::onKickOffCallbak), false, true);
    } else if ((key == "KRV_ERROR_2803" || key == "KRV_ERROR_2804") &&
               CSceneManager::getInstance()->getCurSceneId() == SCENE_SHOP) {
        // Going to the shop from the shop would only reload it and lose the player's choice.
        showBox(CommonFunction::getChineseStringByKey(key == "KRV_ERROR_2804" ? "shopzuanshibuzu" : "shopjinbibuzu"),
                ve::Callback<>(), false, true);
    } else if (key == "KRV_ERROR_2803" || (key == "KRV_ERROR_2804" && !boxShown)) {
        // KRV_ERROR_2803 gets here whether or not an error box is up; KRV_ERROR_2804 only when
        // none is, otherwise it takes the plain box below. Confirming leads to the shop.
        showBox(text, ve::Callback<>(this, &CHttpManager::goShoping), true, false);
    } else {
        showBox(text, ve::Callback<>(), false, true);
    }
}

void CHttpManager::startTick() {
    ve::Director::getInstance()->getScheduler()->schedule(ve::Callback<float>(this, &CHttpManager::update), this,
                                                          kKeepAliveInterval, false);
}

// The player's id and guid are read from the store at each beat, so a change of player needs no
// new schedule. There are no callbacks and no mask: the request matters only to the server.
void CHttpManager::update(float) {
    CDataManager* data = CDataManager::getInstance();
    sendHttpRequest(MSG_HEARTBEAT,
                    CMessageCatalogue::buildHeartbeatRequest(data->getUserInfoData()->UserID, *data->getGuid()),
                    this, ve::Callback<>(), false);
}

// Without a running scene the answer is true. The box that offers the shop has no error tag, so it
// does not count here.
bool CHttpManager::isQuiet() const {
    ve::Node* scene = runningScene();
    return !scene || (!scene->getChildByTag(kWaitMaskTag) && !scene->getChildByTag(kErrorBoxTag));
}

void CHttpManager::goShoping() { CSceneManager::getInstance()->runShopScene(); }

// Runs when the player confirms the box for an ended session, since only a new login can start
// another one.
void CHttpManager::onKickOffCallbak() { CSceneManager::getInstance()->runLoginScene(); }
