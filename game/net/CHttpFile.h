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
class CHttpFile : public ve::Ref {
public:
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

    std::string m_strTag;
    ve::RefPtr<ve::Ref> m_pTarget;
    ve::Callback<HttpFileInfo*> m_Handler;
};
