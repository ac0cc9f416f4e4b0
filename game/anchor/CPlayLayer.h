#pragma once

#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stPlayAnchorInfo.h"

namespace ve {
class Scene;
class Touch;
class TouchGroup;
}  // namespace ve

#include "house/CNbGuideLayer.h"

// The anchor gallery: one anchor a page, paged by buttons and swipes; later
// pages stay locked until the anchor before reaches an intimacy level.
class CPlayLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "CPlayLayer";
    static constexpr int kMainUiTag = 0;
    static constexpr int kPageLayerTag = 1;
    static constexpr int kPageUiTag = 2;
    static constexpr int kLockTag = 1111;
    static constexpr int kLockZ = 100;
    static constexpr int kVideoListZ = 1000;
    static constexpr int kFlowerZ = 2000;
    // Above the anchor page, so its dimming covers the page's buttons too.
    static constexpr int kGuideZ = 3000;
    // Room for the server's texts on the page: the name across the panel, the
    // knight and gift titles between their neighbours.
    static constexpr float kNameWidth = 520;
    static constexpr float kTitleWidth = 110;
    // The box that tells why a locked page's buttons do nothing (on the scene).
    static constexpr int kLockNoticeTag = 10110;
    static constexpr int kLockNoticeZ = 1000;
    static constexpr unsigned kFlowerCapacity = 500;
    static constexpr float kSlideSeconds = 0.2f;
    static constexpr float kSlideDistance = 640.0f;
    static constexpr float kSwipeDistance = 20.0f;
    static constexpr int kGuideRadius = 60;

    static CPlayLayer* create();
    static ve::Scene* scene();

    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestPlayAnchor();
    void onRequestPlayAnchorCallback();
    void onRequestSendFlower();
    void onRequestSendFlowerCallBack();

    // Starts a match against the current page's anchor; does nothing while the
    // list has not arrived or is empty.
    void goMatchScene();

    void showCurPage();
    void finalShowPage();

    // "%04d-%02d-%02d" of the local calendar day.
    static std::string secondsToDate(int seconds);

    int getCurPage() const { return m_nCurPage; }
    int getPageCount() const { return m_nPageCount; }
    const std::vector<stPlayAnchorInfo>& getAnchorList() const { return m_PlayAnchorList; }
    bool hasAnchorList() const { return m_bListArrived && !m_PlayAnchorList.empty(); }
    ve::TouchGroup* getMainUi() const { return m_pMainUi; }
    // The step-3 guide while it is on screen, else null.
    CNbGuideLayer* getGuide() const;

private:
    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onPreTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onNextTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onStartTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onVideoTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onVideoListTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onFlowerTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    void addStartGuide();
    void setStartTouchable(bool on);
    // A tap on a button of a locked page: the box that says what opens it.
    bool tapsLockedButton(const ve::Vec2& p) const;
    void showLockedNotice();
    void playFlowerEffect();

    int m_nCurPage = 1;
    int m_nPerPage = 1;
    int m_nPageCount = 0;
    ve::Vec2 m_touchBegan;
    bool m_bMoved = false;
    int m_nRefresh = 0;
    int m_nFlowerAnchor = 0;
    int m_nDirection = -1;
    int m_nLockLevel = 0;  // the level the shown page waits for; 0 when open
    std::vector<stPlayAnchorInfo> m_PlayAnchorList;

    bool m_bListArrived = false;
    ve::TouchGroup* m_pMainUi = nullptr;
    ve::RefPtr<CNbGuideLayer> m_pGuide;
};
