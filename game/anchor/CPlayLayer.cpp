/*
 * Shows the anchors one page at a time and leads from there to a match, the videos or a flower
 * gift. Entering the layer requests the list; the answer is copied into m_PlayAnchorList, and
 * finalShowPage() builds the page for m_nCurPage from it. Buttons and swipes change only
 * m_nCurPage and m_nDirection and then call showCurPage(), which slides the old page out before
 * the rebuild. finalShowPage() is also where the page number is clamped and the lock decided, so
 * the other methods may leave the number one step out of range.
 */
#include "anchor/CPlayLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include "anchor/CAnchorFormat.h"
#include "anchor/CVideoLayer.h"
#include "app/CSceneManager.h"
#include "app/PlatformBridge.h"
#include "engine/core/CallFunc.h"
#include "engine/core/Director.h"
#include "engine/core/Log.h"
#include "engine/core/MoveBy.h"
#include "engine/core/Scene.h"
#include "engine/core/Sequence.h"
#include "engine/core/Touch.h"
#include "engine/render/ParticleBatchNode.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LabelWidget.h"
#include "engine/ui/TouchGroup.h"
#include "mahjong/MatchLayer.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CMessageBox.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {

// One row per locked page: page 3 opens once the anchor on page 2 has intimacy level 5. textKey
// names the message shown on the overlay until then.
struct PageLock {
    int page;
    int level;
    const char* textKey;
};
// The anchor on page n opens when the one on page n - 1 reaches the level.
constexpr PageLock kPageLocks[] = {
    {2, 3, "playscenemeng1"},
    {3, 5, "playscenemeng2"},
    {4, 9, "playscenemeng3"},
};

std::string intText(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

bool released(ve::TouchEventType type) { return type == ve::TouchEventType::Ended; }

// Page buttons carry their anchor's id as tag. A sender that is no node gives -1, which the flower
// handler refuses and the video handler answers with the first anchor.
int senderTag(ve::Ref* sender) {
    auto* node = dynamic_cast<ve::Node*>(sender);
    return node ? node->getTag() : -1;
}

}  // namespace

CPlayLayer* CPlayLayer::create() { return ve::createAutoreleased<CPlayLayer>(); }

ve::Scene* CPlayLayer::scene() {
    ve::Scene* s = ve::Scene::create();
    if (CPlayLayer* layer = create()) s->addChild(layer);
    return s;
}

bool CPlayLayer::init() {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);

    m_pMainUi = CUiHelper::loadUi("VesmoraProject_11.ExportJson");
    addChild(m_pMainUi, 0, kMainUiTag);
    m_pMainUi->bindButtons(this, {
                               {"Button_back", &CPlayLayer::onBackTouchCallback},
                               {"Button_pre", &CPlayLayer::onPreTouchCallback},
                               {"Button_next", &CPlayLayer::onNextTouchCallback},
                               {"Button_start", &CPlayLayer::onStartTouchCallback},
                           });

    // The step is marked as done before the guide is even built, so leaving the screen early does
    // not bring it back next time.
    if (!CNbGuideLayer::getStepGuided(GUIDE_STEP_START_MATCH)) {
        CNbGuideLayer::setStepGuided(GUIDE_STEP_START_MATCH);
        addStartGuide();
    }
    return true;
}

// Cuts the guide's hole around the start button. The button's position is in its parent's space,
// so it goes through world space into this layer's. Without the button the hole stays at (0, 0)
// with the default radius.
void CPlayLayer::addStartGuide() {
    ve::Vec2 centre(0, 0);
    int radius = kGuideRadius;
    if (auto* start = m_pMainUi->seekWidget<ve::Button>("Button_start")) {
        ve::Node* parent = start->getParent();
        ve::Vec2 world = parent ? parent->convertToWorldSpace(start->getPosition()) : start->getPosition();
        centre = convertToNodeSpace(world);
        // Wide enough to light the whole button, not only its middle.
        const ve::Size size = start->getContentSize();
        // Half the button's diagonal plus 4: a button of 160 x 60 gives hypot(80, 30) = 85.4,
        // rounded up to 86, so the radius is 90. A small button keeps kGuideRadius.
        radius = std::max(radius, static_cast<int>(std::ceil(std::hypot(size.width / 2, size.height / 2))) + 4);
    }
    CNbGuideLayer* guide = CNbGuideLayer::create(centre, radius, this, &CPlayLayer::goMatchScene);
    if (!guide) return;
    // Until there is an anchor to play, a tap in the hole is swallowed and the guide waits.
    guide->setAcceptsTaps(hasAnchorList());
    m_pGuide = guide;
    addChild(guide, kGuideZ);
}

CNbGuideLayer* CPlayLayer::getGuide() const {
    // The RefPtr keeps the guide object alive after it has left the screen, so having a parent is
    // what tells whether it is still shown.
    return m_pGuide && m_pGuide->getParent() ? m_pGuide.get() : nullptr;
}

// Touches are not swallowed, so following a swipe here does not take them from the widgets. The
// list is requested on each entry, not once in init(), so coming back to the layer refreshes it.
void CPlayLayer::onEnter() {
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(0);
    setSwallowsTouches(false);
    setTouchEnabled(true);
    ve::Layer::onEnter();
    onRequestPlayAnchor();
}

void CPlayLayer::onExit() {
    setTouchEnabled(false);
    ve::Layer::onExit();
}

void CPlayLayer::onRequestPlayAnchor() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_PLAY_ANCHOR_LIST, CMessageCatalogue::buildUserRequest(MSG_PLAY_ANCHOR_LIST, user), this,
        &CPlayLayer::onRequestPlayAnchorCallback);
}

void CPlayLayer::onRequestPlayAnchorCallback() {
    // Pages are drawn from this copy. Changes made to CDataManager's list, as after a flower,
    // reach the screen only when the copy is taken again.
    m_PlayAnchorList = *CDataManager::getInstance()->getPlayAnchorListData();
    m_bListArrived = true;
    m_nPerPage = 1;
    // Division rounded up; with one anchor a page, 4 anchors give 4 pages and an empty list gives
    // 0.
    m_nPageCount = static_cast<int>((m_PlayAnchorList.size() + m_nPerPage - 1) / m_nPerPage);
    // m_bListArrived and the list must be set by now, since hasAnchorList() tests both. From here
    // on a tap in the guide's hole can start the match.
    if (m_pGuide) m_pGuide->setAcceptsTaps(hasAnchorList());
    // After a flower the same page is redrawn in place; sliding would look like a page change.
    if (m_nRefresh == 1)
        finalShowPage();
    else
        showCurPage();
}

// Slides only when a page is on screen and the new number exists. At either end, or on the first
// list, the page is rebuilt at once and finalShowPage() pulls the number back into range.
void CPlayLayer::showCurPage() {
    ve::Node* page = getChildByTag(kPageLayerTag);
    if (page && m_nCurPage >= 1 && m_nCurPage <= m_nPageCount) {
        // A quick second press would otherwise leave two slides running, each with its own rebuild
        // at the end. The stopped slide never reaches its callback, and the new one starts from
        // where the page is now.
        page->stopAllActions();
        page->runAction(ve::Sequence::create(
            ve::MoveBy::create(kSlideSeconds, ve::Vec2(static_cast<float>(m_nDirection) * kSlideDistance, 0)),
            ve::CallFunc::create(this, &CPlayLayer::finalShowPage)));
    } else {
        finalShowPage();
    }
}

// Hit test done by hand, because buttons with touch turned off report nothing themselves. It
// covers the page's three buttons and the start button of the main layout.
bool CPlayLayer::tapsLockedButton(const ve::Vec2& p) const {
    ve::Node* page = getChildByTag(kPageLayerTag);
    auto* ui = page ? dynamic_cast<ve::TouchGroup*>(page->getChildByTag(kPageUiTag)) : nullptr;
    std::vector<ve::Widget*> buttons;
    if (ui)
        for (const char* name : {"Button_video", "Button_23", "Button_6"}) buttons.push_back(ui->seekWidgetByName(name));
    buttons.push_back(m_pMainUi ? m_pMainUi->seekWidgetByName("Button_start") : nullptr);
    for (ve::Widget* b : buttons) {
        if (!b || !b->isVisible()) continue;
        // In the button's own space its area runs from (0, 0) to its content size, edges included:
        // on a 120 x 50 button the point (60, 50) hits and (60, 51) misses.
        const ve::Vec2 local = b->convertToNodeSpace(p);
        const ve::Size size = b->getContentSize();
        if (local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height) return true;
    }
    return false;
}

void CPlayLayer::showLockedNotice() {
    // A locked page's buttons take no touches; say why instead of doing nothing.
    CommonFunction::playBttonMusic();
    ve::Scene* scene = ve::Director::getInstance()->getRunningScene();
    // The tag on the running scene keeps the box single: further taps add no second one while it
    // is up.
    if (!scene || scene->getChildByTag(kLockNoticeTag)) return;
    char text[256];
    std::snprintf(text, sizeof text, CommonFunction::getChineseStringByKey("playscenelocked"), m_nLockLevel);
    if (CMessageBox* box = CMessageBox::create("", text, this, ve::Callback<>(), ve::Callback<>(), 0))
        scene->addChild(box, kLockNoticeZ, kLockNoticeTag);
}

void CPlayLayer::setStartTouchable(bool on) {
    if (auto* start = m_pMainUi->seekWidget<ve::Button>("Button_start")) start->setTouchEnabled(on);
}

// Rebuilds the page from nothing. Refresh mark and lock level are reset first, so an early return
// below leaves neither from the page before.
void CPlayLayer::finalShowPage() {
    removeChildByTag(kPageLayerTag);
    m_nRefresh = 0;
    m_nLockLevel = 0;

    if (m_nCurPage < 1) m_nCurPage = 1;
    // With an empty list the count is 0, so the number becomes 0 and the index -1, which the range
    // check below catches. That also covers a press on next before the list has arrived.
    if (m_nCurPage > m_nPageCount) m_nCurPage = m_nPageCount;
    const int index = (m_nCurPage - 1) * m_nPerPage;
    if (index < 0 || index >= static_cast<int>(m_PlayAnchorList.size())) {
        // An empty list: nothing to show, and page 1 stays the page to come back to.
        m_nCurPage = 1;
        return;
    }
    const stPlayAnchorInfo& a = m_PlayAnchorList[static_cast<size_t>(index)];

    ve::Layer* pageLayer = ve::Layer::create();
    pageLayer->setPosition(0, 0);
    ve::TouchGroup* ui = CUiHelper::loadUi("VesmoraProject_12.ExportJson");
    pageLayer->addChild(ui, 0, kPageUiTag);

    char frame[64];
    std::snprintf(frame, sizeof frame, "UI_rw_%d.png", a.AnchorId);
    CUiHelper::setFrame(ui, "Image_anchorImg", frame);
    CUiHelper::setFittedLabel(ui, "Label_name", a.AnchorName, kNameWidth);
    CUiHelper::setLabel(ui, "Label_intimacy", intText(a.IntimacyValue));
    if (auto* l = ui->seekWidget<ve::LabelWidget>("Label_13_1"))
        l->setText(CAnchorFormat::fillInts(l->getStringValue(), a.IntimacyLevelId));
    const int level = a.IntimacyLevelId;
    // Level 3 leaves icons 1 to 3 as designed, gives icon 4 the other texture and hides 5 to 10.
    // At level 10 there is no next icon, so the whole row stays untouched.
    if (level >= 0 && level <= 9) {
        for (int i = level + 1; i <= 10; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "Image_inti%d", i);
            auto* icon = ui->seekWidget<ve::ImageView>(name);
            if (!icon) continue;
            if (i == level + 1)
                icon->loadTexture("UI_icon_14-1.png", ve::TextureType::Frame);
            else
                icon->setVisible(false);
        }
    }
    CUiHelper::setLabel(ui, "Label_bir", secondsToDate(a.AnchorBirthday));
    CUiHelper::setLabel(ui, "Label_constellaction", a.AnchorXz);
    CUiHelper::setLabel(ui, "Label_blood", a.AnchorBloodType);
    CUiHelper::setLabel(ui, "Label_height", intText(a.AnchorHeight));
    CUiHelper::setLabel(ui, "Label_weight", intText(a.AnchorWeight));
    CUiHelper::setLabel(ui, "Label_bust", a.AnchorBust);
    CUiHelper::setLabel(ui, "Label_waist", a.AnchorWaist);
    CUiHelper::setLabel(ui, "Label_hips", a.AnchorHip);
    CUiHelper::setLabel(ui, "Label_14_0", intText(a.KnightValueNumber));
    // Without this test an empty name would ask for a frame called ".png".
    if (!a.KnightValueIcon.empty()) CUiHelper::setFrame(ui, "Image_12", a.KnightValueIcon + ".png");
    CUiHelper::setFittedLabel(ui, "Label_21", a.KnightValueTitle, kTitleWidth);
    CUiHelper::setLabel(ui, "Label_15_0", intText(a.PresentNumber));
    if (!a.PresentValueIcon.empty()) CUiHelper::setFrame(ui, "Image_13", a.PresentValueIcon + ".png");
    CUiHelper::setFittedLabel(ui, "Label_21_0", a.PresentValueTitle, kTitleWidth);

    struct Hook {
        const char* name;
        void (CPlayLayer::*handler)(ve::Ref*, ve::TouchEventType);
    };
    const Hook hooks[] = {
        {"Button_video", &CPlayLayer::onVideoTouchCallback},
        {"Button_23", &CPlayLayer::onVideoListTouchCallback},
        {"Button_6", &CPlayLayer::onFlowerTouchCallback},
    };
    ve::Button* pageButtons[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (auto* b = ui->seekWidget<ve::Button>(hooks[i].name)) {
            b->setEnabled(true);
            // The tag is the only thing that tells the shared handlers which anchor was meant.
            b->setTag(a.AnchorId);
            b->addTouchEventListener(this, hooks[i].handler);
            pageButtons[i] = b;
        }
    }

    addChild(pageLayer, 0, kPageLayerTag);

    // The start button belongs to the main layout and outlives the page, so its touch state has to
    // be set again along with the page's own buttons.
    auto setAllTouchable = [&](bool on) {
        for (ve::Button* b : pageButtons)
            if (b) b->setTouchEnabled(on);
        setStartTouchable(on);
    };
    // The first page has no anchor before it and is open from the start.
    if (m_nCurPage == 1) {
        setAllTouchable(true);
        return;
    }
    for (const PageLock& lock : kPageLocks) {
        if (lock.page != m_nCurPage) continue;
        // Locks count pages from 1 and the list from 0, so page 3 looks at index 1, the anchor of
        // page 2. The index exists because the shown page lies further on in the same list.
        const stPlayAnchorInfo& before = m_PlayAnchorList[static_cast<size_t>((lock.page - 2) * m_nPerPage)];
        if (before.IntimacyLevelId >= lock.level) {
            setAllTouchable(true);
            return;
        }
        ve::TouchGroup* overlay = CUiHelper::loadUi("VesmoraProject_28.ExportJson");
        pageLayer->addChild(overlay, kLockZ, kLockTag);
        CUiHelper::setLabel(overlay, "Label_3", CommonFunction::getChineseStringByKey(lock.textKey));
        if (auto* l = overlay->seekWidget<ve::LabelWidget>("Label_4"))
            l->setText(CAnchorFormat::fillInts(l->getStringValue(), lock.level));
        setAllTouchable(false);
        // Besides marking the page as locked for onTouchEnded(), this is the number
        // showLockedNotice() puts into its text.
        m_nLockLevel = lock.level;
        return;
    }
    // Pages from 5 on have no lock; "Button_start" keeps what the page before left.
}

// The day depends on the device's time zone: 0 is 1970-01-01 in UTC but 1969-12-31 further west.
// tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string CPlayLayer::secondsToDate(int seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "0000-00-00";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

bool CPlayLayer::onTouchBegan(ve::Touch* touch) {
    m_bMoved = false;
    m_touchBegan = touch->getLocation();
    return true;
}

void CPlayLayer::onTouchMoved(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    const float dx = p.x - m_touchBegan.x;
    const float dy = p.y - m_touchBegan.y;
    // The distance must exceed 20: a move by (12, 16) is exactly 20 and still a tap, (15, 15) is
    // 21.2 and a swipe. The mark stays set even if the finger returns to its start.
    if (std::sqrt(dx * dx + dy * dy) > kSwipeDistance) m_bMoved = true;
}

// A touch that stayed near its start can only bring up the locked notice; one that moved turns the
// page.
void CPlayLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_bMoved) {
        if (m_nLockLevel > 0 && tapsLockedButton(touch->getLocation())) showLockedNotice();
        return;
    }
    // Moving right brings the previous page in and slides the old one right (+640); ending further
    // left, or at the same x, goes to the next page and slides it left.
    if (touch->getLocation().x > m_touchBegan.x) {
        --m_nCurPage;
        m_nDirection = 1;
    } else {
        ++m_nCurPage;
        m_nDirection = -1;
    }
    showCurPage();
}

void CPlayLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    CSceneManager::getInstance()->runMainScene();
}

void CPlayLayer::onPreTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    --m_nCurPage;
    m_nDirection = 1;
    showCurPage();
}

void CPlayLayer::onNextTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    ++m_nCurPage;
    m_nDirection = -1;
    showCurPage();
}

void CPlayLayer::onStartTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    goMatchScene();
}

// Shared by the start button and the guide. The list test must come first: with an empty list the
// clamped page would give an index of -1.
void CPlayLayer::goMatchScene() {
    if (!hasAnchorList()) {
        ve::log("CPlayLayer: no anchor list yet; the match waits for it");
        return;
    }
    int page = m_nCurPage;
    if (page < 1) page = 1;
    if (page > m_nPageCount) page = m_nPageCount;
    const stPlayAnchorInfo& a = m_PlayAnchorList[static_cast<size_t>((page - 1) * m_nPerPage)];
    ve::Scene* s = ve::Scene::create();
    if (MatchLayer* match = MatchLayer::create(static_cast<unsigned>(a.AnchorId))) s->addChild(match);
    CSceneManager::getInstance()->setCurSceneAndReplace(s, SCENE_MATCH);
}

// Looks the anchor up by the button's tag; if none matches, the first anchor's video plays, so the
// pointer is never null.
void CPlayLayer::onVideoTouchCallback(ve::Ref* sender, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    if (m_PlayAnchorList.empty()) return;
    const int tag = senderTag(sender);
    const stPlayAnchorInfo* chosen = &m_PlayAnchorList.front();
    for (const stPlayAnchorInfo& a : m_PlayAnchorList) {
        if (a.AnchorId == tag) {
            chosen = &a;
            break;
        }
    }
    Platform_PlayVideo(chosen->AnchorVideoUrl.c_str());
}

void CPlayLayer::onVideoListTouchCallback(ve::Ref* sender, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    if (CVideoLayer* list = CVideoLayer::create(senderTag(sender))) addChild(list, kVideoListZ);
}

void CPlayLayer::onFlowerTouchCallback(ve::Ref* sender, ve::TouchEventType type) {
    if (!released(type)) return;
    CommonFunction::playBttonMusic();
    const int tag = senderTag(sender);
    // Only ids 1 to 4 may be sent, which also stops the -1 of a sender without a tag. The id is
    // kept in a member because the answer's handler needs it again.
    if (tag < 1 || tag > 4) return;
    m_nFlowerAnchor = tag;
    onRequestSendFlower();
}

void CPlayLayer::onRequestSendFlower() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_SEND_FLOWER, CMessageCatalogue::buildSendFlowerRequest(user, m_nFlowerAnchor), this,
        &CPlayLayer::onRequestSendFlowerCallBack);
}

// Adds the gains in the answer to CDataManager's data, then requests the list again; the page
// itself is redrawn when that answer arrives.
void CPlayLayer::onRequestSendFlowerCallBack() {
    CDataManager* d = CDataManager::getInstance();
    const stSendFlowerData& answer = *d->getSendFlowerData();
    // Set before the new request, since onRequestPlayAnchorCallback() reads it to choose between
    // redraw and slide.
    m_nRefresh = 1;
    for (stPlayAnchorInfo& a : *d->getPlayAnchorListData()) {
        if (a.AnchorId != m_nFlowerAnchor) continue;
        // The answer holds increases, not totals: an intimacy of 120 and an answer of 10 give 130.
        a.IntimacyValue += answer.Intimacy;
        a.PresentNumber += answer.PresentNumber;
    }
    d->getUserInfoData()->KnightValueNumber += answer.MakeKnight;
    onRequestPlayAnchor();
    playFlowerEffect();
}

// Purely visual: if the particle file or the batch cannot be created it returns quietly, and the
// gift already booked stands.
void CPlayLayer::playFlowerEffect() {
    ve::ParticleSystem* flowers = ve::ParticleSystem::create("Desktop.plist");
    if (!flowers) return;
    flowers->setAutoRemoveOnFinish(true);
    flowers->setPosition(409, 265);
    // The batch is built on the particle system's own texture, because a batch draws its children
    // with a single texture.
    ve::ParticleBatchNode* batch = ve::ParticleBatchNode::createWithTexture(flowers->getTexture(), kFlowerCapacity);
    if (!batch) return;
    batch->addChild(flowers);
    addChild(batch, kFlowerZ);
}
