/*
 * Fetches a file by HTTP GET and keeps a cut transfer on disk so that the next attempt asks only
 * for the rest. Setting up a download builds its tag, URL and part path and sends the first
 * attempt; the answer then either saves what arrived and sends another attempt, or finishes the
 * file and reports to the handler. The attempts share their state through the part file and the
 * ".etag" file beside it, whose size and content decide the headers of the next request. Both
 * files must describe the same version of the remote file, so they are written and dropped
 * together.
 */
#include "net/CHttpFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpResponse.h"

// The pointer itself can be changed. It is read when a download is set up, so a new prefix applies
// to later downloads and not to the retries of a running one.
const char* gl_strFTP = "";

namespace {

// "a/b.png" cut at '/' gives "b.png", "a/" gives "", and a string without the character comes back
// whole.
std::string afterLast(const std::string& s, char c) {
    const size_t at = s.rfind(c);
    return at == std::string::npos ? s : s.substr(at + 1);
}

// The name comes from the network: never let it name the folder itself or its parent.
bool isUsableFileName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// The mode decides between replacing ("wb") and appending ("ab"). The result of fclose counts too,
// because buffered bytes may reach the disk only there and a full disk would otherwise go
// unnoticed.
bool writeBytes(const std::string& path, const std::vector<char>& data, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return false;
    const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

bool writeWhole(const std::string& path, const std::vector<char>& data) { return writeBytes(path, data, "wb"); }

// -1 means no regular file at that path, which callers must tell apart from 0, an empty file.
long long fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

// Only the header's side is lowered, so lowerName must be given in lower case. The colon has to
// follow the name directly, which keeps "etag" from matching a longer name. The first match wins,
// and "" stands for both absent and empty.
std::string headerValue(const std::vector<std::string>& headers, const char* lowerName) {
    const size_t n = std::strlen(lowerName);
    for (const std::string& h : headers) {
        if (h.size() <= n || h[n] != ':') continue;
        bool same = true;
        // The cast matters: tolower is undefined for a negative char.
        for (size_t i = 0; i < n && same; ++i) same = std::tolower(static_cast<unsigned char>(h[i])) == lowerName[i];
        if (!same) continue;
        const size_t v = h.find_first_not_of(' ', n + 1);
        return v == std::string::npos ? std::string() : h.substr(v);
    }
    return {};
}

// The version tag kept beside a part ("" when none), read back for If-Range.
std::string readTag(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    char buf[128];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::string tag(buf, n);
    // Only a plain quoted token goes back into a header.
    for (const char ch : tag)
        if (ch < 0x21 || ch > 0x7e) return {};
    // A completely filled buffer may hold only the beginning of a longer tag, so 128 bytes or more
    // count as no tag.
    return n < sizeof buf ? tag : std::string();
}

// The two go together, since a tag left behind would vouch for the bytes of a different part.
// Files that do not exist are no problem here.
void dropPart(const std::string& part) {
    std::remove(part.c_str());
    std::remove((part + ".etag").c_str());
}

// The first byte of a "Content-Range: bytes a-b/n" answer; -1 when it is not one.
long long rangeStart(const std::vector<std::string>& headers) {
    const std::string v = headerValue(headers, "content-range");
    if (v.rfind("bytes ", 0) != 0) return -1;
    char* end = nullptr;
    const long long a = std::strtoll(v.c_str() + 6, &end, 10);
    return end && *end == '-' && a >= 0 ? a : -1;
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
    // A null or empty url still counts as success: the object exists, nothing is sent, and so its
    // handler is never called.
    const std::string strUrl = url ? url : "";
    if (strUrl.empty()) return true;

    // A handler set before this point is dropped; the one for this download has to be set
    // afterwards.
    m_pTarget.reset();
    m_Handler = ve::Callback<HttpFileInfo*>();

    std::string strFolder = folder ? folder : "";
    for (char& c : strFolder)
        if (c == '\\') c = '/';

    const std::string writable = ve::FileUtils::getInstance()->getWritablePath();
    std::string sofar;
    size_t start = 0;
    // mkdir makes one level at a time, so the path is built up piece by piece: "a//b" makes "a/"
    // and then "a/b/", the empty piece being skipped. A level that already exists just makes mkdir
    // fail, which is ignored.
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

    // Folder "img\a" with url "x/y.png" gives the tag "img/a/x/y.png", and from its last segment
    // the part file "y.png.part" directly in the writable folder.
    m_strTag = strFolder;
    if (!m_strTag.empty() && m_strTag.back() != '/') m_strTag += '/';
    m_strTag += strUrl;
    m_strUrl = std::string(gl_strFTP) + strUrl;
    const std::string name = afterLast(m_strTag, '/');
    m_strPartPath = isUsableFileName(name) ? writable + name + ".part" : std::string();
    // The first attempt goes out right below, so of three tries two are left for retry.
    m_nAttemptsLeft = kAttempts - 1;
    sendAttempt(false);
    return true;
}

void CHttpFile::sendAttempt(bool fresh) {
    ve::HttpRequest* request = new ve::HttpRequest();
    request->setRequestType(ve::HttpRequest::Type::GET);
    request->setUrl(m_strUrl);
    request->setResponseCallback(this, &CHttpFile::onHttpRequestCompleted);
    request->setTag(m_strTag);
    request->setTimeouts(kConnectTimeout, kReadTimeout, 0);
    // The failure branch of onHttpRequestCompleted saves the bytes that came before the cut;
    // without this there would be nothing to resume from.
    request->setKeepPartialBody(true);
    request->setFreshConnection(fresh);
    const long long have = m_strPartPath.empty() ? -1 : fileSize(m_strPartPath);
    // A missing or empty part means a plain GET of the whole file. With 1000 bytes kept, numbered
    // 0 to 999, the range starts at 1000.
    if (have > 0) {
        // "If-Range": the rest only of the version the part came from, else the whole file.
        std::vector<std::string> headers = {"Range: bytes=" + std::to_string(have) + "-"};
        const std::string tag = readTag(m_strPartPath + ".etag");
        if (!tag.empty()) headers.push_back("If-Range: " + tag);
        request->setHeaders(std::move(headers));
    }
    ve::HttpClient::getInstance()->send(request);
    request->release();
}

bool CHttpFile::retry() {
    // The count is lowered before sending, so a download that keeps being cut still ends.
    if (m_nAttemptsLeft <= 0) return false;
    --m_nAttemptsLeft;
    const long long have = m_strPartPath.empty() ? -1 : fileSize(m_strPartPath);
    ve::log("CWebFile: trying again from byte %lld", have > 0 ? have : 0);
    sendAttempt(true);
    return true;
}

void CHttpFile::callHandler(HttpFileInfo* info) {
    // Dropped before the call so the target is freed right after it, not with this object.
    ve::RefPtr<ve::Ref> target = std::move(m_pTarget);
    ve::Callback<HttpFileInfo*> handler = std::move(m_Handler);
    // A moved-from callback need not be empty, so it is cleared explicitly. This happens before
    // the call, so a handler set during the call is not wiped out.
    m_Handler = ve::Callback<HttpFileInfo*>();
    if (handler) handler(info);
}

void CHttpFile::onHttpRequestCompleted(ve::HttpClient*, ve::HttpResponse* response) {
    if (!response) return;
    const std::string tag = response->getHttpRequest() ? response->getHttpRequest()->getTag() : m_strTag;
    if (!tag.empty()) ve::log("CHttpFile: %s completed", tag.c_str());
    ve::log("CWebFile: response code: %d", static_cast<int>(response->getResponseCode()));

    const long code = response->getResponseCode();
    const std::vector<char>& data = response->getResponseData();
    // The size before this answer adds anything. Both the resume and the final join compare the
    // answer's range start with it.
    const long long have = m_strPartPath.empty() ? -1 : fileSize(m_strPartPath);
    if (!response->isSucceed()) {
        ve::log("CWebFile: response failed");
        ve::log("CWebFile: error buffer: %s", response->getErrorBuffer().c_str());
        // Keep what arrived of the file and go on from there; a transfer that brought nothing
        // (no link at all) is not tried again.
        bool kept = false;
        if (!m_strPartPath.empty() && !data.empty()) {
            if (code == 200) {
                // Code 200 means the body starts at byte 0, even if a range was asked for, so it
                // replaces the old part instead of being added to it.
                kept = writeBytes(m_strPartPath, data, "wb");
                const std::string tag = headerValue(response->getResponseHeaders(), "etag");
                const std::vector<char> tagBytes(tag.begin(), tag.end());
                // If the new tag is absent or cannot be stored, the old one must go, as it belongs
                // to the bytes just overwritten.
                if (tag.empty() || !writeBytes(m_strPartPath + ".etag", tagBytes, "wb"))
                    std::remove((m_strPartPath + ".etag").c_str());
            } else if (code == 206 && rangeStart(response->getResponseHeaders()) == std::max(0LL, have))
                kept = writeBytes(m_strPartPath, data, "ab");
        }
        // retry runs only when something was kept. The handler hears of the failure only once no
        // further attempt has been sent.
        if (!kept || !retry()) callHandler(nullptr);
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
    bool written = false;
    if (code == 206 || code == 416) {
        // The rest of the part file, or a part the file no longer has: never joined wrongly.
        const bool joins = code == 206 && have >= 0 && rangeStart(response->getResponseHeaders()) == have;
        // With 1000 bytes kept, "bytes 1000-4999/5000" joins, while another start or a 416 does
        // not. Dropping the part makes the next attempt ask for the whole file, and that uses up
        // one of the tries.
        if (!joins) {
            dropPart(m_strPartPath);
            ve::log("CWebFile: the kept part does not fit the file; starting over");
            if (!retry()) callHandler(nullptr);
            return;
        }
        // The rename happens only after the append succeeded, so the final name never shows a file
        // that is still being put together.
        written = writeBytes(m_strPartPath, data, "ab") && std::rename(m_strPartPath.c_str(), info.localPath.c_str()) == 0;
        std::remove((m_strPartPath + ".etag").c_str());
    } else {
        // The answer is the complete file, so it goes straight to its final name and an older part
        // is of no more use.
        written = writeWhole(info.localPath, data);
        if (!m_strPartPath.empty()) dropPart(m_strPartPath);
    }
    if (!written) {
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
