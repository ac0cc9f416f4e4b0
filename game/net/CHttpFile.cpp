/*
 * Fetches a file with one GET request, writes the body to local storage and passes the outcome to
 * a one-shot handler. create prepares the folders and sends the request, SetHandler then attaches
 * the receiver, and the completion callback checks the file name, saves the data and ends in
 * callHandler. The tag, built from folder and url, travels with the request and supplies the file
 * name when the answer arrives.
 */
#include "net/CHttpFile.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpResponse.h"

const char* gl_strFTP = "";

namespace {

// Returns the whole text when c does not occur; "a/b.png" with '/' gives "b.png".
std::string afterLast(const std::string& s, char c) {
    const size_t at = s.rfind(c);
    return at == std::string::npos ? s : s.substr(at + 1);
}

// The name comes from the network: never let it name the folder itself or its parent.
bool isUsableFileName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool writeWhole(const std::string& path, const std::vector<char>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing comes first so that it happens even after a short write, and its result counts
    // because buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

CHttpFile* CHttpFile::create(const char* url, const char* folder) {
    CHttpFile* file = new CHttpFile();
    if (!file->InitHttpFileManager(url, folder)) {
        delete file;
        return nullptr;
    }
    file->autorelease();
    return file;
}

bool CHttpFile::InitHttpFileManager(const char* url, const char* folder) {
    const std::string strUrl = url ? url : "";
    // An empty url still counts as success: the caller gets an object, but no answer will come to
    // call its handler.
    if (strUrl.empty()) return true;

    m_pTarget.reset();
    m_Handler = ve::Callback<HttpFileInfo*>();

    std::string strFolder = folder ? folder : "";
    for (char& c : strFolder)
        if (c == '\\') c = '/';

    const std::string writable = ve::FileUtils::getInstance()->getWritablePath();
    std::string sofar;
    size_t start = 0;
    // Creates the folders one level at a time, as mkdir makes no parents: "a/b//c" gives a/, a/b/
    // and a/b/c/, with empty parts skipped. Its result is ignored, so folders that already exist
    // do not stop the download.
    while (start <= strFolder.size()) {
        size_t end = strFolder.find('/', start);
        if (end == std::string::npos) end = strFolder.size();
        const std::string part = strFolder.substr(start, end - start);
        if (!part.empty()) {
            sofar += part + "/";
            ::mkdir((writable + sofar).c_str(), 0740);
        }
        start = end + 1;
    }

    m_strTag = strFolder;
    if (!m_strTag.empty() && m_strTag.back() != '/') m_strTag += '/';
    m_strTag += strUrl;

    ve::HttpRequest* request = new ve::HttpRequest();
    request->setRequestType(ve::HttpRequest::Type::GET);
    request->setUrl(std::string(gl_strFTP) + strUrl);
    request->setResponseCallback(this, &CHttpFile::onHttpRequestCompleted);
    request->setTag(m_strTag);
    ve::HttpClient::getInstance()->send(request);
    request->release();
    return true;
}

void CHttpFile::callHandler(HttpFileInfo* info) {
    // Dropped before the call so the target is freed right after it, not with this object.
    ve::RefPtr<ve::Ref> target = std::move(m_pTarget);
    // Moving the handler out makes it fire at most once, and lets it attach a new one to this
    // object during the call.
    ve::Callback<HttpFileInfo*> handler = std::move(m_Handler);
    m_Handler = ve::Callback<HttpFileInfo*>();
    if (handler) handler(info);
}

// A null response ends without a report; each other path goes through callHandler exactly once.
void CHttpFile::onHttpRequestCompleted(ve::HttpClient*, ve::HttpResponse* response) {
    if (!response) return;
    const std::string tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : m_strTag;
    if (!tag.empty()) ve::log("CHttpFile: %s completed", tag.c_str());
    ve::log("CWebFile: response code: %d", static_cast<int>(response->getResponseCode()));

    if (!response->isSucceed()) {
        ve::log("CWebFile: response failed");
        ve::log("CWebFile: error buffer: %s", response->getErrorBuffer().c_str());
        callHandler(nullptr);
        return;
    }

    HttpFileInfo info;
    info.fileName = afterLast(tag, '/');
    if (!isUsableFileName(info.fileName)) {
        ve::log("CWebFile: refusing to write \"%s\"", info.fileName.c_str());
        callHandler(nullptr);
        return;
    }
    info.localPath = ve::FileUtils::getInstance()->getWritablePath() + info.fileName;
    if (!writeWhole(info.localPath, response->getResponseData())) {
        ve::log("CWebFile: cannot write %s", info.localPath.c_str());
        callHandler(nullptr);
        return;
    }
    ve::log("CWebFile: Http file download end.");
    info.responseCode = static_cast<int>(response->getResponseCode());
    info.extension = afterLast(tag, '.');
    info.url = response->getHttpRequest() ? response->getHttpRequest()->getUrl() : std::string();
    // info lives on this stack frame, so the handler must copy what it wants to keep.
    callHandler(&info);
}
