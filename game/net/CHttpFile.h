#pragma once

#include <string>

#include "engine/core/Callback.h"
#include "engine/core/Ref.h"
#include "net/HttpFileInfo.h"

namespace ve {
class HttpClient;
class HttpResponse;
}  // namespace ve

// Prefix of every download URL (empty: URLs are complete).
extern const char* gl_strFTP;

// Downloads one file into the writable folder and reports where it went. The
// request keeps the object alive until its answer, so a creator may forget it.
// A transfer cut short leaves what arrived in "<name>.part" and goes on from
// there with a range (also in a later run), so a slow link never starts over.
class CHttpFile : public ve::Ref {
public:
    // Tries per download: the first and the resumes after a transfer cut once some of it arrived.
    static constexpr int kAttempts = 3;
    // Seconds: connecting, and silence while receiving; the whole transfer has no limit (a video
    // over a slow link takes long, and the ranges keep what it already got).
    static constexpr double kConnectTimeout = 10;
    static constexpr double kReadTimeout = 20;

    // Autoreleased. Prepares the folder (under the writable folder, '\' read as
    // '/') and sends the download; an empty url sends nothing.
    static CHttpFile* create(const char* url, const char* folder);

    // Call right after create. The target stays alive until the answer has been
    // handled. The handler gets null when the download failed or was refused.
    template <class T, class U>
    void SetHandler(T* target, void (U::*handler)(HttpFileInfo*)) {
        m_pTarget = target;
        m_Handler = target && handler ? ve::Callback<HttpFileInfo*>(target, handler) : ve::Callback<HttpFileInfo*>();
    }

    void onHttpRequestCompleted(ve::HttpClient* client, ve::HttpResponse* response);

    const std::string& getTag() const { return m_strTag; }

private:
    CHttpFile() = default;

    bool InitHttpFileManager(const char* url, const char* folder);
    void callHandler(HttpFileInfo* info);
    // Sends the GET, asking for the rest of the part file when there is one.
    void sendAttempt(bool fresh);
    // Another attempt if any is left; false when the download has failed for good.
    bool retry();

    std::string m_strTag;
    std::string m_strUrl;
    std::string m_strPartPath;  // "" when the tag names no usable file
    int m_nAttemptsLeft = 0;
    ve::RefPtr<ve::Ref> m_pTarget;
    ve::Callback<HttpFileInfo*> m_Handler;
};
