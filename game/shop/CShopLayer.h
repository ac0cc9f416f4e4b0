#pragma once

#include <string>
#include <vector>

#include "engine/core/Layer.h"
#include "engine/ui/Widget.h"
#include "net/stBagCellData.h"
#include "net/stPlaneData.h"
#include "net/stShopCellData.h"

namespace ve {
class Button;
class Node;
class Scene;
class TouchGroup;
}  // namespace ve

// The shop scene: goods for sale, the bag and the airport as three tabs over one
// panel, each entry laid on the panel's "Label_%d" anchors, with the detail
// panel of the selected entry beside the grid.
class CShopLayer : public ve::Layer {
public:
    static constexpr int kPanelTag = 0;
    static constexpr int kShopMenuTag = 1;
    static constexpr int kBuyLayerTag = 2;
    static constexpr int kUseLayerTag = 3;
    static constexpr int kBagMenuTag = 4;
    static constexpr int kBagCountTag = 5;
    static constexpr int kPlaneMenuTag = 6;
    static constexpr int kPlaneBadgeTag = 7;
    static constexpr int kPlaneLayerTag = 8;
    static constexpr int kGoodsCaptionTag = 9;  // names and prices under the goods
    static constexpr int kMarkerTag = 777;
    static constexpr int kPlaneOverlayTag = 10000;  // + the plane's index
    static constexpr int kPlaneLayerZ = 10000;
    static constexpr int kPlaneOverlayZ = 1000;
    static constexpr int kRetryBoxTag = 11;
    static constexpr int kRetryBoxZ = 20000;
    static constexpr const char* kLayoutFile = "LayoutRes/VesmoraProject_8.ExportJson";
    static constexpr const char* kMarkerFile = "UI_sc_11.png";
    static constexpr const char* kBadgeFrame = "UI_ui_24.png";
    static constexpr const char* kBadgeInUseFrame = "UI_ui_24_on.png";  // the plane in use stands out
    static constexpr const char* kPriceIconFrame = "shop_diamond.png";
    static constexpr float kCaptionWidth = 112;  // the grid's pitch less a gap

    static ve::Scene* scene();
    static CShopLayer* create();
    bool init() override;
    void onEnter() override;

    void onRequestShop();
    void onRequestShopCallback();
    // A goods list that did not come offers to ask again (or to go back to the map).
    void onRequestShopFailed();
    void onRequestBag();
    void onRequestBagCallback();
    void onRequestPlane();
    void onRequestPlaneCallback();

    void showShopData();
    void showBagData();
    void showPlaneData();
    // Gold and diamonds of the header, from the store.
    void UpdateValue();

    // The entry of the layer's copy with this id, or the first entry when none has it.
    stShopCellData getClickedShopDataByTag(int id) const;
    stBagCellData getClickedBagDataByTag(int id) const;
    stPlaneData getClickedPlaneDataByTag(int id) const;

    void menuClickedShopCallback(ve::Ref* sender);
    void menuClickedBagCallback(ve::Ref* sender);
    void menuClickedPlaneCallback(ve::Ref* sender);

    void onBackTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onShopTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onBagTouchCallback(ve::Ref* sender, ve::TouchEventType type);
    void onAirportTouchCallback(ve::Ref* sender, ve::TouchEventType type);

    // "Label_%d" number of plane i: 1, 3, 6, 8, 10, ...
    static int planeSlotNumber(int index);
    // The status badge's text key; "" when no rule applies.
    static const char* planeStatusKey(const stPlaneData& plane);

    const std::vector<stShopCellData>& getGoods() const { return m_ShopData; }
    const std::vector<stBagCellData>& getBagItems() const { return m_BagData; }
    const std::vector<stPlaneData>& getPlanes() const { return m_PlaneData; }
    ve::TouchGroup* getTouchGroup() const { return m_pUi; }

private:
    // Removes the grids, their panels, the marker and every plane overlay.
    void clearEntries();
    void offerRetry(float dt);
    void onRetryShop();
    void onRetryBack();
    void selectTab(ve::Button* active, const char* titleKey);
    // The position of the anchor widget "Label_<number>" in this layer; false when the panel has none.
    bool slotPosition(int number, ve::Vec2& out) const;
    void placeMarker(const ve::Node* item);
    ve::Node* menuItemByTag(int menuTag, int itemTag) const;
    void replacePanel(ve::Node* panel, int tag, int z);
    static void addGoodCaption(ve::Node* layer, const stShopCellData& good, const ve::Vec2& under);

    std::vector<stShopCellData> m_ShopData;
    std::vector<stBagCellData> m_BagData;
    std::vector<stPlaneData> m_PlaneData;
    ve::Button* m_pShopBtn = nullptr;
    ve::Button* m_pBagBtn = nullptr;
    ve::Button* m_pAirportBtn = nullptr;
    ve::TouchGroup* m_pUi = nullptr;
};
