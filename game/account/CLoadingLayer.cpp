/*
 * Runs the loading screen, from the first requests to the main scene. Five requests go out
 * together on entering, but their answers are used in a fixed order: the video list, then copying
 * videos and loading textures, then user info, house offer, config and decorate costs. Each
 * request has a ChainTicket that remembers an answer arriving early, and m_nAwaitedStep names the
 * one answer the chain may act on now. Finished steps move the bar and its spark. A request that
 * fails stops the chain, and unless the channel already shows a server error, a box leads back to
 * the login.
 */
#include "account/CLoadingLayer.h"

#include <cstdio>

#include "app/CSceneManager.h"
#include "house/HourseArt.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/RepeatForever.h"
#include "engine/core/Scene.h"
#include "engine/platform/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/render/Animate.h"
#include "engine/render/Animation.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

// Stands in as the channel's target for one chain request. The channel holds
// it until the answer has been handled, whatever the outcome, so once the
// layer is its only holder without a success having arrived, the request has
// failed.
class CLoadingLayer::ChainTicket : public ve::Ref {
public:
    ChainTicket(CLoadingLayer* owner, ChainStep step) : owner_(owner), step_(step) {}
    // The flag is set before the owner is told. If the chain has not reached this step yet, the
    // owner ignores the call and awaitChainAnswer finds the flag later.
    void onAnswer() {
        answered_ = true;
        if (owner_) owner_->onChainAnswer(step_);
    }
    // A count of 1 is the layer's own RefPtr in m_Tickets. Any further RefPtr copy of a ticket
    // would hide a failed request.
    bool finishedWithoutAnswer() const { return !answered_ && getReferenceCount() == 1; }
    bool isAnswered() const { return answered_; }
    // The owner is a plain pointer, so it must be cleared before the layer goes away or stops
    // caring about the answer.
    void detach() { owner_ = nullptr; }

private:
    CLoadingLayer* owner_;
    ChainStep step_;
    bool answered_ = false;
};

namespace {

// The text after the last '/'; "" for names that are not a plain file name.
std::string videoFileName(const std::string& url) {
    // "a/b/clip.mp4" gives "clip.mp4", a name without a slash stays as it is, and "a/b/" gives "".
    size_t slash = url.find_last_of('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    // These two would name folders once appended to the writable path.
    if (name == "." || name == "..") return "";
    return name;
}

// Gives "" when the node is no CMessageBox, has no touch group or lacks the label.
std::string boxContent(ve::Node* box) {
    auto* messageBox = dynamic_cast<CMessageBox*>(box);
    if (!messageBox || !messageBox->getTouchGroup()) return "";
    auto* label = messageBox->getTouchGroup()->seekWidget<ve::LabelWidget>("Label_con");
    return label ? label->getStringValue() : "";
}

ve::Node* runningScene() {
    return CSceneManager::getInstance()->getRunningScene();
}

// The references keep the boxes alive, so a later comparison by pointer cannot mistake a new box
// for an old one at the same address. As the list is a copy, boxes can also be removed from the
// scene while walking it.
std::vector<ve::RefPtr<ve::Node>> messageBoxesOf(ve::Node* scene) {
    std::vector<ve::RefPtr<ve::Node>> boxes;
    if (scene)
        for (ve::Node* child : scene->getChildren())
            if (dynamic_cast<CMessageBox*>(child)) boxes.emplace_back(child);
    return boxes;
}

}  // namespace

ve::Scene* CLoadingLayer::scene() {
    ve::Scene* scene = ve::Scene::create();
    if (CLoadingLayer* layer = create()) scene->addChild(layer);
    return scene;
}

CLoadingLayer* CLoadingLayer::create() {
    return ve::createAutoreleased<CLoadingLayer>();
}

CLoadingLayer::CLoadingLayer() = default;

// The channel may still hold tickets after the layer is gone; detached ones take a late answer
// without calling back.
CLoadingLayer::~CLoadingLayer() {
    for (const ve::RefPtr<ChainTicket>& ticket : m_Tickets)
        if (ticket) ticket->detach();
}

bool CLoadingLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    char name[32];
    for (int i = 0; i < 12; ++i) {
        // Twelve numbered sheets and the nine below make 21 names, each the base of a .png and a
        // .plist.
        std::snprintf(name, sizeof name, "VesmoraProject%d", i);
        m_ResourceNames.push_back(name);
    }
    for (const char* n :
         {"dh10", "feiji", "texiao", "gameui", "shangpin", "zhubo", "fangwu", "beijing", "qishimeili"})
        m_ResourceNames.push_back(n);
    return true;
}

void CLoadingLayer::onEnter() {
    ve::Layer::onEnter();

    ve::TouchGroup* ui = CUiHelper::loadUi("LayoutRes/VesmoraProject_6.ExportJson");
    addChild(ui);
    // May be null when the layout has no such bar; the code that uses it checks, and loading goes
    // on without it.
    m_pProgressBar = ui->seekWidget<ve::LoadingBar>("ProgressBar_3");
    if (m_pProgressBar) m_pProgressBar->setPercent(1);

    addSpark();

    CHttpManager::getInstance()->startTick();

    ve::Settings* settings = ve::Settings::getInstance();
    // Only a setting that was switched off has an effect here; a missing one counts as on.
    if (!settings->getBool("set_effect", true)) ve::Audio::getInstance()->setEffectsVolume(0);
    if (!settings->getBool("set_music", true)) ve::Audio::getInstance()->setBackgroundMusicVolume(0);

    // Comes last because the answer's handler measures the bar and needs the layer to be running.
    requestVideoList();
}

void CLoadingLayer::addSpark() {
    ve::SpriteFrameCache* frames = ve::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("texiao.plist");
    ve::Node* spark = nullptr;
    if (frames->hasSpriteFrame("texiao0001.png")) {
        ve::Sprite* sprite = ve::Sprite::createWithSpriteFrameName("texiao0001.png");
        ve::Animation* animation = ve::Animation::create();
        char name[32];
        for (int i = 1; i <= 30; ++i) {
            std::snprintf(name, sizeof name, "texiao%04d.png", i);
            animation->addSpriteFrameWithName(name);
        }
        // Thirty pictures at 0.05 s each make a loop of 1.5 s.
        animation->setDelayPerUnit(0.05f);
        sprite->runAction(ve::RepeatForever::create(ve::Animate::create(animation)));
        spark = sprite;
    } else {
        // Without the sheet the bar still has to advance; only the picture is missing.
        spark = ve::Node::create();
    }
    spark->setName(kSparkName);
    if (m_pProgressBar) {
        const ve::Vec2 bar = m_pProgressBar->getPosition();
        // Takes the position as the bar's centre and starts 5 units inside its left end: a bar at
        // x 320 and 400 wide puts the spark at 125.
        spark->setPosition(bar.x - m_pProgressBar->getSize().width / 2 + 5, bar.y);
    }
    // gotoNextStep finds the spark by this tag, whether it is the sprite or the plain node.
    addChild(spark, 1, kSparkTag);
}

// Sends all five requests, not just this one, so the later answers can arrive while videos are
// copied and textures load.
void CLoadingLayer::requestVideoList() {
    sendChainRequests();
    awaitChainAnswer(kVideoListStep);
}

// Sorts the listed videos into present and missing, fixes the number of steps and starts the
// copying. Entries without a usable name count as missing, so they still take up a step that
// videoCopyData then finishes.
void CLoadingLayer::requestVideoListCallback() {
    if (!isRunning()) return;
    std::vector<std::string> missing;
    int present = 0;
    for (const std::string& url : *CDataManager::getInstance()->getVideoList()) {
        const std::string name = videoFileName(url);
        if (isVideoExist(name))
            ++present;
        else
            missing.push_back(name);
    }
    // One step for each texture name and each missing video, plus the request steps. It can only
    // be set here, once the list is known.
    m_nTotalSteps =
        static_cast<int>(m_ResourceNames.size()) + kRequestSteps + static_cast<int>(missing.size());
    // The spark moves by this much per step, so it crosses the bar's width in m_nTotalSteps steps:
    // 500 units and 25 steps give 20 each.
    m_fStepAdvance = m_pProgressBar ? m_pProgressBar->getSize().width / static_cast<float>(m_nTotalSteps) : 0;
    m_nVideosToCopy = static_cast<int>(missing.size());
    ve::log("CLoadingLayer: %d videos present, %d to copy", present, m_nVideosToCopy);

    // With nothing to copy downVideoCallback is never called, so the textures must be started from
    // here.
    if (missing.empty()) {
        loadGameResourse();
        return;
    }
    const ve::Size win = ve::Director::getInstance()->getWinSize();
    m_pVideoLabel = ve::Label::create("", CommonFunction::kFontName, 25);
    m_pVideoLabel->setName(kVideoLabelName);
    m_pVideoLabel->setColor(ve::Color3B(0, 0, 0));
    m_pVideoLabel->setPosition(win.width / 2, 30);
    addChild(m_pVideoLabel);
    // Copies one after another within this call. The counter reaches 0 on the last entry, and that
    // call starts the textures.
    for (const std::string& name : missing) {
        m_pVideoLabel->setString(CommonFunction::getChineseStringByKey("zhengzaixiazai"));
        videoCopyData(name);
    }
}

// Looks only in the writable folder, so a shipped video that has not been copied yet counts as
// missing. Being able to open the file is enough; its content is not checked.
bool CLoadingLayer::isVideoExist(const std::string& name) const {
    if (name.empty()) return false;
    FILE* f = std::fopen((ve::FileUtils::getInstance()->getWritablePath() + name).c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Each path through here, with videoDelData, ends in exactly one downVideoCallback. Without that
// the counter would miss 0 and loading would stop.
void CLoadingLayer::videoCopyData(const std::string& name) {
    ve::FileUtils* files = ve::FileUtils::getInstance();
    std::string data;
    // A name from the server that is no plain file name, or a video the app
    // does not ship: its step counts as done so the bar still reaches the end.
    if (name.empty() || files->fullPathForFilename(name).empty() || !files->getFileData(name, data)) {
        ve::log("CLoadingLayer: video \"%s\" is not in the resources; skipped", name.c_str());
        downVideoCallback();
        return;
    }
    // Written whole or not at all: a cut copy would count as present forever.
    // The shipped copy is only removed once the new one is in place.
    if (!files->writeFileAtomic(files->getWritablePath() + name, data)) {
        ve::log("CLoadingLayer: video \"%s\" could not be written; skipped", name.c_str());
        downVideoCallback();
        return;
    }
    videoDelData(name);
}

void CLoadingLayer::videoDelData(const std::string& name) {
    ve::FileUtils* files = ve::FileUtils::getInstance();
    // A lent resource folder (the desktop's source tree) keeps its shipped copy.
    if (!files->areResourcesOwned()) {
        downVideoCallback();
        return;
    }
    const std::string path = files->fullPathForFilename(name);
    // A failed removal is only logged, since the new copy is already in place and the step is
    // done.
    if (!path.empty() && !files->removeFile(path))
        ve::log("CLoadingLayer: could not remove the shipped copy of \"%s\"", name.c_str());
    downVideoCallback();
}

void CLoadingLayer::downVideoCallback() {
    --m_nVideosToCopy;
    ve::log("CLoadingLayer: %d videos left to copy", m_nVideosToCopy);
    gotoNextStep();
    if (m_nVideosToCopy == 0) loadGameResourse();
}

// Asks for the texture of each name. The counters are set before the first request, so a callback
// can count correctly however soon it comes.
void CLoadingLayer::loadGameResourse() {
    m_nLoadedTextures = 0;
    ve::TextureCache* cache = ve::TextureCache::getInstance();
    // The first screen's strips of the map's backdrop, not its 14 MiB sheet.
    const std::vector<std::string> strips = HourseArt::backdropStartFiles();
    m_bBackdropInStrips = !strips.empty();
    m_nBackdropStripsLeft = static_cast<int>(strips.size());
    for (const std::string& name : m_ResourceNames) {
        // The backdrop's one name is replaced by several strips with a callback of their own; when
        // there are no strips the sheet loads like the others.
        if (m_bBackdropInStrips && name == HourseArt::kBackdropSheet)
            for (const std::string& strip : strips)
                cache->addImageAsync(strip, this, &CLoadingLayer::loadBackdropStripCallback);
        else
            cache->addImageAsync(name + ".png", this, &CLoadingLayer::loadGameResourseCallback);
    }
}

void CLoadingLayer::loadBackdropStripCallback(ve::Texture*) {
    // The strips together count as one texture. With 6 strips, five calls only count down and the
    // sixth reports the backdrop, so the total still matches the number of names.
    if (--m_nBackdropStripsLeft != 0) return;
    HourseArt::holdBackdropStart();
    loadGameResourseCallback(nullptr);
}

void CLoadingLayer::loadGameResourseCallback(ve::Texture*) {
    // Loading can finish after the layer has left the screen; the chain must not go on then.
    if (!isRunning()) return;
    gotoNextStep();
    ++m_nLoadedTextures;
    ve::log("CLoadingLayer: %d textures loaded", m_nLoadedTextures);
    // Continues only after the last name, so the frame lists are read once, with the textures
    // already reported.
    if (m_nLoadedTextures != static_cast<int>(m_ResourceNames.size())) return;
    ve::SpriteFrameCache* frames = ve::SpriteFrameCache::getInstance();
    // The backdrop's list is left out when it came in strips, because its whole sheet was not
    // loaded.
    for (const std::string& name : m_ResourceNames)
        if (!(m_bBackdropInStrips && name == HourseArt::kBackdropSheet)) frames->addSpriteFramesWithFile(name + ".plist");
    requestUserInfoData();
}

// Sends nothing: the request went out on entering. Like the three request methods further down, it
// only lets the chain accept that answer, at once if it is already there.
void CLoadingLayer::requestUserInfoData() {
    awaitChainAnswer(kUserInfoStep);
}

// Each answer handler from here on does the same: stop if the layer is no longer running, finish
// one step, then wait for the next answer.
void CLoadingLayer::requestUserInfoDataCallback() {
    if (!isRunning()) return;
    gotoNextStep();
    requestBuildHourseInfoData();
}

void CLoadingLayer::requestBuildHourseInfoData() {
    awaitChainAnswer(kHouseOfferStep);
}

void CLoadingLayer::requestBuildHourseInfoDataCallback() {
    if (!isRunning()) return;
    gotoNextStep();
    requestGameConfig();
}

void CLoadingLayer::requestGameConfig() {
    awaitChainAnswer(kConfigStep);
}

void CLoadingLayer::requestGameConfigCallback() {
    if (!isRunning()) return;
    gotoNextStep();
    requestDecorateList();
}

void CLoadingLayer::requestDecorateList() {
    awaitChainAnswer(kDecorateStep);
}

// The end of the chain: by now videos, textures and all five answers have been dealt with, so the
// main scene can start.
void CLoadingLayer::requestDecorateListCallback() {
    if (!isRunning()) return;
    gotoNextStep();
    CSceneManager::getInstance()->runMainScene();
}

// The percentage is cut to a whole number: 5 of 20 steps give 25, 1 of 3 gives 33. The check for
// zero steps avoids a division by zero, as the total is not known before the video list has
// arrived.
void CLoadingLayer::gotoNextStep() {
    ++m_nFinishedSteps;
    if (m_pProgressBar && m_nTotalSteps > 0)
        m_pProgressBar->setPercent(static_cast<int>(static_cast<float>(m_nFinishedSteps) /
                                                    static_cast<float>(m_nTotalSteps) * 100.0f));
    if (ve::Node* spark = getChildByTag(kSparkTag))
        spark->setPositionX(spark->getPositionX() + m_fStepAdvance);
}

void CLoadingLayer::sendChainRequests() {
    // Taken before anything is sent, so onChainRequestFailed can tell older boxes from those that
    // these requests caused.
    m_BoxesAtSend = messageBoxesOf(runningScene());
    // Read before the user info answer arrives; three of the requests use the id known at this
    // moment.
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    sendChainRequest(kVideoListStep, MSG_VIDEO_LIST, CMessageCatalogue::buildVideoListRequest());
    sendChainRequest(kUserInfoStep, MSG_USER_INFO, CMessageCatalogue::buildUserRequest(MSG_USER_INFO, user));
    sendChainRequest(kHouseOfferStep, MSG_BUILD_HOURSE_INFO,
                     CMessageCatalogue::buildUserRequest(MSG_BUILD_HOURSE_INFO, user));
    sendChainRequest(kConfigStep, MSG_GAME_CONFIG, CMessageCatalogue::buildGameConfigRequest());
    sendChainRequest(kDecorateStep, MSG_DECORATE_COST_LIST,
                     CMessageCatalogue::buildUserRequest(MSG_DECORATE_COST_LIST, user));
    // A failed request does not call the ticket, so failures have to be polled for. This starts
    // after all tickets exist.
    schedule(&CLoadingLayer::checkChainRequest);
}

// No mask, not even for the house offer: a chained mask came down with the previous
// answer at once, and one put up on entering would only cover the bar.
void CLoadingLayer::sendChainRequest(ChainStep step, En_Message_ID id, const Json::Value& value) {
    // An answer to a replaced request must not count for the new one.
    if (m_Tickets[step]) m_Tickets[step]->detach();
    m_Tickets[step] = ve::RefPtr<ChainTicket>(new ChainTicket(this, step));
    // The new object starts with a reference of its own. If it were kept, the count could not fall
    // to 1 and finishedWithoutAnswer would never report a failure.
    m_Tickets[step]->release();  // the RefPtr holds the only reference
    CHttpManager::getInstance()->sendHttpRequest(id, value, m_Tickets[step].get(), &ChainTicket::onAnswer,
                                                 false);
}

void CLoadingLayer::awaitChainAnswer(ChainStep step) {
    // Textures may still finish loading after a request has failed; this stops the chain from
    // going on behind the failure box.
    if (m_bChainFailed) return;
    m_nAwaitedStep = step;
    // When the later answers are all there, each handler leads straight into the next, so a single
    // call can run through to the main scene.
    if (m_Tickets[step] && m_Tickets[step]->isAnswered()) onChainAnswer(step);
}

void CLoadingLayer::onChainAnswer(ChainStep step) {
    // An early answer is dropped here without loss, since its ticket stays marked as answered.
    if (m_bChainFailed || step != m_nAwaitedStep) return;
    // Cleared before the handler runs, because the handler may set the next step; clearing it
    // afterwards would wipe that out and stall the chain. It also makes a repeated answer do
    // nothing.
    m_nAwaitedStep = -1;
    switch (step) {
        case kVideoListStep:
            requestVideoListCallback();
            break;
        case kUserInfoStep:
            requestUserInfoDataCallback();
            break;
        case kHouseOfferStep:
            requestBuildHourseInfoDataCallback();
            break;
        case kConfigStep:
            requestGameConfigCallback();
            break;
        case kDecorateStep:
            requestDecorateListCallback();
            break;
        case kChainSteps:
            break;
    }
}

// Looks for a ticket the channel has let go of without success. Steps that are not awaited yet
// count too, so a failure ends the chain even while textures are loading.
void CLoadingLayer::checkChainRequest(float) {
    bool waiting = false;
    for (const ve::RefPtr<ChainTicket>& ticket : m_Tickets) {
        if (!ticket || ticket->isAnswered()) continue;
        if (!ticket->finishedWithoutAnswer()) {
            waiting = true;
            continue;
        }
        // The first failure ends the chain; the others it takes with it show nothing more.
        unschedule(&CLoadingLayer::checkChainRequest);
        // Must be followed by the return, as the call empties the tickets this loop walks over.
        onChainRequestFailed();
        return;
    }
    // With each request answered nothing can fail any more, so the polling ends.
    if (!waiting) unschedule(&CLoadingLayer::checkChainRequest);
}

void CLoadingLayer::onChainRequestFailed() {
    m_bChainFailed = true;
    for (ve::RefPtr<ChainTicket>& ticket : m_Tickets) {
        // Requests still under way keep their tickets in the channel; detaching makes their
        // answers harmless to the stopped chain.
        if (ticket) ticket->detach();
        ticket.reset();
    }
    ve::Node* scene = runningScene();
    if (!scene) return;
    const std::string netLinkFail = CommonFunction::getChineseStringByKey("netlinkfail");
    for (const ve::RefPtr<ve::Node>& box : messageBoxesOf(scene)) {
        bool older = false;
        // Boxes that were up before sending have nothing to do with this failure and are left
        // alone.
        for (const ve::RefPtr<ve::Node>& before : m_BoxesAtSend) older = older || before == box;
        if (older) continue;
        // The channel answered this request with a box: a server error stops
        // the chain there; its own network-failure box (shown while a mask is
        // up) only closes, so it gives way to one that leads back to the login.
        if (box->getTag() != CHttpManager::kErrorBoxTag || boxContent(box.get()) != netLinkFail) {
            m_BoxesAtSend.clear();
            return;
        }
        scene->removeChild(box.get(), true);
    }
    m_BoxesAtSend.clear();
    ve::log("CLoadingLayer: a request of the chain failed; back to the login");
    // Uses the channel's own tag and z-order, so it stands where the removed network box stood,
    // but its button calls onNetLinkFailConfirm.
    CMessageBox* fail =
        CMessageBox::create("", netLinkFail, this, &CLoadingLayer::onNetLinkFailConfirm, nullptr, 0);
    if (fail) scene->addChild(fail, CHttpManager::kErrorBoxZOrder, CHttpManager::kErrorBoxTag);
}

// The chain is not retried from here; the login scene takes over.
void CLoadingLayer::onNetLinkFailConfirm() {
    CSceneManager::getInstance()->runLoginScene();
}
