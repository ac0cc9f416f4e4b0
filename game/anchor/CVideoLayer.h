#pragma once

#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stVideoLockData.h"

namespace ve {
class Touch;
class TouchGroup;
}  // namespace ve

// One anchor's videos over the gallery, six a page: unlocked ones marked, and
// the next one to unlock (remembered device-wide as "firstLockVideo") with the
// intimacy it needs. It only shows state; tapping a tile does nothing.
class CVideoLayer : public ve::Layer {
public:
    static constexpr const char* kNodeName = "CVideoLayer";
    static constexpr const char* kFirstLockVideoKey = "firstLockVideo";
    static constexpr int kUiTag = 0;
    static constexpr int kPageTag = 2;
    static constexpr int kTouchPriority = -1280;
    static constexpr int kPerPage = 6;
    static constexpr float kSwipeDistance = 20.0f;

    static CVideoLayer* create(int anchorId);
    using ve::Layer::init;
    virtual bool init(int anchorId);

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void onRequestVideoLock();
    void onRequestVideoLockCallback();
    void showPage();

    int getCurPage() const { return m_nCurPage; }
    int getPageCount() const { return m_nPageCount; }
    int getAnchorId() const { return m_nAnchorId; }
    const std::vector<stVideoLockData>& getVideoList() const { return m_VideoList; }
    ve::TouchGroup* getUi() const { return m_pUi; }

private:
    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onPreTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onNextTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void goPre();
    void goNext();

    ve::Vec2 m_touchBegan;
    bool m_bMoved = false;
    int m_nCurPage = 1;
    int m_nPageCount = 0;
    int m_nPerPage = kPerPage;
    bool m_bFirstShow = true;
    int m_nAnchorId = 0;
    std::vector<stVideoLockData> m_VideoList;
    std::vector<ve::RefPtr<ve::Node>> m_Hidden;  // the page under the list, shown again when it closes

    ve::TouchGroup* m_pUi = nullptr;
};
