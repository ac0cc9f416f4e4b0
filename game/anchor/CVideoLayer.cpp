/*
 * Shows one anchor's videos as pages of tiles over the gallery and turns the pages by button or
 * swipe. Entering the stage hides the siblings underneath and asks the server for the lock states;
 * the answer is copied into the layer, sets it back to the first page and draws it. Both ways of
 * paging end in goPre or goNext, which keep the page number in range and let showPage rebuild the
 * tiles from that copy. Leaving the stage shows the hidden siblings again.
 */
#include "anchor/CVideoLayer.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Settings.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/TouchGroup.h"
#include "net/CDataManager.h"
#include "net/CHttpManager.h"
#include "net/CMessageCatalogue.h"
#include "ui/CTextFit.h"
#include "ui/CUiHelper.h"
#include "ui/CommonFunction.h"

namespace {
// Room the texts keep from a tile's sides.
constexpr float kTileMargin = 10;
// Space between the requirement text and its figure. It counts both in the width left to the text
// and in centring the pair, so the two sums in showPage must use the same value.
constexpr float kNeedGap = 4;

ve::Label* blackLabel(const std::string& text, float size, const ve::Vec2& at) {
    ve::Label* l = ve::Label::create(text, CommonFunction::kFontName, size);
    l->setColor(ve::Color3B(0, 0, 0));
    l->setPosition(at);
    return l;
}

// A server title, kept inside the tile.
ve::Label* titleLabel(const std::string& title, float size, float tileWidth, float y) {
    // The label starts empty because the fit below receives the text together with its width
    // limit: a tile 180 wide leaves 160 for the title.
    ve::Label* l = blackLabel("", size, ve::Vec2(tileWidth / 2, y));
    CTextFit::fit(l, title, tileWidth - 2 * kTileMargin, 0.8f);
    return l;
}

// An open video shows a still of itself over its card's screen (resgen washes it light, so the
// texts over it read): 14 points in from the card's top-left corner, 152 x 86 of its 180 x 140.
void addStill(ve::Sprite* tile, int videoId) {
    char file[32];
    std::snprintf(file, sizeof file, "video_%d.png", videoId);
    // A video without a still on the device keeps its plain card; the texts are added by the
    // caller either way.
    if (!ve::FileUtils::getInstance()->isFileExist(file)) return;
    ve::Sprite* still = ve::Sprite::create(file);
    if (!still) return;
    const ve::Size card = tile->getContentSize(), size = still->getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    // The design figures are scaled to the card's real size, each axis on its own. On a card of
    // 360 x 280 both factors are 2, so the still becomes 304 x 172 with its centre at (180, 166),
    // y counted from the bottom.
    const float sx = card.width / 180, sy = card.height / 140;
    still->setScaleX(152 * sx / size.width);
    still->setScaleY(86 * sy / size.height);
    still->setPosition((14 + 76) * sx, card.height - (14 + 43) * sy);
    tile->addChild(still);
}

}  // namespace

CVideoLayer* CVideoLayer::create(int anchorId) { return ve::createAutoreleased<CVideoLayer>(anchorId); }

bool CVideoLayer::init(int anchorId) {
    if (!ve::Layer::init()) return false;
    setName(kNodeName);
    m_bFirstShow = true;
    m_nAnchorId = anchorId;

    m_pUi = CUiHelper::loadUi("VesmoraProject_16.ExportJson");
    // Ahead of the gallery's own widgets, which sit at the same default priority
    // below this list and would otherwise take the touch first.
    m_pUi->setTouchPriority(kTouchPriority);
    addChild(m_pUi, 0, kUiTag);
    m_pUi->bindButtons(this, {
                               {"Button_back", &CVideoLayer::onBackTouchCallback},
                               {"Button_pre", &CVideoLayer::onPreTouchCallback},
                               {"Button_next", &CVideoLayer::onNextTouchCallback},
                           });
    return true;
}

void CVideoLayer::onEnter() {
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    // Swipe tracking must not consume the touches, since the page's buttons listen at the same
    // priority.
    setSwallowsTouches(false);
    setTouchEnabled(true);
    ve::Layer::onEnter();
    // The list is a whole opaque page: what it opened over is not drawn meanwhile (its texts
    // would otherwise be drawn, unseen, under this page's own).
    if (ve::Node* parent = getParent())
        for (ve::Node* sibling : parent->getChildren())
            if (sibling != this && sibling->isVisible() && sibling->getLocalZOrder() < getLocalZOrder()) {
                // Only siblings that were visible are hidden and remembered, so one that was
                // already hidden for another reason stays hidden when the list closes.
                sibling->setVisible(false);
                m_Hidden.emplace_back(sibling);
            }
    onRequestVideoLock();
}

void CVideoLayer::onExit() {
    setTouchEnabled(false);
    // The references held in m_Hidden keep these nodes alive even if their parent dropped them
    // while the list was open.
    for (const ve::RefPtr<ve::Node>& n : m_Hidden) n->setVisible(true);
    m_Hidden.clear();
    ve::Layer::onExit();
}

void CVideoLayer::onRequestVideoLock() {
    const int user = CDataManager::getInstance()->getUserInfoData()->UserID;
    CHttpManager::getInstance()->sendCatalogueRequest(
        MSG_VIDEO_LOCK, CMessageCatalogue::buildVideoLockRequest(user, m_nAnchorId), this,
        &CVideoLayer::onRequestVideoLockCallback);
}

void CVideoLayer::onRequestVideoLockCallback() {
    // A copy, so paging works on the layer's own list and needs no further request.
    m_VideoList = *CDataManager::getInstance()->getVideoLockData();
    m_nCurPage = 1;
    m_nPerPage = kPerPage;
    // Rounds up: 6 videos give 1 page and 7 give 2. An empty list gives 0 pages while the current
    // page stays 1, so goNext does not move and showPage draws no tiles.
    m_nPageCount = static_cast<int>((m_VideoList.size() + kPerPage - 1) / kPerPage);
    showPage();
}

// Replaces the whole page node instead of updating tiles. It may also run before the answer has
// arrived; the list is empty then and the page stays blank.
void CVideoLayer::showPage() {
    removeChildByTag(kPageTag);
    ve::Layer* page = ve::Layer::create();
    page->setAnchorPoint(ve::Vec2(0, 0));
    page->setPosition(0, 0);
    addChild(page, 0, kPageTag);

    const int first = (m_nCurPage - 1) * m_nPerPage;
    for (int i = 0; i < m_nPerPage; ++i) {
        const int index = first + i;
        if (index < 0 || index >= static_cast<int>(m_VideoList.size())) break;
        const stVideoLockData& v = m_VideoList[static_cast<size_t>(index)];

        ve::Sprite* tile =
            ve::Sprite::createWithSpriteFrameName(v.UnlockSte == 1 ? "UI_shipin_1.png" : "UI_shipin_2.png");
        // A missing frame still yields an empty sprite, so the code below can rely on a tile.
        if (!tile) tile = ve::Sprite::create();
        tile->setTag(v.AnchorVideoId);
        char marker[24];
        std::snprintf(marker, sizeof marker, "Label_1%d", i);
        // The layout holds one marker widget for each place on the page, Label_10 to Label_15. Its
        // position is relative to its own parent, so it goes through world space into the page's
        // space.
        if (ve::Widget* w = m_pUi->seekWidgetByName(marker)) {
            ve::Node* parent = w->getParent();
            tile->setPosition(page->convertToNodeSpace(parent ? parent->convertToWorldSpace(w->getPosition())
                                                              : w->getPosition()));
        }
        page->addChild(tile);
        const float w = tile->getContentSize().width;
        const float h = tile->getContentSize().height;

        if (v.UnlockSte != 0) {
            addStill(tile, v.AnchorVideoId);
            tile->addChild(titleLabel(v.AnchorVideoTitle, 20, w, h - 30));
            tile->addChild(blackLabel(CommonFunction::getChineseStringByKey("videounlock"), 30, ve::Vec2(w / 2, h / 2)));
            continue;
        }
        ve::Settings* settings = ve::Settings::getInstance();
        // The first locked tile this layer draws becomes the remembered video. Paging starts at
        // page 1 and moves one page at a time, so that is the first locked one in list order. Each
        // new layer writes the key again, which replaces the value left by another anchor's list.
        if (m_bFirstShow) {
            settings->setInt(kFirstLockVideoKey, v.AnchorVideoId);
            settings->flush();
            m_bFirstShow = false;
        }
        // Other locked tiles stay bare: neither title nor requirement is shown on them.
        if (v.AnchorVideoId != settings->getInt(kFirstLockVideoKey, -1)) continue;
        tile->addChild(titleLabel(v.AnchorVideoTitle, 24, w, h - 30));
        // The requirement and its figure read as one line centred on the tile,
        // the figure right after the text (a fixed offset drew it over "度").
        char need[16];
        std::snprintf(need, sizeof need, "%d", v.IntimacyValue);
        ve::Label* value = blackLabel(need, 20, ve::Vec2(0, 19));
        value->setAnchorPoint(ve::Vec2(0, 0.5f));
        const float valueWidth = value->getContentSize().width;
        ve::Label* request = blackLabel("", 20, ve::Vec2(0, 19));
        request->setAnchorPoint(ve::Vec2(0, 0.5f));
        // The figure is measured first because the text gets only what is left: with a tile 180
        // wide and a figure 30 wide, 180 - 20 - 4 - 30 = 126.
        CTextFit::fit(request, CommonFunction::getChineseStringByKey("unlockrequest"),
                      w - 2 * kTileMargin - kNeedGap - valueWidth, 0.7f);
        // Fitting may have scaled the label, so its drawn width is the content width times the
        // scale. With 100 for the text, left is (180 - 100 - 4 - 30) / 2 = 23 and the figure
        // starts at 127, leaving 23 on the right as well.
        const float requestWidth = request->getContentSize().width * request->getScale();
        const float left = (w - requestWidth - kNeedGap - valueWidth) / 2;
        request->setPositionX(left);
        value->setPositionX(left + requestWidth + kNeedGap);
        tile->addChild(request);
        tile->addChild(value);
    }
}

void CVideoLayer::goPre() {
    if (m_nCurPage > 1) --m_nCurPage;
    showPage();
}

void CVideoLayer::goNext() {
    if (m_nCurPage < m_nPageCount) ++m_nCurPage;
    showPage();
}

void CVideoLayer::onBackTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    // Keep this last: the parent may hold the last reference to the layer.
    removeFromParent();
}

void CVideoLayer::onPreTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    goPre();
}

void CVideoLayer::onNextTouchCallback(ve::Ref*, ve::TouchEventType type) {
    if (type != ve::TouchEventType::Ended) return;
    CommonFunction::playBttonMusic();
    goNext();
}

bool CVideoLayer::onTouchBegan(ve::Touch* touch) {
    m_bMoved = false;
    m_touchBegan = touch->getLocation();
    return true;
}

void CVideoLayer::onTouchMoved(ve::Touch* touch) {
    const ve::Vec2 p = touch->getLocation();
    const float dx = p.x - m_touchBegan.x;
    const float dy = p.y - m_touchBegan.y;
    // The flag stays set for the rest of the touch, even if the finger returns. An offset of (12,
    // 16) is exactly 20 and does not count yet; (15, 20) is 25 and does.
    if (std::sqrt(dx * dx + dy * dy) > kSwipeDistance) m_bMoved = true;
}

void CVideoLayer::onTouchEnded(ve::Touch* touch) {
    if (!m_bMoved) return;
    // Dragging to the right brings back the previous page, as if pulling it in from the left.
    if (touch->getLocation().x > m_touchBegan.x)
        goPre();
    else
        goNext();
}
