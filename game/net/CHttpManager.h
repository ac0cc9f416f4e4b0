#pragma once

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
    // One id per player action, the same on its resend; the server carries a write out once per id.
    static constexpr const char* kRequestIdHeader = "X-Request-Id";
    // A message's limits, seconds: connecting, silence while receiving, the whole transfer. Two
    // attempts stay inside the waiting mask's own 31 s.
    static constexpr double kConnectTimeout = 5;
    static constexpr double kReadTimeout = 8;
    static constexpr double kTotalTimeout = 12;
    // The keep-alive is sent again in 50 s anyway.
    static constexpr double kKeepAliveTotalTimeout = 10;

    // Whether a request of `id` that got no answer is sent once more (with its request id) before
    // the channel reports the failure: every message the server answers the same when repeated
    // (reads, and writes under a request id); not the login, the fast registration (a second
    // account) or the keep-alive.
    static bool isResentAfterFailure(En_Message_ID id);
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
    // Resends on (the default); the screens' tests, which script one failure per request, turn them off.
    void setResendAfterFailure(bool on) { m_bResend = on; }
    bool getResendAfterFailure() const { return m_bResend; }
    // Since the process started: boxes the channel put up (network failures and refusals; not the
    // mask's own time-out box) and requests it sent once more. For the player's run statistics.
    int getBoxesShown() const { return m_nBoxesShown; }
    int getResendCount() const { return m_nResends; }
    // Neither the waiting mask nor the channel's box is on the running scene: a screen may put up its own.
    bool isQuiet() const;

private:
    CHttpManager() = default;

    struct Pending {
        ve::RefPtr<ve::Ref> target;
        ve::Callback<> callback;
        ve::Callback<> failed;
        // Filled by send: what a resend repeats.
        En_Message_ID id = MSG_LOGIN;
        std::string body;
        std::string requestId;
        int resendsLeft = 0;
    };

    static Pending makePending(ve::Ref* target, const ve::Callback<>& callback, const ve::Callback<>& failed);
    void send(En_Message_ID id, const Json::Value& value, Pending pending);
    void post(Pending pending, bool fresh);
    // True when the failed or gateway-refused answer was taken over by a resend.
    bool resend(ve::HttpResponse* response, Pending& pending);
    void addWaitMask();
    void removeWaitMask();
    ve::Node* runningScene() const;
    void showBox(const std::string& text, const ve::Callback<>& confirm, bool twoButtons, bool asErrorBox);

    static CHttpManager* m_pInstance;
    std::map<const ve::HttpRequest*, Pending> m_Pending;
    INetFeedback* m_pFeedback = nullptr;
    std::string m_LastErrorKey;
    bool m_bResend = true;
    int m_nBoxesShown = 0;
    int m_nResends = 0;
};
