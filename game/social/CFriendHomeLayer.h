/*
 * Declares the layer for a visited home, pairing each network request with a callback of the same
 * name that takes the answer. The house list, the friend's identity fields and the drag state live
 * in the instance, so the touch handlers and the request methods share them without arguments. The
 * node pointers start null and the built flag starts false, so callers of the getters have to
 * allow for a layer whose contents do not exist yet.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stHourseInfo.h"

namespace ve {
class Node;
class Scene;
class Touch;
class TouchGroup;
}  // namespace ve

// A visited player's home: that player's houses on the tall map (dragged only
// when the player is a friend), portrait and nickname, an add-friend button
// and the way back to the screen the visit started from.
class CFriendHomeLayer : public ve::Layer {
public:
    static constexpr int kHousesLayerTag = 101;
    static constexpr int kParallaxTag = 106;
    static constexpr int kPanelZ = 1;
    static constexpr int kMapHeight = 4096;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_47.ExportJson";

    static ve::Scene* scene();
    static CFriendHomeLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    void requestHourseListData();
    void requestHourseListDataCallback();
    void initMainLayer();
    void onRequestAddFriend();
    void onRequestAddFriendCallback();
    void onAddFriendTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    // Null until a houses layer has been assigned; the same holds for getPanel() below.
    ve::Node* getHousesLayer() const { return m_pHousesLayer; }
    ve::TouchGroup* getPanel() const { return m_pPanel; }
    const ve::Vec2& getMapOffset() const { return m_MapOffset; }
    int getCanDrag() const { return m_nCanDrag; }
    bool isBuilt() const { return m_bBuilt; }

private:
    std::vector<stHourseInfo> m_HourseList;
    ve::Vec2 m_LastTouch;
    ve::Vec2 m_TouchStart;
    ve::Vec2 m_MapOffset;
    ve::Size m_WinSize;
    // Starts from the constant but is a separate member, so one instance can hold another height.
    int m_nMapHeight = kMapHeight;
    ve::Widget* m_pAddFriendBtn = nullptr;
    int m_nFriendUserId = 0;
    std::string m_strFriendNickName;
    std::string m_strFriendFace;
    int m_nCanDrag = 0;

    ve::TouchGroup* m_pPanel = nullptr;
    ve::Node* m_pParallax = nullptr;
    ve::Node* m_pHousesLayer = nullptr;
    bool m_bBuilt = false;
};
