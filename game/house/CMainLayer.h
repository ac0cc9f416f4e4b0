#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/core/Ref.h"
#include "engine/ui/Widget.h"
#include "house/CNbGuideLayer.h"
#include "net/stBuildHourseInfo.h"
#include "net/stHourseInfo.h"
#include "ui/CommonFunction.h"

namespace ve {
class Button;
class Label;
class Node;
class Scene;
class Touch;
class TouchGroup;
}  // namespace ve

// The home screen: the player's houses on a tall scrolling map, the marker
// with the price of the next house, the plane, and the top bar with power,
// gold, diamonds, nickname, avatar and the buttons to the other screens.
class CMainLayer : public ve::Layer {
public:
    static constexpr int kMapLayerTag = 101;
    static constexpr int kPlaneTag = 103;
    static constexpr int kParallaxTag = 106;
    static constexpr int kBuildMarkerTag = 107;
    static constexpr int kBuildPriceTag = 108;
    static constexpr float kNameWidth = 195;  // the nickname in the top bar
    static constexpr int kBuildPricePlateTag = 1;  // on the price label
    // The price's height on the build marker, below the marker's lettering.
    static constexpr float kBuildPriceY = 24;
    static constexpr int kGoldLabelTag = CommonFunction::kGoldLabelTag;
    static constexpr int kDiamondLabelTag = 112;
    static constexpr int kPlaneArmatureTag = 113;
    static constexpr int kMapHeight = 4096;
    static constexpr int kNoHourseLeft = 81;
    static constexpr float kTapSlop = 15.0f;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_5.ExportJson";
    static constexpr const char* kBlockerName = "CMainLayer_guideBlocker";
    // Names of the text labels of the gold and diamond figures, so scripts can read them.
    static constexpr const char* kGoldTextName = "CMainLayer_gold";
    static constexpr const char* kDiamondTextName = "CMainLayer_diamonds";
    static constexpr const char* kBuildMarkerName = "CMainLayer_buildMarker";
    // A plot beyond the next one to build carries a "for sale" sign.
    static constexpr const char* kSaleSignName = "CMainLayer_saleSign";
    static constexpr const char* kSaleSignFrame = "UI_fangwu_sale.png";

    static ve::Scene* scene();
    static CMainLayer* create();
    bool init() override;
    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(ve::Touch* touch) override;
    void onTouchMoved(ve::Touch* touch) override;
    void onTouchEnded(ve::Touch* touch) override;

    static bool checkBounding(const ve::Node* node, const ve::Vec2& p);
    // The four flight frames of a plane picture: the name cut before the
    // character ahead of its last "." plus "1.png" .. "4.png".
    static std::vector<std::string> planeFrameNames(const std::string& planeImg);
    void updateCoinValue(int64_t price);
    // Power, gold and diamonds of the top bar as the store holds them now.
    void showUserFigures();

    void requestHourseListData();
    void requestHourseListDataCallback();
    void onRequestBuildNewHourse();
    void onRequestBuildNewHourseCallback();
    void requestBuildHourseInfoData();
    void requestBuildHourseInfoDataCallback();
    void onBuildHourseAnimation();
    void onRequestHourseBuildCompletedCallback();
    void onRequestSignData();
    void onRequestSignDataCallback();

    void onRankTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onFriendTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onShopTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onHeadTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onHelpTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onSetTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    ve::Node* getMapLayer() const { return m_pMapLayer; }
    ve::Node* getBuildMarker() const;
    const ve::Vec2& getMapOffset() const { return m_MapOffset; }
    int64_t getBuildPrice() const { return m_nBuildPrice; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }
    // While on screen (null once tapped or removed).
    CNbGuideLayer* getBuildGuide() const;
    ve::Node* getGuideBlocker() const;

private:
    void buildTopBar();
    void buildMap();
    void buildPlane();
    void buildGuide();
    void placeBuildMarker(int slot);
    void placeSaleSigns(int firstSlot);
    // The price figure and its plate, sized to the figure.
    void showBuildPrice(ve::Label* price) const;
    void openSignLayer();
    void onCheckGuideBlocker(float dt);
    void removeGuideBlocker();
    bool guideMayContinue() const;

    ve::Vec2 m_TouchBeganPos;
    ve::Vec2 m_LastTouchPos;
    ve::Vec2 m_MapOffset;
    ve::Size m_WinSize;
    int m_nMapHeight = kMapHeight;
    std::vector<stHourseInfo> m_HourseList;
    stBuildHourseInfo m_BuildHourseInfo;
    int64_t m_nBuildPrice = 0;
    ve::Button* m_pHeadBtn = nullptr;

    ve::TouchGroup* m_pUi = nullptr;
    ve::Node* m_pParallax = nullptr;
    ve::Node* m_pMapLayer = nullptr;
    ve::RefPtr<CNbGuideLayer> m_pBuildGuide;
    ve::RefPtr<ve::Node> m_pGuideBlocker;
};
