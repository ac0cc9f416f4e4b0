#pragma once

#include <json/value.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/Layer.h"
#include "engine/core/Ref.h"
#include "net/En_Message_ID.h"

namespace ve {
class Label;
class LoadingBar;
class Scene;
class Texture;
}  // namespace ve

// Runs once after every login: puts the server's videos into the writable
// folder, loads the shared textures and sheets, fetches the player's base data
// in a fixed chain of steps, advances one bar over all of it and then opens
// the main scene. The chain's five requests are independent of one another, so
// all go out on entering (one round trip instead of five on a slow link); each
// answer is taken up only when the chain reaches its step. Each step runs only
// while the layer is on the stage, so a layer that was left (a kick-off) never
// switches scenes later.
class CLoadingLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "CLoadingLayer";
    static constexpr const char* kSparkName = "CLoadingLayer_spark";
    static constexpr const char* kVideoLabelName = "CLoadingLayer_video";
    static constexpr int kSparkTag = 10985;
    static constexpr int kRequestSteps = 4;

    static ve::Scene* scene();
    static CLoadingLayer* create();
    CLoadingLayer();
    ~CLoadingLayer() override;
    bool init() override;
    void onEnter() override;

    void requestVideoList();
    void requestVideoListCallback();
    bool isVideoExist(const std::string& name) const;
    void videoCopyData(const std::string& name);
    void videoDelData(const std::string& name);
    void downVideoCallback();
    void loadGameResourse();
    void loadGameResourseCallback(ve::Texture* texture);
    void loadBackdropStripCallback(ve::Texture* texture);
    void requestUserInfoData();
    void requestUserInfoDataCallback();
    void requestBuildHourseInfoData();
    void requestBuildHourseInfoDataCallback();
    void requestGameConfig();
    void requestGameConfigCallback();
    void requestDecorateList();
    void requestDecorateListCallback();
    void gotoNextStep();

    const std::vector<std::string>& getResourceNames() const { return m_ResourceNames; }
    int getFinishedSteps() const { return m_nFinishedSteps; }
    int getTotalSteps() const { return m_nTotalSteps; }
    float getStepAdvance() const { return m_fStepAdvance; }
    ve::LoadingBar* getProgressBar() const { return m_pProgressBar; }

    // A chain request that ended without success: a server error leaves the
    // channel's box up and the chain stopped; a failure at the network level
    // shows "netlinkfail" and its confirm goes back to the login scene.
    void onChainRequestFailed();
    void onNetLinkFailConfirm();

private:
    class ChainTicket;
    enum ChainStep {
        kVideoListStep,
        kUserInfoStep,
        kHouseOfferStep,
        kConfigStep,
        kDecorateStep,
        kChainSteps
    };
    void sendChainRequests();
    void sendChainRequest(ChainStep step, En_Message_ID id, const Json::Value& value);
    // Runs the step's callback once its answer is in: now, or when it arrives.
    void awaitChainAnswer(ChainStep step);
    void onChainAnswer(ChainStep step);
    void checkChainRequest(float dt);
    void addSpark();

    std::vector<std::string> m_ResourceNames;
    int m_nFinishedSteps = 0;
    int m_nTotalSteps = 0;
    float m_fStepAdvance = 0;
    int m_nLoadedTextures = 0;
    // The map's backdrop loads as strips (one step when the last arrives).
    int m_nBackdropStripsLeft = 0;
    bool m_bBackdropInStrips = false;
    int m_nVideosToCopy = 0;
    ve::LoadingBar* m_pProgressBar = nullptr;
    ve::Label* m_pVideoLabel = nullptr;

    std::array<ve::RefPtr<ChainTicket>, kChainSteps> m_Tickets;
    int m_nAwaitedStep = -1;
    bool m_bChainFailed = false;
    // The message boxes on the scene when the requests went out, to tell a box
    // the channel put up for one of them from older ones.
    std::vector<ve::RefPtr<ve::Node>> m_BoxesAtSend;
};
