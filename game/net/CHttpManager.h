#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <json/value.h>

#include "engine/core/Callback.h"
#include "engine/core/Ref.h"
#include "net/En_Message_ID.h"

namespace ve {
class HttpClient;
class HttpRequest;
class HttpResponse;
class Node;
}  // namespace ve

class INetFeedback;

// The one road to the game server: POSTs "jsonstr=" + the request to the API
// endpoint, shows the waiting mask meanwhile, and on the answer lets the
// dispatcher store "MegBody" and then calls the sender back, or shows the
// server's error. Main thread only.
class CHttpManager : public ve::Ref {
public:
    static constexpr int kWaitMaskTag = 10086;
    static constexpr int kWaitMaskZOrder = 99999;
    static constexpr int kErrorBoxTag = 10087;
    static constexpr int kErrorBoxZOrder = 100000;
    static constexpr int kSuccessStatus = 10000;
    static constexpr float kKeepAliveInterval = 50.0f;
    // The server's answer to a request of a session it has ended.
    static constexpr const char* kSessionEndedKey = "KRV_ERROR_3002";
    // One id per player action, the same when the player tries a failed write again; the server
    // carries a write out once per id.
    static constexpr const char* kRequestIdHeader = "X-Request-Id";
    // A write that got no answer keeps its id for the player's next try of the same message with
    // the same body: this many writes at most (the oldest goes), for this long.
    static constexpr size_t kFailedWritesKept = 8;
    static constexpr double kFailedWriteSeconds = 600;
    // A message's limits, seconds: connecting, silence while receiving, the whole transfer. One
    // attempt ends well inside the waiting mask's own 31 s.
    static constexpr double kConnectTimeout = 5;
    static constexpr double kReadTimeout = 8;
    static constexpr double kTotalTimeout = 12;
    // The keep-alive is sent again in 50 s anyway.
    static constexpr double kKeepAliveTotalTimeout = 10;

    // Whether `id` changes the player's state on the server, so that it carries a request id
    // (kRequestIdHeader); reads go without, as before.
    static bool carriesRequestId(En_Message_ID id);
    // A fresh request id: a per-process random salt, the clock's microseconds and a counter,
    // [0-9a-f-] only.
    static std::string newRequestId();

    static CHttpManager* getInstance();

    // `callback` runs on success only, after the answer is stored. The target
    // is kept alive until the answer has been handled, so a screen that left
    // the stage meanwhile is still a living object when it is called.
    void sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target, const ve::Callback<>& callback,
                         bool showMask);
    template <class T, class U>
    void sendHttpRequest(En_Message_ID id, const Json::Value& value, T* target, void (U::*callback)(), bool showMask) {
        sendHttpRequest(id, value, static_cast<ve::Ref*>(target),
                        target && callback ? ve::Callback<>(target, callback) : ve::Callback<>(), showMask);
    }
    // With a callback for a failed answer too (see sendCatalogueRequest below).
    void sendHttpRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target, const ve::Callback<>& callback,
                         const ve::Callback<>& failed, bool showMask);
    // No callback.
    void sendHttpRequest(En_Message_ID id, const Json::Value& value, std::nullptr_t, std::nullptr_t, bool showMask) {
        sendHttpRequest(id, value, static_cast<ve::Ref*>(nullptr), ve::Callback<>(), showMask);
    }

    // sendHttpRequest with the waiting mask the message catalogue gives the id.
    void sendCatalogueRequest(En_Message_ID id, const Json::Value& value, ve::Ref* target,
                              const ve::Callback<>& callback, const ve::Callback<>& failed = ve::Callback<>());
    template <class T, class U>
    void sendCatalogueRequest(En_Message_ID id, const Json::Value& value, T* target, void (U::*callback)()) {
        sendCatalogueRequest(id, value, static_cast<ve::Ref*>(target),
                             target && callback ? ve::Callback<>(target, callback) : ve::Callback<>());
    }
    // The same with a second callback for a failed answer (no answer, not JSON, or
    // refused), run after the channel has put up its box, if any; the refusal's key
    // is then getLastErrorKey(). For screens that must offer a way on afterwards.
    template <class T, class U>
    void sendCatalogueRequest(En_Message_ID id, const Json::Value& value, T* target, void (U::*callback)(),
                              void (U::*failed)()) {
        sendCatalogueRequest(id, value, static_cast<ve::Ref*>(target),
                             target && callback ? ve::Callback<>(target, callback) : ve::Callback<>(),
                             target && failed ? ve::Callback<>(target, failed) : ve::Callback<>());
    }
    // "ReturnKey" of the latest refused answer; "" after a network failure or an unreadable answer.
    const std::string& getLastErrorKey() const { return m_LastErrorKey; }

    void onHttpRequestCompleted(ve::HttpClient* client, ve::HttpResponse* response);
    void onHandleHttpError(const std::string& key);

    // The 50-second keep-alive; calling it again keeps a single schedule.
    void startTick();
    void update(float dt);

    void goShoping();
    void onKickOffCallbak();

    // Who builds the mask and the boxes (not owned); null restores the shell's CMask and CMessageBox.
    void setFeedback(INetFeedback* feedback) { m_pFeedback = feedback; }
    INetFeedback* getFeedback() const;

    size_t getPendingCount() const { return m_Pending.size(); }
    // Writes whose id waits for the player's next try; forgetFailedWrites empties the list (tests).
    size_t getFailedWriteCount() const { return m_FailedWrites.size(); }
    void forgetFailedWrites() { m_FailedWrites.clear(); }
    // Since the process started: boxes the channel put up (network failures and refusals; not the
    // mask's own time-out box). For the player's run statistics.
    int getBoxesShown() const { return m_nBoxesShown; }
    // Neither the waiting mask nor the channel's box is on the running scene: a screen may put up its own.
    bool isQuiet() const;

private:
    CHttpManager() = default;

    struct Pending {
        ve::RefPtr<ve::Ref> target;
        ve::Callback<> callback;
        ve::Callback<> failed;
        // Filled by send.
        En_Message_ID id = MSG_LOGIN;
        std::string body;
        std::string requestId;
    };
    struct FailedWrite {
        En_Message_ID id = MSG_LOGIN;
        std::string body;
        std::string requestId;
        int64_t failedAtMicros = 0;
    };

    static Pending makePending(ve::Ref* target, const ve::Callback<>& callback, const ve::Callback<>& failed);
    void send(En_Message_ID id, const Json::Value& value, Pending pending);
    void post(Pending pending);
    // The id of the same write that got no answer lately, or a new one.
    std::string requestIdFor(En_Message_ID id, const std::string& body);
    // After the outcome of a write under an id: kept when the server may or may not have carried
    // it out, forgotten once the server has answered.
    void noteOutcome(const Pending& pending, bool answered);
    void addWaitMask();
    void removeWaitMask();
    ve::Node* runningScene() const;
    void showBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons, bool asErrorBox);

    static CHttpManager* m_pInstance;
    std::map<const ve::HttpRequest*, Pending> m_Pending;
    std::deque<FailedWrite> m_FailedWrites;
    INetFeedback* m_pFeedback = nullptr;
    std::string m_LastErrorKey;
    int m_nBoxesShown = 0;
};
