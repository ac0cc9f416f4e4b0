#pragma once

#include "engine/core/Callback.h"
#include "engine/core/Layer.h"

namespace ve {
class TouchGroup;
}

// The five-page guide before a player's first match: any tap turns the page;
// after the last one the guide removes itself and calls back.
class CMajiangGuideLayer : public ve::Layer {
public:
    static constexpr int kTouchPriority = -1282;
    static constexpr int kPageCount = 5;
    // Page widgets named so (+ "_back", "_discard") show the tile of their tag.
    static constexpr const char* kTileMarker = "Image_tile";
    static constexpr int kTileTag = 1;  // the tile on its marker

    static CMajiangGuideLayer* create(ve::Ref* target, const ve::Callback<>& callback);
    template <class T, class U>
    static CMajiangGuideLayer* create(T* target, void (U::*callback)()) {
        return create(static_cast<ve::Ref*>(target), ve::Callback<>(target, callback));
    }
    using ve::Layer::init;
    bool init(ve::Ref* target, const ve::Callback<>& callback);

    void onShowCurPage();
    void onNextTouch();

    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override {}
    void onTouchEnded(ve::Touch* touch) override;

    int getCurPage() const { return m_curPage; }
    ve::TouchGroup* getPageGroup() const { return m_page; }

private:
    void showTiles(ve::Node* node);

    int m_pageCount = kPageCount;
    int m_curPage = 1;
    ve::Ref* m_target = nullptr;  // not retained: the guide is its child
    ve::Callback<> m_callback;
    ve::TouchGroup* m_page = nullptr;
};
