// Arbitrary bytes as the answer to every message id, through the channel's
// completion path (HTTP response -> parse -> status -> dispatch or error box).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CSceneManager.h"
#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/platform/CredentialStore.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/HttpRequest.h"
#include "engine/platform/HttpResponse.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/INetFeedback.h"

namespace {

constexpr int kIdCount = 64;

class PlainNodes : public INetFeedback {
public:
    ve::Node* createWaitMask() override { return ve::Node::create(); }
    ve::Node* createMessageBox(const std::string&, const ve::Callback<>&, bool) override { return ve::Node::create(); }
};

// Fast-registration answers must not reach the machine's real saved login.
class MemoryCredentials : public ve::CredentialBackend {
public:
    bool load(std::map<std::string, std::string>& out) override {
        out = values_;
        return true;
    }
    bool save(const std::map<std::string, std::string>& v) override {
        values_ = v;
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

PlainNodes g_feedback;
ve::Scene* g_scene = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ve::Log::setStderr(false);
    ve::CredentialStore::getInstance()->setBackend(std::make_unique<MemoryCredentials>());
    ve::FileUtils::getInstance()->setResourceRoot(VESMORA_SOURCE_DIR "/resources");
    ve::FileUtils::getInstance()->setSearchPaths({"GameConfig"});
    g_scene = ve::Scene::create();
    g_scene->retain();
    // Recorded only; the frame loop never runs here.
    CSceneManager::getInstance()->setCurSceneAndReplace(g_scene, SCENE_MAIN);
    CHttpManager::getInstance()->setFeedback(&g_feedback);
    return 0;
}

// First byte: the message id (low 6 bits), whether a mask is up (bit 6) and
// whether every id gets the same answer (bit 7). The rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int id = data[0] % kIdCount;
    const bool withMask = (data[0] & 0x40) != 0;
    const bool allIds = (data[0] & 0x80) != 0;
    const std::vector<char> body(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);

    CHttpManager* http = CHttpManager::getInstance();
    for (int i = allIds ? 0 : id; i < (allIds ? kIdCount : id + 1); ++i) {
        if (withMask && !g_scene->getChildByTag(CHttpManager::kWaitMaskTag))
            g_scene->addChild(ve::Node::create(), CHttpManager::kWaitMaskZOrder, CHttpManager::kWaitMaskTag);
        ve::RefPtr<ve::HttpRequest> request(new ve::HttpRequest());
        request->release();
        request->setRequestType(ve::HttpRequest::Type::POST);
        request->setTag(std::to_string(i));
        ve::RefPtr<ve::HttpResponse> response(new ve::HttpResponse(request.get()));
        response->release();
        response->setSucceed(true);
        response->setResponseCode(200);
        response->setResponseData(body);
        http->onHttpRequestCompleted(ve::HttpClient::getInstance(), response.get());
    }

    // The store stays a plain value: copying and comparing walks every record.
    CDataManager snapshot = *CDataManager::getInstance();
    if (!(snapshot == *CDataManager::getInstance())) __builtin_trap();
    // The video list appends by design; keep long runs bounded.
    if (CDataManager::getInstance()->getVideoList()->size() > 100000) CDataManager::getInstance()->getVideoList()->clear();
    g_scene->removeAllChildren();
    ve::AutoreleasePool::getInstance()->drain();
    return 0;
}
